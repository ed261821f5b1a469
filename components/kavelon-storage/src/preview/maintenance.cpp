/*
 * Keeps the preview index and the files folder within limits and in step with each other. Eviction
 * copies the rows it wants into a list, then deletes file and row for each one; cleanup() compares
 * the index with the folder and deletes files that no row names. clear_all() works in the other
 * order and empties the table before it removes files. The walks through the folder do not follow
 * symbolic links they find on the way.
 */
#include <limits>
#include <string>
#include <unordered_set>

#include "preview/cache_impl.hpp"

namespace kavelon_storage {

namespace fs = std::filesystem;

namespace {

// One row copied out of the index so that it outlives the statement that read it. evict_expired()
// leaves bytes at 0, since only evict_to_budget() needs the size.
struct IndexedEntry {
    std::int64_t key;
    std::string relative;
    std::int64_t bytes;
};

// A path from the index names a file only when it stays inside the files
// folder: relative, and every component a plain name.
bool plain_relative(std::string_view relative) {
    if (relative.empty()) return false;
    const fs::path path(relative);
    if (path.has_root_path()) return false;
    for (const fs::path& part : path) {
        if (part.empty() || part == "." || part == "..") return false;
    }
    return true;
}

// A file that cannot be removed is no error: its row still goes, and cleanup() can later find the
// file as an orphan. For a path that is not plain, nothing on disk is touched.
void delete_entry_file(const fs::path& files_dir, std::string_view relative) {
    if (!plain_relative(relative)) return;
    std::error_code ignored;
    fs::remove(files_dir / relative, ignored);
}

// Computes a - b clamped to the int64 range. Overflow with a positive b means the true result lies
// below the minimum, otherwise above the maximum. For example, -5 minus the maximum gives the
// minimum, where wrapping would give a huge positive cutoff.
std::int64_t saturating_sub(std::int64_t a, std::int64_t b) {
    std::int64_t out = 0;
    if (__builtin_sub_overflow(a, b, &out)) {
        return b > 0 ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
    }
    return out;
}

// Converts an age to whole milliseconds and drops the remainder: 2 s and 500,999,999 ns give 2500.
// An age too large for int64 becomes the maximum instead of wrapping to a short one.
std::int64_t age_ms(std::uint64_t seconds, std::uint32_t nanos) {
    constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    std::uint64_t ms = 0;
    if (__builtin_mul_overflow(seconds, std::uint64_t{1000}, &ms) || __builtin_add_overflow(ms, nanos / 1'000'000, &ms) ||
        ms > kMax) {
        return std::numeric_limits<std::int64_t>::max();
    }
    return static_cast<std::int64_t>(ms);
}

// Deletes one listed entry: its file first, then its row.
StorageResult<void> delete_entry(const PreviewCache::Impl& impl, sqlite3* db, const IndexedEntry& entry) {
    delete_entry_file(impl.files_dir, entry.relative);
    return impl.delete_row(db, entry.key, entry.relative);
}

bool is_folder(const fs::directory_entry& entry) {
    std::error_code ec;
    const auto status = entry.symlink_status(ec);
    return !ec && fs::is_directory(status);
}

}  // namespace

StorageResult<std::uint64_t> PreviewCache::evict_expired(std::uint64_t max_age_seconds,
                                                         std::uint32_t max_age_nanos) const {
    const std::int64_t now = impl_->now();
    const std::int64_t cutoff = saturating_sub(now, age_ms(max_age_seconds, max_age_nanos));
    auto locked = impl_->connection();
    if (!locked) return std::unexpected(locked.error());
    sqlite3* db = locked->get();

    std::vector<IndexedEntry> expired;
    {
        // The comparison includes the cutoff: with now at 10,000 and an age of 4 s the cutoff is
        // 6000, and an entry last used at exactly 6000 expires.
        auto select = sqlite::Statement::prepare(
            db, "SELECT content_hash, relative_path FROM previews WHERE last_used_at <= ?1");
        if (!select) return std::unexpected(select.error());
        select->bind(1, cutoff);
        auto read = select->for_each_row([&](const sqlite::Statement& row) -> StorageResult<void> {
            expired.push_back({row.column_int64(0), std::string(row.column_text(1)), 0});
            return {};
        });
        if (!read) return std::unexpected(read.error());
    }
    // The select is out of scope by now, so its read is not open on the table while rows are
    // deleted. An error ends the loop and loses the count, but files removed before it stay
    // removed.
    for (const IndexedEntry& entry : expired) {
        if (auto ok = delete_entry(*impl_, db, entry); !ok) return std::unexpected(ok.error());
    }
    return expired.size();
}

StorageResult<std::uint64_t> PreviewCache::evict_to_budget(std::uint64_t budget_bytes) const {
    auto locked = impl_->connection();
    if (!locked) return std::unexpected(locked.error());
    sqlite3* db = locked->get();

    auto sum = sqlite::Statement::prepare(db, "SELECT COALESCE(SUM(bytes), 0) FROM previews");
    if (!sum) return std::unexpected(sum.error());
    auto summed = sum->step();
    if (!summed) return std::unexpected(summed.error());
    std::int64_t total = *summed ? sum->column_int64(0) : 0;
    // A total of zero or less fits any budget; testing that first keeps a negative sum from
    // turning into a huge unsigned number. The lambda captures total by reference, so it follows
    // the loop below.
    auto fits = [&] { return total <= 0 || static_cast<std::uint64_t>(total) <= budget_bytes; };
    if (fits()) return 0;

    std::vector<IndexedEntry> ordered;
    {
        auto select = sqlite::Statement::prepare(db,
                                                 "SELECT content_hash, relative_path, bytes FROM previews ORDER BY "
                                                 "last_used_at ASC, created_at ASC, content_hash ASC");
        if (!select) return std::unexpected(select.error());
        auto read = select->for_each_row([&](const sqlite::Statement& row) -> StorageResult<void> {
            ordered.push_back({row.column_int64(0), std::string(row.column_text(1)), row.column_int64(2)});
            return {};
        });
        if (!read) return std::unexpected(read.error());
    }
    std::uint64_t evicted = 0;
    // The list starts with the least recently used entry. With sizes 40, 30 and 50 in this order
    // and a budget of 60, the total goes 120, 80, 50, so two entries are deleted and the third
    // stays.
    for (const IndexedEntry& entry : ordered) {
        if (fits()) break;
        if (auto ok = delete_entry(*impl_, db, entry); !ok) return std::unexpected(ok.error());
        ++evicted;
        total = saturating_sub(total, entry.bytes);
    }
    return evicted;
}

StorageResult<PreviewUsage> PreviewCache::usage() const {
    auto locked = impl_->connection();
    if (!locked) return std::unexpected(locked.error());
    auto select = sqlite::Statement::prepare(locked->get(), "SELECT relative_path, bytes FROM previews");
    if (!select) return std::unexpected(select.error());
    PreviewUsage usage;
    auto read = select->for_each_row([&](const sqlite::Statement& row) -> StorageResult<void> {
        const std::string_view relative = row.column_text(0);
        const std::int64_t stored = row.column_int64(1);
        const std::uint64_t bytes = stored < 0 ? 0 : static_cast<std::uint64_t>(stored);
        usage.total_bytes += bytes;
        usage.count += 1;
        // The ending tells the size variant, as shard_relative() writes it: "_s1" counts as
        // thumbnails, "_s4" as full. A path with another ending counts only in total_bytes and
        // count.
        if (relative.size() >= 2 && relative[relative.size() - 2] == 's') {
            switch (relative.back()) {
                case '1': usage.thumbnails += bytes; break;
                case '2': usage.medium += bytes; break;
                case '3': usage.large += bytes; break;
                case '4': usage.full += bytes; break;
                default: break;
            }
        }
        return {};
    });
    if (!read) return std::unexpected(read.error());
    return usage;
}

StorageResult<std::uint64_t> PreviewCache::cleanup() const {
    std::unordered_set<std::string> indexed;
    {
        auto locked = impl_->connection();
        if (!locked) return std::unexpected(locked.error());
        auto select = sqlite::Statement::prepare(locked->get(), "SELECT relative_path FROM previews");
        if (!select) return std::unexpected(select.error());
        auto read = select->for_each_row([&](const sqlite::Statement& row) -> StorageResult<void> {
            indexed.emplace(row.column_text(0));
            return {};
        });
        if (!read) return std::unexpected(read.error());
    }
    std::vector<fs::path> files;
    if (auto ok = collect_files(impl_->files_dir, files); !ok) return std::unexpected(ok.error());

    const std::string prefix = impl_->files_dir.generic_string();
    // Number of characters to cut from a file's path so that it compares with relative_path. For
    // "/d/previews" it is 11 plus 1 for the slash, so "/d/previews/a/b_s1" becomes "a/b_s1"; a
    // folder path that already ends in a slash needs no extra character.
    const std::size_t cut = prefix.size() + (prefix.ends_with('/') ? 0 : 1);
    std::uint64_t deleted = 0;
    for (const fs::path& file : files) {
        const std::string name = file.filename().string();
        // store() writes under a .part name and indexes only the final name, so such a file has no
        // row to look up.
        bool orphan = name.size() >= 5 && name.ends_with(".part");
        if (!orphan) {
            const std::string text = file.generic_string();
            orphan = !indexed.contains(text.size() > cut ? text.substr(cut) : text);
        }
        std::error_code ec;
        if (orphan && fs::remove(file, ec) && !ec) ++deleted;
    }
    return deleted;
}

StorageResult<ClearOutcome> PreviewCache::clear_all() const {
    auto locked = impl_->connection();
    if (!locked) return std::unexpected(locked.error());
    // Rows go first: if the walk or a removal fails afterwards, the files left over are orphans
    // for cleanup(), and no row names a file deleted here.
    if (auto ok = sqlite::execute_batch(locked->get(), "DELETE FROM previews"); !ok) {
        return std::unexpected(ok.error());
    }
    std::vector<fs::path> files;
    if (auto ok = collect_files(impl_->files_dir, files); !ok) return std::unexpected(ok.error());
    ClearOutcome outcome;
    for (const fs::path& file : files) {
        std::error_code ec;
        if (fs::remove(file, ec) && !ec) {
            ++outcome.removed;
        } else {
            ++outcome.failed;
        }
    }
    prune_empty_dirs(impl_->files_dir);
    return outcome;
}

namespace {

bool vanished(const std::error_code& ec) { return ec == std::errc::no_such_file_or_directory; }

// `nested`: a folder found by the walk, which the store's writers may have
// emptied and which may be gone by now; the files folder itself must list.
StorageResult<void> collect_below(const fs::path& folder, std::vector<fs::path>& out, bool nested) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) {
        if (nested && vanished(ec)) return {};
        return std::unexpected(StorageError::io(ec));
    }
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) return std::unexpected(StorageError::io(ec));
        // The listing's own type where it has one, else lstat: never a link's target.
        const auto status = it->symlink_status(ec);
        if (vanished(ec)) {
            // Renamed or removed by a writer since the listing: nothing to collect.
            ec.clear();
            continue;
        }
        if (ec) return std::unexpected(StorageError::io(ec));
        if (fs::is_regular_file(status)) {
            out.push_back(it->path());
        } else if (fs::is_directory(status)) {
            if (auto ok = collect_below(it->path(), out, true); !ok) return ok;
        }
    }
    // A failed increment() turns the iterator into the end, which leaves the loop before its own
    // check runs, so the error has to be picked up here.
    if (ec) return std::unexpected(StorageError::io(ec));
    return {};
}

}  // namespace

StorageResult<void> collect_files(const fs::path& folder, std::vector<fs::path>& out) {
    return collect_below(folder, out, false);
}

// Removes empty folders below the given one, deepest first, and keeps the folder itself. A folder
// that held only empty folders is empty by the time its own turn comes, so whole shard chains
// disappear in one call.
void prune_empty_dirs(const fs::path& folder) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return;
    // The children are listed before any is removed, so the directory does not change under its
    // own iterator.
    std::vector<fs::path> children;
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) break;
        if (is_folder(*it)) children.push_back(it->path());
    }
    for (const fs::path& child : children) {
        prune_empty_dirs(child);
        std::error_code ignored;
        fs::remove(child, ignored);  // fails harmlessly while the folder still holds something
    }
}

}  // namespace kavelon_storage
