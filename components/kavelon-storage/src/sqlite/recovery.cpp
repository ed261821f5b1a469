/*
 * Renames database files together with their SQLite side files to numbered recovery names, and
 * deletes the oldest such names once too many exist. A move goes through set_aside: a free target
 * name is chosen, the files are renamed, and the copies under that tag are pruned. The only record
 * is the directory itself: the tag and the four-digit number in each file name say what a copy is
 * and how old it is. Choosing the next number and pruning both read that listing through
 * recovery_copies.
 */
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <system_error>

#include "kavelon_base/utf8.hpp"
#include "kavelon_domain/photo_key.hpp"
#include "kavelon_i18n/keys.hpp"
#include "kavelon_storage/sqlite.hpp"
#include "kavelon_storage/sqlite_local_store.hpp"
#include "sqlite/internal.hpp"

namespace kavelon_storage::sqlite {

namespace fs = std::filesystem;

namespace {

// The empty suffix stands for the database file itself, so one loop handles the file first and
// then its log and index.
constexpr std::string_view kSidecars[] = {"", "-wal", "-shm"};

// Reads the number after the last dash, which must be exactly four digits:
// "x.bak-01700000000-0007" gives 7, while "x.bak-old" gives nothing.
std::optional<std::uint32_t> sequence_of(std::string_view name) {
    const auto dash = name.rfind('-');
    if (dash == std::string_view::npos) return std::nullopt;
    const std::string_view digits = name.substr(dash + 1);
    if (digits.size() != 4) return std::nullopt;
    std::uint32_t n = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + static_cast<std::uint32_t>(c - '0');
    }
    return n;
}

StorageResult<fs::path> set_aside(const fs::path& path, std::string_view tag) {
    fs::path target = unique_recovery_target(path, tag);
    // Pruning comes after the rename, so a failed move deletes no older copy.
    if (auto moved = rename_with_sidecars(path, target); !moved) return std::unexpected(moved.error());
    prune_recovery_copies(path, tag);
    return target;
}

}  // namespace

std::string path_text(const fs::path& path) { return path.string(); }

std::string log_token(const fs::path& path) { return kavelon_domain::photo_key::path_token(path); }

// A missing file sets the error code too, so false means absent or not reachable, for instance
// through a folder without search permission.
bool metadata_readable(const fs::path& path) {
    std::error_code ec;
    (void)fs::status(path, ec);
    return !ec;
}

fs::path append_suffix(const fs::path& path, std::string_view suffix) {
    fs::path out = path;
    // The += operator joins without a separator; /= would make the suffix a child of the path.
    out += std::string(suffix);
    return out;
}

std::vector<std::pair<std::uint32_t, fs::path>> recovery_copies(const fs::path& path, std::string_view tag) {
    std::vector<std::pair<std::uint32_t, fs::path>> copies;
    const fs::path parent = path.parent_path();
    const std::string file_name = path.filename().string();
    if (!kavelon_base::is_valid_utf8(file_name)) return copies;
    const std::string prefix = fmt::format("{}.{}-", file_name, tag);
    std::error_code ec;
    fs::directory_iterator it(parent.empty() ? fs::path(".") : parent, ec);
    // A folder that cannot be listed counts as having no copies.
    if (ec) return copies;
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) break;
        const std::string name = it->path().filename().string();
        if (!kavelon_base::is_valid_utf8(name) || !name.starts_with(prefix)) continue;
        // Side files share the prefix of their copy; skipping them makes each copy count once.
        if (name.ends_with("-wal") || name.ends_with("-shm")) continue;
        // A name without a readable number gets 0, so it sorts as oldest and is pruned first. The
        // order here is the directory's own; callers needing age must sort.
        copies.emplace_back(sequence_of(name).value_or(0), parent / name);
    }
    return copies;
}

fs::path unique_recovery_target(const fs::path& path, std::string_view tag) {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const std::int64_t stamp =
        std::max<std::int64_t>(0, std::chrono::duration_cast<std::chrono::seconds>(now).count());
    std::uint64_t n = 1;
    // One past the highest number in use, so copies 0003 and 0007 lead to 0008 even if the clock
    // has moved back.
    for (const auto& [seq, copy] : recovery_copies(path, tag))
        n = std::max<std::uint64_t>(n, std::uint64_t{seq} + 1);
    for (;; ++n) {
        fs::path candidate = append_suffix(path, fmt::format(".{}-{:011}-{:04}", tag, stamp, n));
        // The side names must be free as well, or an unrelated log could end up beside the new
        // copy.
        const bool taken = std::ranges::any_of(kSidecars, [&](std::string_view suffix) {
            return metadata_readable(append_suffix(candidate, suffix));
        });
        if (!taken) return candidate;
    }
}

void prune_recovery_copies(const fs::path& path, std::string_view tag) { prune_recovery_copies_sparing(path, tag, {}); }

void prune_recovery_copies_sparing(const fs::path& path, std::string_view tag, const fs::path& spared) {
    auto copies = recovery_copies(path, tag);
    // The spared file leaves the list before counting, so it is kept on top of the limit.
    if (!spared.empty()) std::erase_if(copies, [&](const auto& copy) { return same_file(copy.second, spared); });
    if (copies.size() <= KEPT_RECOVERY_COPIES) return;
    std::ranges::stable_sort(copies, {}, &std::pair<std::uint32_t, fs::path>::first);
    // Adding on the left avoids unsigned wrap-around. With a limit of 3 and five copies, indexes 0
    // and 1 are removed, the lowest numbers after the sort.
    for (std::size_t i = 0; i + KEPT_RECOVERY_COPIES < copies.size(); ++i) {
        for (std::string_view suffix : kSidecars) {
            std::error_code ignored;
            fs::remove(append_suffix(copies[i].second, suffix), ignored);
        }
    }
}

StorageResult<void> rename_with_sidecars(const fs::path& from, const fs::path& to) {
    for (std::string_view suffix : kSidecars) {
        const fs::path source = append_suffix(from, suffix);
        // A missing piece is skipped, so success does not prove that the database file itself was
        // there.
        if (!metadata_readable(source)) continue;
        std::error_code ec;
        fs::rename(source, append_suffix(to, suffix), ec);
        if (ec) return std::unexpected(StorageError::io(ec));
    }
    return {};
}

StorageResult<fs::path> quarantine(const fs::path& path) {
    // Checked here because the rename would skip a missing file and still return a target name.
    if (!metadata_readable(path)) {
        return std::unexpected(StorageError::corrupt(
            i18n::Message(i18n::keys::file_is_missing, {{"path", i18n::Arg::text(path_text(path))}})));
    }
    return set_aside(path, "corrupt");
}

// The "bak" tag has its own numbering and its own limit, apart from "corrupt" copies.
StorageResult<fs::path> move_aside(const fs::path& path) { return set_aside(path, "bak"); }

}  // namespace kavelon_storage::sqlite
