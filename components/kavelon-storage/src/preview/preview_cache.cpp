/*
 * Keeps preview images as files in nested folders, with an SQLite index of their dimensions, hash,
 * size and times of use. open() prepares the folders and brings the index to the current format
 * before a PreviewCache exists. From then on shard_relative() turns key and size variant into one
 * path, used both on disk and in the index. store() puts the file in place before its row, and
 * load() treats a row without a file as a miss. The prepared statements are shared state, so the
 * connection lock must be held while one is in use.
 */
#include "kavelon_storage/preview_cache.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <ctime>
#include <limits>
#include <span>

#include <fmt/format.h>

#include "kavelon_base/log.hpp"
#include "preview/cache_impl.hpp"
#include "sqlite/internal.hpp"
#include "sqlite/rows.hpp"

namespace kavelon_storage {

namespace fs = std::filesystem;

namespace {

std::atomic<std::uint64_t> COUNTER{0};

// The journal mode cannot change inside a transaction, so the schema batch
// runs as its pragmas, then the table under the write lock.
constexpr std::string_view kPragmasSql = "PRAGMA journal_mode = WAL; PRAGMA foreign_keys = ON;";
constexpr std::string_view kTableSql =
    "CREATE TABLE IF NOT EXISTS previews (content_hash INTEGER NOT NULL, relative_path TEXT NOT NULL, "
    "width INTEGER NOT NULL, height INTEGER NOT NULL, perceptual_hash INTEGER NOT NULL, "
    "bytes INTEGER NOT NULL DEFAULT 0, created_at INTEGER NOT NULL, last_used_at INTEGER NOT NULL, "
    "PRIMARY KEY (content_hash, relative_path));";
constexpr std::string_view kSelectEntrySql =
    "SELECT width, height, perceptual_hash, relative_path FROM previews WHERE content_hash = ?1 AND relative_path = ?2";
constexpr std::string_view kTouchEntrySql =
    "UPDATE previews SET last_used_at = ?3 WHERE content_hash = ?1 AND relative_path = ?2";
// The update part leaves out created_at, so storing a preview again keeps its first creation time
// while last_used_at moves on. On a first insert ?6 fills both.
constexpr std::string_view kUpsertSql =
    "INSERT INTO previews (content_hash, relative_path, width, height, perceptual_hash, bytes, created_at, "
    "last_used_at) VALUES (?1, ?2, ?3, ?4, ?5, ?7, ?6, ?6) ON CONFLICT(content_hash, relative_path) DO UPDATE SET "
    "width = excluded.width, height = excluded.height, perceptual_hash = excluded.perceptual_hash, "
    "bytes = excluded.bytes, last_used_at = excluded.last_used_at";
constexpr std::string_view kSelectPathSql =
    "SELECT relative_path FROM previews WHERE content_hash = ?1 AND relative_path = ?2";

StorageError errno_error(int err) { return StorageError::io(std::error_code(err, std::generic_category())); }

StorageResult<void> drop_previews_of_another_version(sqlite3* db) {
    if (auto ok = sqlite::execute_batch(db, "DELETE FROM previews"); !ok) return ok;
    return sqlite::execute_batch(db, fmt::format("PRAGMA user_version = {};", PREVIEW_FORMAT_VERSION));
}

StorageError newer_index(std::int64_t version) {
    return sqlite::newer_schema(version, PREVIEW_FORMAT_VERSION);
}

StorageResult<bool> has_bytes_column(sqlite3* db) {
    auto columns = sqlite::Statement::prepare(db, "SELECT name FROM pragma_table_info('previews')");
    if (!columns) return std::unexpected(columns.error());
    bool has_bytes = false;
    auto listed = columns->for_each_row([&](const sqlite::Statement& row) -> StorageResult<void> {
        has_bytes = has_bytes || row.column_text(0) == "bytes";
        return {};
    });
    if (!listed) return std::unexpected(listed.error());
    return has_bytes;
}

// Table, columns and version are read and brought up to date under one
// write lock, so instances opening one index at once never both alter it,
// nor does a late one empty what an earlier one already stored.
StorageResult<void> bring_up_to_date(sqlite3* db, std::optional<std::int64_t>& dropped_from) {
    return sqlite::in_transaction(
        db,
        [&]() -> StorageResult<void> {
            auto version = sqlite::user_version(db);
            if (!version) return std::unexpected(version.error());
            // Checked again although prepare() did so already: another process may have upgraded
            // the index before this one got the write lock.
            if (*version > PREVIEW_FORMAT_VERSION) return std::unexpected(newer_index(*version));
            if (auto ok = sqlite::execute_batch(db, kTableSql); !ok) return ok;
            // CREATE TABLE IF NOT EXISTS leaves an existing table as it is, so one that lacks the
            // bytes column has to be altered. SQLite requires a non-null default for a NOT NULL
            // column added this way.
            auto has_bytes = has_bytes_column(db);
            if (!has_bytes) return std::unexpected(has_bytes.error());
            if (!*has_bytes) {
                auto ok = sqlite::execute_batch(db, "ALTER TABLE previews ADD COLUMN bytes INTEGER NOT NULL DEFAULT 0;");
                if (!ok) return ok;
            }
            // SQLite gives a new database version 0. Unless that is also the format version, a
            // fresh index goes on to the steps below too: there are no rows to delete, but the
            // version gets written.
            if (*version == PREVIEW_FORMAT_VERSION) return {};
            dropped_from = *version;
            return drop_previews_of_another_version(db);
        },
        "BEGIN IMMEDIATE");
}

StorageResult<void> prepare(sqlite3* db, const sqlite::OpenOptions& options) {
    auto version = sqlite::user_version(db);
    if (!version) return std::unexpected(version.error());
    // A newer program's index is left to it, untouched, rather than emptied.
    if (*version > PREVIEW_FORMAT_VERSION) return std::unexpected(newer_index(*version));
    if (auto ok = sqlite::execute_batch_exclusive(db, kPragmasSql, options.busy_timeout); !ok) return ok;
    std::optional<std::int64_t> dropped_from;
    if (auto ok = bring_up_to_date(db, dropped_from); !ok) return ok;
    if (dropped_from) {
        LOG_INFO("kavelon_storage", "кэш превью другой версии очищен, кадры будут пересчитаны from={} to={}",
                 *dropped_from, PREVIEW_FORMAT_VERSION);
    }
    return {};
}

StorageResult<sqlite::Connection> open_index_once(const fs::path& path, bool check_integrity,
                                                  const sqlite::OpenOptions& options) {
    auto conn = sqlite::open_connection(path, options);
    if (!conn) return conn;
    if (check_integrity) {
        if (auto ok = sqlite::verify_integrity(conn->get()); !ok) return std::unexpected(ok.error());
    }
    if (auto ok = prepare(conn->get(), options); !ok) return std::unexpected(ok.error());
    // Every load commits its last-use time. In WAL mode NORMAL still never
    // corrupts the index; a crash can only lose the newest commits, which
    // for a cache costs a few orphan files for the next clean-up. FULL
    // would fsync on every load and store.
    if (auto ok = sqlite::execute_batch(conn->get(), "PRAGMA synchronous = NORMAL;"); !ok) {
        return std::unexpected(ok.error());
    }
    return conn;
}

StorageResult<sqlite::Connection> open_index(const fs::path& path, const sqlite::OpenOptions& options) {
    const bool existed = sqlite::metadata_readable(path);
    auto conn = open_index_once(path, existed, options);
    if (conn) return conn;
    // A busy or unreadable index may be another instance's live cache: only
    // a file SQLite cannot read as a database is set aside.
    if (!conn.error().file_damaged()) return conn;
    // The failed connection was local to open_index_once() and is destroyed by now, so it no
    // longer holds the file while that is set aside. There is one retry: if the new index fails as
    // well, its error goes to the caller.
    auto quarantined = sqlite::quarantine(path);
    if (!quarantined) return std::unexpected(quarantined.error());
    LOG_WARN("kavelon_storage",
             "индекс кэша превью повреждён, база сохранена для диагностики и пересоздана path={} quarantined={} "
             "error={}",
             sqlite::log_token(path), sqlite::log_token(*quarantined), conn.error().display());
    return open_index_once(path, false, options);
}

StorageResult<void> create_dirs(const fs::path& dir) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) return std::unexpected(StorageError::io(ec));
    return {};
}

