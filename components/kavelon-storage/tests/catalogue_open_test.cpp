/*
 * Opens catalogues in a temporary folder, some fresh and some planted with faults, and checks what
 * ends up on disk, in the log and in the returned error. Damaged files must be set aside and
 * replaced, while a newer schema, a busy file, a path SQLite cannot open or a failed migration
 * must return an error with nothing moved. The fixture supplies the folder and the log capture,
 * and the helpers reach SQLite through the store's own locked connection. RawDb stands beside the
 * store to plant or inspect files on a separate connection. The last tests cover the connection
 * after opening: its lock, its replacement, its hand-over and its use from several threads.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <stdexcept>
#include <thread>

#include "kavelon_base/temp_dir.hpp"
#include "kavelon_domain/photo_key.hpp"
#include "kavelon_storage/sqlite_local_store.hpp"
#include "storage_test_support.hpp"

namespace ks = kavelon_storage;
namespace sq = kavelon_storage::sqlite;
namespace fs = std::filesystem;
using storage_test::names_in;
using storage_test::RawDb;
using storage_test::read_bytes;
using storage_test::write_bytes;

namespace {

// Keeps the wait for a held lock short, so the busy test fails over quickly.
constexpr sq::OpenOptions kShortBusy{std::chrono::milliseconds(20)};

// Returns the first column of the first row as text. Failures come back as marker strings such as
// "<prepare>", so a failed comparison prints the reason. The selected value must not be NULL,
// because its pointer goes straight into a std::string.
std::string query(const std::shared_ptr<ks::SqliteLocalStore>& store, const std::string& sql) {
    auto locked = store->connection();
    if (!locked) return "<lock: " + locked.error().display() + ">";
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(locked->get(), sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) return "<prepare>";
    std::string out = sqlite3_step(stmt) == SQLITE_ROW
                          ? reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0))
                          : "<no row>";
    // The column text belongs to the statement, so it has to be copied into the result before this
    // call.
    sqlite3_finalize(stmt);
    return out;
}

// Gives back the SQLite result code, or -1 when the lock cannot be had, which is no SQLite code
// and so never equals SQLITE_OK.
int exec(const std::shared_ptr<ks::SqliteLocalStore>& store, const std::string& sql) {
    auto locked = store->connection();
    if (!locked) return -1;
    return sqlite3_exec(locked->get(), sql.c_str(), nullptr, nullptr, nullptr);
}

// Matches by prefix, so the catalogue itself and side files such as "cache.db-wal" are not
// counted.
std::vector<std::string> corrupt_copies(const fs::path& dir) {
    std::vector<std::string> out;
    for (const auto& n : names_in(dir)) {
        if (n.starts_with("cache.db.corrupt-")) out.push_back(n);
    }
    return out;
}

// A catalogue with enough rows to span many pages, closed and checkpointed.
void make_filled_catalogue(const fs::path& file) {
    fs::create_directories(file.parent_path());
    auto store = ks::SqliteLocalStore::open_once(file);
    // A fatal assertion in a helper leaves only the helper; the calling test carries on.
    ASSERT_TRUE(store.has_value());
    // Each value is zero-padded to 200 characters, so 3000 rows hold 600000 bytes of values alone.
    // That leaves plenty of pages to cut off or overwrite.
    ASSERT_EQ(exec(*store,
                   "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
                   "INSERT INTO app_settings SELECT 'key-' || i, printf('%0200d', i) FROM n"),
              SQLITE_OK);
}

// Members are initialised in order of declaration: the folder must come first because both paths
// are built from it. The data folder is two levels deep and does not exist at the start, so tests
// that plant a file create it themselves.
class CatalogueOpen : public ::testing::Test {
protected:
    kavelon_base::TempDir dir;
    fs::path data = dir / "nested" / "data";
    fs::path file = data / "cache.db";
    storage_test::LogCapture log;

    std::vector<storage_test::CapturedRecord> warnings() const {
        std::vector<storage_test::CapturedRecord> out;
        for (auto& r : log.records()) {
            if (r.level == kavelon_log::Level::Warn) out.push_back(r);
        }
        return out;
    }

    // Opening must set the damaged file aside as copy 0001 with its bytes,
    // warn once with both paths and the error, and start a fresh catalogue.
    void expect_quarantined(const std::string& original_bytes, const std::string& error_prefix) {
        auto store = ks::SqliteLocalStore::open_in(data, kShortBusy);
        ASSERT_TRUE(store.has_value()) << store.error().display();
        // The current version with zero rows shows a newly built catalogue, not the damaged one
        // reopened.
        EXPECT_EQ(query(*store, "PRAGMA user_version"), "9");
        EXPECT_EQ(query(*store, "SELECT COUNT(*) FROM app_settings"), "0");
        const auto copies = corrupt_copies(data);
        // Fatal, because the next lines index the first copy.
        ASSERT_EQ(copies.size(), 1u);
        EXPECT_TRUE(copies[0].ends_with("-0001"));
        EXPECT_EQ(read_bytes(data / copies[0]), original_bytes);
        const auto w = warnings();
        ASSERT_EQ(w.size(), 1u);
        EXPECT_EQ(w[0].target, "kavelon_storage::sqlite::store");
        const std::string expected_start =
            "кэш повреждён, база сохранена для диагностики и пересоздана path=" +
            kavelon_domain::photo_key::path_token(file) +
            " quarantined=" + kavelon_domain::photo_key::path_token(data / copies[0]) +
            " error=" + error_prefix;
        // Only the start is compared, since the caller passes just the beginning of the error text
        // and the rest may vary with the damage.
        EXPECT_TRUE(w[0].message.starts_with(expected_start)) << w[0].message;
    }
};

TEST_F(CatalogueOpen, NoDataFolder) {
    auto store = ks::SqliteLocalStore::open_in(std::nullopt);
    ASSERT_FALSE(store.has_value());
    EXPECT_EQ(store.error().display(), "не удалось определить каталог данных kavelon");
}

TEST_F(CatalogueOpen, CreatesFolderAndFreshCatalogueInWalWithForeignKeys) {
    auto store = ks::SqliteLocalStore::open_in(data);
    ASSERT_TRUE(store.has_value()) << store.error().display();
    EXPECT_EQ((*store)->path(), file);
    EXPECT_EQ(query(*store, "PRAGMA user_version"), "9");
    EXPECT_EQ(query(*store, "PRAGMA journal_mode"), "wal");
    // This setting belongs to a connection, not to the file, so it has to be asked on the store's
    // own connection.
    EXPECT_EQ(query(*store, "PRAGMA foreign_keys"), "1");
    EXPECT_TRUE(corrupt_copies(data).empty());
    EXPECT_TRUE(warnings().empty());
}

TEST_F(CatalogueOpen, OpenDefaultUsesDataDirVariable) {
    const char* old = std::getenv("KAVELON_DATA_DIR");
    // Copied into a string because the pointer from getenv may no longer be valid once setenv
    // changes the variable.
    const std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
    ::setenv("KAVELON_DATA_DIR", data.c_str(), 1);
    auto store = ks::SqliteLocalStore::open_default();
    // The environment is shared by the whole process, so it is restored before the first assertion
    // that could leave the test early.
    if (saved)
        ::setenv("KAVELON_DATA_DIR", saved->c_str(), 1);
    else
        ::unsetenv("KAVELON_DATA_DIR");
    ASSERT_TRUE(store.has_value()) << store.error().display();
    EXPECT_EQ((*store)->path(), file);
}

TEST_F(CatalogueOpen, RandomBytesAreQuarantined) {
    fs::create_directories(data);
    // A fixed seed gives the same bytes on each run. The first one is 0xD3, whereas an SQLite file
    // starts with the letter S, hence the "not a database" error.
    std::string junk(8192, '\0');
    std::uint32_t x = 12345;
    for (char& c : junk) c = static_cast<char>((x = x * 1103515245u + 12345u) >> 24);
    write_bytes(file, junk);
    expect_quarantined(junk, "ошибка SQLite: file is not a database");
}

TEST_F(CatalogueOpen, TruncatedFileIsQuarantined) {
    make_filled_catalogue(file);
    std::string bytes = read_bytes(file);
    // Guards the setup: half of the file must still leave out many pages.
    ASSERT_GT(bytes.size(), 200000u);
    // The header survives at the front and still records the full page count, so SQLite reports a
    // malformed image and not a foreign file.
    bytes.resize(bytes.size() / 2);
    write_bytes(file, bytes);
    expect_quarantined(bytes, "ошибка SQLite: database disk image is malformed");
}

TEST_F(CatalogueOpen, DamagedPagesWithIntactHeaderAreQuarantined) {
    make_filled_catalogue(file);
    std::string bytes = read_bytes(file);
    // Keep the first pages (header, schema) and overwrite the middle with garbage.
    for (std::size_t i = bytes.size() / 3; i < bytes.size() / 3 + 40000; ++i)
        bytes[i] = static_cast<char>(0xA5 ^ i);
    write_bytes(file, bytes);
    {
        // The version still reads correctly, so the header gives no hint of the damage and the
        // error expected below has to come from quick_check. The scope closes this connection
        // before the store opens the file.
        RawDb raw(file);
        EXPECT_EQ(raw.value("PRAGMA user_version"), "9");
    }
    expect_quarantined(bytes, "не удалось восстановить повреждённый кэш: кэш повреждён (quick_check): ");
}

TEST_F(CatalogueOpen, NewerSchemaIsRefusedAndLeftUntouched) {
    fs::create_directories(data);
    {
        // The scope closes the connection, so the snapshot of the bytes is taken from a finished
        // file.
        RawDb raw(file);
        raw.exec("CREATE TABLE future (x); INSERT INTO future VALUES (42); PRAGMA user_version = 10;");
    }
    const std::string before = read_bytes(file);
    auto store = ks::SqliteLocalStore::open_in(data);
    ASSERT_FALSE(store.has_value());
    EXPECT_EQ(store.error().display(),
              "не удалось восстановить повреждённый кэш: кэш новее ожидаемой схемы: 10 > 9");
    EXPECT_EQ(read_bytes(file), before);
    // The exact listing rules out a quarantined copy as well as leftover journal files.
    EXPECT_EQ(names_in(data), std::vector<std::string>{"cache.db"});
    EXPECT_TRUE(warnings().empty());
}

TEST_F(CatalogueOpen, BusyCatalogueIsReportedAndNeverMovedAside) {
    fs::create_directories(data);
    RawDb holder(file);
    // Rollback journal mode matters here: an exclusive transaction then shuts out readers too,
    // while in WAL mode they could still get in.
    holder.exec(
        "PRAGMA journal_mode = DELETE; CREATE TABLE app_settings (key TEXT PRIMARY KEY NOT NULL, value TEXT);"
        "INSERT INTO app_settings VALUES ('k', 'v');");
    const std::string before = read_bytes(file);
    holder.exec("BEGIN EXCLUSIVE; INSERT INTO app_settings VALUES ('k2', 'v2');");

    auto store = ks::SqliteLocalStore::open_in(data, kShortBusy);
    ASSERT_FALSE(store.has_value());
    // The low byte is the primary code. An extended code such as 517 (SQLITE_BUSY_SNAPSHOT) would
    // also reduce to 5, SQLITE_BUSY.
    EXPECT_EQ(store.error().sqlite_code() & 0xff, SQLITE_BUSY);
    EXPECT_EQ(store.error().display(), "ошибка SQLite: database is locked");
    EXPECT_TRUE(corrupt_copies(data).empty());
    EXPECT_TRUE(warnings().empty());

    holder.exec("ROLLBACK;");
    EXPECT_EQ(read_bytes(file), before);
    EXPECT_EQ(holder.value("SELECT value FROM app_settings WHERE key = 'k'"), "v");
}

TEST_F(CatalogueOpen, UnopenablePathIsReportedAndNeverMovedAside) {
    fs::create_directories(file / "inside");  // cache.db is a folder
    auto store = ks::SqliteLocalStore::open_in(data, kShortBusy);
    ASSERT_FALSE(store.has_value());
    EXPECT_EQ(store.error().kind(), ks::StorageErrorKind::Sqlite);
    // The error is of the SQLite kind but does not count as damage to the file.
    EXPECT_FALSE(store.error().file_damaged());
    EXPECT_TRUE(fs::is_directory(file / "inside"));
    EXPECT_TRUE(corrupt_copies(data).empty());
}

TEST_F(CatalogueOpen, FailedMigrationStepKeepsFileAtItsVersion) {
    fs::create_directories(data);
    {
        RawDb raw(file);
        // Builds a version 5 catalogue from the real steps, then plants a table that a later step
        // also creates, so the upgrade must fail on it.
        for (const auto& step : sq::MIGRATIONS) {
            if (step.version <= 5) raw.exec(std::string(step.sql));
        }
        raw.exec(
            "CREATE TABLE photo_edits (x); INSERT INTO app_settings VALUES ('keep', 'me'); "
            "PRAGMA user_version = 5;");
    }
    auto store = ks::SqliteLocalStore::open_in(data, kShortBusy);
    ASSERT_FALSE(store.has_value());
    EXPECT_EQ(store.error().display(), "ошибка SQLite: table photo_edits already exists");
    // A separate connection reads what is really on disk after the failed upgrade: old version,
    // old row.
    RawDb raw(file);
    EXPECT_EQ(raw.value("PRAGMA user_version"), "5");
    EXPECT_EQ(raw.value("SELECT value FROM app_settings"), "me");
    EXPECT_TRUE(corrupt_copies(data).empty());
}

TEST_F(CatalogueOpen, FileSchemeNameIsAPlainRelativePath) {
    const fs::path cwd = fs::current_path();
    // The path under test is relative, so the working folder has to change. It is put back before
    // the assertions, as it is shared by the process.
    fs::current_path(dir.path());
    auto store = ks::SqliteLocalStore::open_in(fs::path("file:data?mode=ro"));
    const bool created = fs::exists(dir / "file:data?mode=ro" / "cache.db");
    // Read as a URI, the name would ask for a read-only file. A successful insert, "0" for
    // SQLITE_OK, shows it was taken literally.
    const std::string written =
        store ? std::to_string(exec(*store, "INSERT INTO app_settings VALUES ('a', 'b')")) : "";
    fs::current_path(cwd);
    ASSERT_TRUE(store.has_value()) << store.error().display();
    EXPECT_TRUE(created);
    EXPECT_EQ(written, "0");
}

TEST_F(CatalogueOpen, PathWithNulByteFailsAsSqliteError) {
    // The explicit length 4 keeps the NUL and the letter after it. Cut at the NUL, the path would
    // name a file "a", and the empty folder shows none was made.
    auto store = ks::SqliteLocalStore::open_once(dir.path().string() + std::string("/a\0b", 4));
    ASSERT_FALSE(store.has_value());
    EXPECT_EQ(store.error().kind(), ks::StorageErrorKind::Sqlite);
    EXPECT_TRUE(names_in(dir.path()).empty());
}

TEST_F(CatalogueOpen, FaultUnderTheLockBreaksItForGood) {
    auto store = ks::SqliteLocalStore::open_in(data);
    ASSERT_TRUE(store.has_value());
    try {
        auto locked = (*store)->connection();
        ASSERT_TRUE(locked.has_value());
        // Thrown while the guard is alive, so the guard is destroyed during unwinding.
        throw std::runtime_error("fault");
    } catch (const std::runtime_error&) {
    }
    // Asked twice to show that the first refusal does not clear the broken state.
    for (int i = 0; i < 2; ++i) {
        auto again = (*store)->connection();
        ASSERT_FALSE(again.has_value());
        EXPECT_EQ(again.error().display(),
                  "не удалось восстановить повреждённый кэш: блокировка соединения повреждена");
    }
}

TEST_F(CatalogueOpen, ReattachSwapsConnectionOnlyWhenTheNewFileOpens) {
    auto store = ks::SqliteLocalStore::open_in(data);
    ASSERT_TRUE(store.has_value());
    const fs::path other = dir / "other.db";
    {
        auto second = ks::SqliteLocalStore::open_once(other);
        ASSERT_TRUE(second.has_value());
        ASSERT_EQ(exec(*second, "INSERT INTO app_settings VALUES ('from', 'other')"), SQLITE_OK);
    }
    const fs::path newer = dir / "newer.db";
    {
        RawDb raw(newer);
        raw.exec("PRAGMA user_version = 12;");
    }
    {
        auto locked = (*store)->connection();
        ASSERT_TRUE(locked.has_value());
        // Version 12 is above the supported 9, so this attempt must leave the connection usable
        // for the next one, which succeeds.
        ks::SqliteLocalStore::reattach(*locked, newer);
        ks::SqliteLocalStore::reattach(*locked, other);
    }
    EXPECT_EQ(query(*store, "SELECT value FROM app_settings WHERE key = 'from'"), "other");
    {
        auto locked = (*store)->connection();
        ASSERT_TRUE(locked.has_value());
        ks::SqliteLocalStore::reattach(*locked, newer);
    }
    // The refused file leaves the last good connection in place, not the one the store began with.
    EXPECT_EQ(query(*store, "SELECT value FROM app_settings WHERE key = 'from'"), "other");
}

TEST_F(CatalogueOpen, IntoConnectionHandsOutAWorkingConnection) {
    auto store = ks::SqliteLocalStore::open_once(dir / "x.db");
    ASSERT_TRUE(store.has_value());
    // The test gives up its own pointer to the store here and works only with the connection
    // afterwards.
    auto conn = sq::into_connection(std::move(*store));
    ASSERT_TRUE(conn.has_value());
    ASSERT_TRUE(static_cast<bool>(*conn));
    EXPECT_EQ(
        sqlite3_exec(conn->get(), "INSERT INTO app_settings VALUES ('a', 'b')", nullptr, nullptr, nullptr),
        SQLITE_OK);
}

TEST_F(CatalogueOpen, OneConnectionServesManyThreads) {
    auto store = ks::SqliteLocalStore::open_in(data);
    ASSERT_TRUE(store.has_value());
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 50; ++i) {
                // Keys such as "3-49" differ between threads, so no insert collides and 4 times 50
                // must give 200 rows. A lost insert shows up in that count, as the result is not
                // checked here.
                exec(*store, "INSERT INTO app_settings VALUES ('" + std::to_string(t) + "-" +
                                 std::to_string(i) + "', 'v')");
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(query(*store, "SELECT COUNT(*) FROM app_settings"), "200");
}

}  // namespace