// The temporary name of a preview file while it is written.
fs::path part_path(const fs::path& final_path) {
    // Process id and counter keep two writers of the same preview off one temporary file. Relaxed
    // order is enough, as only distinct numbers matter.
    const std::uint64_t n = COUNTER.fetch_add(1, std::memory_order_relaxed);
    // Using the final file's folder keeps the later rename within one directory. For 789abcdef_s1,
    // process 4242 and counter 0, the name is .789abcdef_s1.4242.0.part; cleanup() recognises it
    // by the ending.
    return final_path.parent_path() /
           fmt::format(".{}.{}.{}.part", final_path.filename().string(), static_cast<long>(::getpid()), n);
}

// Reads a whole file; the errno on failure.
std::expected<std::vector<std::uint8_t>, int> read_file(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::unexpected(errno);
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int err = errno;
        ::close(fd);
        return std::unexpected(err);
    }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(st.st_size));
    std::size_t done = 0;
    // The size from fstat() is only a starting point; the loop ends when read() returns 0. For a
    // 10,000-byte file read in one call, the buffer then grows to 14,096, the next read finds the
    // end, and the last resize() cuts it back to 10,000.
    for (;;) {
        if (done == bytes.size()) bytes.resize(done + 4096);  // the file may have grown
        const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            const int err = errno;
            ::close(fd);
            return std::unexpected(err);
        }
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    bytes.resize(done);
    return bytes;
}

std::expected<void, int> write_file(const fs::path& path, std::span<const std::uint8_t> bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return std::unexpected(errno);
    std::size_t done = 0;
    // write() may take fewer bytes than asked, so each pass continues at done.
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            const int err = errno;
            ::close(fd);
            return std::unexpected(err);
        }
        done += static_cast<std::size_t>(n);
    }
    // Some file systems report a failed write only at close, so this result counts too; otherwise
    // store() could rename an incomplete file into place.
    if (::close(fd) != 0) return std::unexpected(errno);
    return {};
}

StorageResult<std::uint32_t> column_u32(const sqlite::Statement& stmt, int col) {
    const std::int64_t v = stmt.column_int64(col);
    // Rejects values that the cast would silently change: 4,294,967,296 would become 0 and -1
    // would become 4,294,967,295.
    if (v < 0 || v > std::numeric_limits<std::uint32_t>::max()) {
        return std::unexpected(StorageError::sqlite(SQLITE_MISMATCH, fmt::format("integer {} out of range", v)));
    }
    return static_cast<std::uint32_t>(v);
}

}  // namespace

// Returns milliseconds since the Unix epoch with the fraction cut off: 1 s and 999,999,999 ns give
// 1999. A failed call or a time before the epoch gives 0.
std::int64_t wall_clock_ms() {
    timespec ts{};
    if (::clock_gettime(CLOCK_REALTIME, &ts) != 0 || ts.tv_sec < 0) return 0;
    return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1'000'000;
}

// The first seven hex digits each become a folder, and the other nine begin the file name: key
// 0x0123456789abcdef with variant 0 gives "0/1/2/3/4/5/6/789abcdef_s1". Leading zeros are kept, so
// the digits always number 16. Changing this layout would leave existing rows and files out of
// reach of their keys.
std::string shard_relative(std::uint64_t key, unsigned size_variant) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(7 * 2 + 9 + 3);
    for (int i = 0; i < 16; ++i) {
        out.push_back(kHex[(key >> (60 - 4 * i)) & 0xf]);
        if (i < 7) out.push_back('/');
    }
    out.push_back('_');
    out.push_back('s');
    // Variants 0 to 3 become '1' to '4', the digits by which usage() sorts sizes.
    out.push_back(static_cast<char>('1' + size_variant));
    return out;
}

// Used by load(), remove() and eviction. The caller must already hold the connection lock, because
// the cached statement is shared by the whole cache.
StorageResult<void> PreviewCache::Impl::delete_row(sqlite3* db, std::int64_t key, std::string_view relative) const {
    auto stmt = cached(db, statements.delete_entry, kDeleteEntrySql);
    if (!stmt) return std::unexpected(stmt.error());
    return (*stmt)->bind(1, key).bind(2, relative).run();
}

// These members are defined where Impl is a complete type, which unique_ptr needs in order to
// destroy it. A moved-from cache has a null impl_, so its other methods must not be called until
// it is assigned again.
PreviewCache::PreviewCache(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
PreviewCache::PreviewCache(PreviewCache&&) noexcept = default;
PreviewCache& PreviewCache::operator=(PreviewCache&&) noexcept = default;
PreviewCache::~PreviewCache() = default;

StorageResult<PreviewCache> PreviewCache::open(const fs::path& index_path, const fs::path& files_dir) {
    return open(index_path, files_dir, {});
}

StorageResult<PreviewCache> PreviewCache::open(const fs::path& index_path, const fs::path& files_dir,
                                               PreviewCacheOptions options) {
    PreviewClock clock = options.clock ? std::move(options.clock)
                                       : std::make_shared<const std::function<std::int64_t()>>(wall_clock_ms);
    if (const fs::path parent = index_path.parent_path(); !parent.empty()) {
        if (auto ok = create_dirs(parent); !ok) return std::unexpected(ok.error());
    }
    auto conn = open_index(index_path, sqlite::OpenOptions{options.busy_timeout});
    if (!conn) return std::unexpected(conn.error());
    if (auto ok = create_dirs(files_dir); !ok) return std::unexpected(ok.error());
    return PreviewCache(std::make_unique<Impl>(std::move(*conn), files_dir, std::move(clock)));
}

StorageResult<std::optional<StoredPreview>> PreviewCache::load(std::uint64_t key, unsigned size_variant) const {
    // Held until the function returns, so eviction or remove() on this same cache cannot delete
    // the file between the lookup and the read.
    auto locked = impl_->connection();
    if (!locked) return std::unexpected(locked.error());
    sqlite3* db = locked->get();
    const std::string relative = shard_relative(key, size_variant);

    auto select = Impl::cached(db, impl_->statements.select_entry, kSelectEntrySql);
    if (!select) return std::unexpected(select.error());
    sqlite::Statement& row = **select;
    // key_bits() turns the key into the signed integer SQLite stores: keys from 2^63 up become
    // negative and still match exactly.
    auto found = row.bind(1, key_bits(key)).bind(2, relative).step();
    if (!found) return std::unexpected(found.error());
    if (!*found) return std::optional<StoredPreview>{};
    // The columns are read while the row is current. A range error is returned only after reset(),
    // so the cached statement does not keep a read open.
    auto width = column_u32(row, 0);
    auto height = column_u32(row, 1);
    const auto perceptual_hash = static_cast<std::uint64_t>(row.column_int64(2));
    row.reset();  // ends the read before the file is touched
    if (!width) return std::unexpected(width.error());
    if (!height) return std::unexpected(height.error());
    StoredPreview preview{{}, *width, *height, perceptual_hash};

    auto bytes = read_file(impl_->files_dir / relative);
    if (!bytes) {
        // Only a missing file counts as a miss, and its stale row is removed. Other failures, such
        // as denied permission, are reported and keep the row, since the file may still exist.
        if (bytes.error() != ENOENT) return std::unexpected(errno_error(bytes.error()));
        if (auto ok = impl_->delete_row(db, key_bits(key), relative); !ok) return std::unexpected(ok.error());
        return std::optional<StoredPreview>{};
    }
    // The use is recorded only once the bytes have been read, which puts the entry later in the
    // eviction order. If the update fails, the caller gets the error and not the bytes.
    auto touch = Impl::cached(db, impl_->statements.touch_entry, kTouchEntrySql);
    if (!touch) return std::unexpected(touch.error());
    if (auto ok = (*touch)->bind(1, key_bits(key)).bind(2, relative).bind(3, impl_->now()).run(); !ok) {
        return std::unexpected(ok.error());
    }
    preview.bytes = std::move(*bytes);
    return std::optional<StoredPreview>(std::move(preview));
}

StorageResult<void> PreviewCache::store(std::uint64_t key, unsigned size_variant, const StoredPreview& preview) const {
    const std::string relative = shard_relative(key, size_variant);
    const fs::path final_path = impl_->files_dir / relative;
    if (auto ok = create_dirs(final_path.parent_path()); !ok) return ok;
    const fs::path temp = part_path(final_path);
    if (auto written = write_file(temp, preview.bytes); !written) return std::unexpected(errno_error(written.error()));
    // rename() swaps the finished file in as one step, so a reader opens either the old content or
    // the new, not a half-written file. If the process stops before this, the .part file is left
    // for cleanup().
    if (::rename(temp.c_str(), final_path.c_str()) != 0) return std::unexpected(errno_error(errno));
    const std::int64_t now = impl_->now();

    // The lock is not needed until the file is in place. If indexing then fails, a file that no
    // earlier row names is an orphan for cleanup().
    auto locked = impl_->connection();
    if (!locked) return std::unexpected(locked.error());
    auto upsert = Impl::cached(locked->get(), impl_->statements.upsert_entry, kUpsertSql);
    if (!upsert) return std::unexpected(upsert.error());
    return (*upsert)
        ->bind(1, key_bits(key))
        .bind(2, relative)
        .bind(3, std::int64_t{preview.width})
        .bind(4, std::int64_t{preview.height})
        .bind(5, static_cast<std::int64_t>(preview.perceptual_hash))
        .bind(6, now)
        .bind(7, static_cast<std::int64_t>(preview.bytes.size()))
        .run();
}

StorageResult<void> PreviewCache::remove(std::uint64_t key, unsigned size_variant) const {
    auto locked = impl_->connection();
    if (!locked) return std::unexpected(locked.error());
    sqlite3* db = locked->get();
    const std::string relative = shard_relative(key, size_variant);
    auto select = Impl::cached(db, impl_->statements.select_path, kSelectPathSql);
    if (!select) return std::unexpected(select.error());
    auto found = (*select)->bind(1, key_bits(key)).bind(2, relative).step();
    if (!found) return std::unexpected(found.error());
    (*select)->reset();
    // A missing row counts as success and leaves the disk alone; a file without a row is a matter
    // for cleanup().
    if (!*found) return {};
    std::error_code ignored;
    // A failed removal does not stop the row from going, so the preview is no longer found by
    // load() either way.
    fs::remove(impl_->files_dir / relative, ignored);
    return impl_->delete_row(db, key_bits(key), relative);
}

}  // namespace kavelon_storage
