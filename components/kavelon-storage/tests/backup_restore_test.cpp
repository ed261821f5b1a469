/*
 * Exercises backup and restore of the catalogue against real files in a temporary folder. The
 * fixture writes marked rows, a backup is taken or a candidate file is built by hand, and after
 * the restore the tests compare full dumps, folder listings and a value read through the store.
 * Failures inside a restore are produced by handing restore_with a set of file operations in which
 * chosen calls fail. Many tests end by writing through the store, to show that it is still
 * attached to the file under the live name.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <future>
#include <map>
#include <thread>

#include "catalogue_fixture.hpp"
#include "sqlite/restore.hpp"

namespace kd = kavelon_domain;
namespace ks = kavelon_storage;
namespace sq = kavelon_storage::sqlite;
namespace fs = std::filesystem;
using storage_test::CatalogueTest;
using storage_test::names_in;
using storage_test::RawDb;
using storage_test::read_bytes;
using storage_test::write_bytes;

namespace {

// Every row of every table, sorted, each prefixed by its table's name.
std::vector<std::string> dump(const fs::path& file) {
    // The table prefix keeps equal rows of different tables apart, and the version line makes a
    // changed schema version show up as a difference. Sorting is needed because SELECT without
    // ORDER BY promises no order.
    RawDb raw(file);
    std::vector<std::string> out;
    for (const auto& table : raw.rows("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name")) {
        for (auto& row : raw.rows("SELECT * FROM " + table)) out.push_back(table + ": " + row);
    }
    out.push_back("version: " + raw.value("PRAGMA user_version"));
    std::sort(out.begin(), out.end());
    return out;
}

// An SQLite file shaped like a catalogue of `version` with extra SQL.
void make_foreign(const fs::path& file, int version, const std::string& extra = "") {
    // The two tables are stubs with a single column, so such a file serves for refusals decided
    // before the columns are compared: version, triggers and views.
    RawDb raw(file);
    raw.exec(
        "CREATE TABLE resources (remote_path TEXT PRIMARY KEY); CREATE TABLE photo_metadata (remote_path "
        "TEXT);" +
        extra + fmt::format("PRAGMA user_version = {};", version));
}

// A catalogue file of `version` made by the migration steps `keep` accepts.
template <class Keep>
void make_catalogue(const fs::path& file, int version, Keep keep) {
    // The version stamp is independent of the steps that ran, so a file can claim version 9 while
    // holding just the tables of step 1.
    RawDb raw(file);
    for (const auto& m : sq::MIGRATIONS) {
        if (keep(m)) raw.exec(std::string(m.sql));
    }
    raw.exec(fmt::format("PRAGMA user_version = {};", version));
}

// Adds a way to write recognisable rows, a listing of the set-aside copies of the catalogue, and a
// one-line reading of the live state. The key "key" is shared by the fills, so its value tells
// which state the store is showing.
class BackupRestore : public CatalogueTest {
protected:
    // Ids and values derive from the mark: fill("one") makes tag-one, photo-one and r-one, so two
    // fills add rows side by side, while the setting is overwritten by the later one. It returns
    // void because fatal GoogleTest assertions need that; a failure leaves this function but not
    // the calling test.
    void fill(const std::string& mark) {
        ASSERT_STORED(store->upsert_tag_inner(
            kd::Tag{kd::TagId("tag-" + mark), *kd::TagName::parse("name " + mark), {1, 2, 3}, 0, true}));
        const kd::PhotoId photo("photo-" + mark);
        ASSERT_STORED(store->assign_tags_inner(std::vector<kd::PhotoId>{photo},
                                               std::vector<kd::TagId>{kd::TagId("tag-" + mark)}));
        ASSERT_STORED(store->set_setting("key", mark));
        kd::EditRecipeRecord r;
        r.source_version = mark;
        ASSERT_STORED(store->save_edit_recipe_inner(photo, r));
        ASSERT_STORED(store->remember_fingerprints(
            std::vector<ks::SqliteLocalStore::FingerprintEntry>{{photo, kd::MediaFingerprint{1, 2, mark}}}));
        ASSERT_STORED(
            store->save_delivery_snapshot(ks::DeliveryQueueRecord{"s-" + mark, mark, 1, 2, mark, "[]"}));
        ASSERT_EQ(
            exec(
                "INSERT INTO resources VALUES ('r-" + mark +
                "', 'n', 'p', 'image', NULL, 1, NULL, NULL, NULL, "
                "NULL, 'now'); INSERT INTO photo_metadata (remote_path, source_version, extracted_at) VALUES "
                "('r-" +
                mark + "', 'v', 'now')"),
            SQLITE_OK);
    }
    // A backup holding "backup", then the live catalogue moves on to "live".
    fs::path backup_then_change() {
        // The backup holds one set of rows. The live file ends with both, two tags for instance,
        // and the setting at "live", so a restore has to remove rows as well as change a value.
        fill("backup");
        const fs::path backup = dir / "b.sqlite";
        // EXPECT and not ASSERT, since a fatal assertion cannot be used in a function that returns
        // a value.
        EXPECT_TRUE(store->backup_to(backup).has_value());
        fill("live");
        return backup;
    }
    std::vector<std::string> bak_copies() {
        std::vector<std::string> out;
        for (const auto& n : names_in(dir.path())) {
            // The side files of a copy are left out, so the size of the result is the number of
            // catalogues kept.
            if (n.starts_with("cache.db.bak-") && !n.ends_with("-wal") && !n.ends_with("-shm")) out.push_back(n);
        }
        return out;
    }
    // What a caller reads through the store right now.
    std::string setting() {
        // Errors come back in angle brackets, so they cannot be mistaken for a mark and the
        // message still shows in the test output.
        auto v = store->get_setting("key");
        if (!v) {
            std::string text = "<";
            text += v.error().display();
            text += ">";
            return text;
        }
        return v->value_or("<none>");
    }
};

TEST_F(BackupRestore, BackupCreatesMissingFoldersAndReplacesTheOldCopy) {
    fill("one");
    const fs::path target = dir / "new" / "deeper" / "copy.sqlite";
    ASSERT_STORED(store->backup_to(target));
    // The whole folder is compared, so a leftover temporary or side file would fail the test too.
    EXPECT_EQ(names_in(target.parent_path()), std::vector<std::string>{"copy.sqlite"});
    EXPECT_EQ(dump(target), dump(file));

    // A file of the suffixed name is somebody else's and stays as it is.
    fill("two");
    write_bytes(sq::append_suffix(target, ".part"), "interrupted");
    ASSERT_STORED(store->backup_to(target));
    EXPECT_EQ(names_in(target.parent_path()), (std::vector<std::string>{"copy.sqlite", "copy.sqlite.part"}));
    EXPECT_EQ(dump(target), dump(file));
    EXPECT_EQ(read_bytes(sq::append_suffix(target, ".part")), "interrupted");
}

TEST_F(BackupRestore, BackupUnderTheLongestNameAFolderTakes) {
    fill("long");
    // 248 letters and the 7 of ".sqlite" make 255, the usual limit for one name. Anything appended
    // to it would be too long, so the backup cannot depend on a temporary called after its target
    // plus a suffix.
    const fs::path target = dir / "long" / (std::string(248, 'c') + ".sqlite");  // 255 bytes
    ASSERT_STORED(store->backup_to(target));
    EXPECT_EQ(names_in(target.parent_path()), std::vector<std::string>{target.filename().string()});
    EXPECT_EQ(dump(target), dump(file));
}

TEST_F(BackupRestore, BackupPathIsBoundAsItsBytes) {
    // FF and FE never occur in valid UTF-8, so this name survives only if the path reaches the
    // system as raw bytes.
    const fs::path target = dir / std::string("b\xff\xfe.sqlite");
    ASSERT_STORED(store->backup_to(target));
    EXPECT_TRUE(fs::is_regular_file(target));
    // EF BF BD is U+FFFD, the replacement character a lossy conversion would leave in a file name.
    for (const auto& n : names_in(dir.path())) EXPECT_EQ(n.find("\xEF\xBF\xBD"), std::string::npos) << n;
}

TEST_F(BackupRestore, RoundTripBringsBackEveryTable) {
    fill("before");
    const fs::path backup = dir / "saved.sqlite";
    ASSERT_STORED(store->backup_to(backup));
    const auto at_backup = dump(file);
    // Kept to show that a restore does not write to the file it reads from.
    const std::string backup_bytes = read_bytes(backup);

    // Rows are added and others deleted, so the restore has to undo both kinds of change.
    fill("after");
    ASSERT_STORED(store->delete_tag_inner(kd::TagId("tag-before")));
    ASSERT_STORED(store->forget_fingerprints(std::vector<kd::PhotoId>{kd::PhotoId("photo-before")}));
    ASSERT_EQ(exec("DELETE FROM resources WHERE remote_path = 'r-before'"), SQLITE_OK);
    const auto changed = dump(file);
    ASSERT_NE(changed, at_backup);

    ASSERT_STORED(store->restore_from(backup));
    EXPECT_EQ(setting(), "before");
    EXPECT_EQ(dump(file), at_backup);
    EXPECT_EQ(read_bytes(backup), backup_bytes);
    const auto baks = bak_copies();
    ASSERT_EQ(baks.size(), 1u);
    // The set-aside copy is the catalogue as it was just before the restore, not the backup.
    EXPECT_EQ(dump(dir / baks[0]), changed);
    EXPECT_FALSE(fs::exists(sq::append_suffix(file, ".part")));
    // The restored catalogue is the live one for writes as well.
    ASSERT_STORED(store->set_setting("key", "written"));
    // Read through a separate connection by name. If the store were still holding the file that
    // was moved aside, the value would be missing here.
    EXPECT_EQ(RawDb(file).value("SELECT value FROM app_settings WHERE key = 'key'"), "written");
}

// One file that must be refused. make builds it and returns the path to restore from; display and
// english are the endings of the message after the common opening, in Russian and in English.
struct Refusal {
    const char* name;
    std::function<fs::path(const fs::path& dir, const fs::path& live)> make;
    const char* display;
    const char* english;  // SQLite's own messages read alike in both
};

TEST_F(BackupRestore, EveryRefusalLeavesTheCatalogueUntouched) {
    const std::string invalid = "файл не является корректной резервной копией: ";
    const Refusal cases[] = {
        {"live file", [](const fs::path&, const fs::path& live) { return live; },
         "нельзя восстановить базу из неё самой", "a database cannot be restored from itself"},
        {"symlink to live",
         [](const fs::path& d, const fs::path& live) {
             // The link has another path but leads to the same file, so comparing path texts would
             // not notice that source and target are one.
             fs::create_symlink(live, d / "link.sqlite");
             return d / "link.sqlite";
         },
         "нельзя восстановить базу из неё самой", "a database cannot be restored from itself"},
        {"through a linked folder",
         [](const fs::path& d, const fs::path&) {
             fs::create_directory_symlink(d, d / "via");
             // Reaches the live file through a linked folder and a "." part, so the last component
             // is an ordinary name and no link itself.
             return d / "via" / "." / "cache.db";
         },
         "нельзя восстановить базу из неё самой", "a database cannot be restored from itself"},
        {"text file",
         [](const fs::path& d, const fs::path&) {
             // Long enough to be read as a database header, with content that is none.
             write_bytes(d / "notes.txt", std::string(2048, 'x'));
             return d / "notes.txt";
         },
         "file is not a database", "file is not a database"},
        {"missing", [](const fs::path& d, const fs::path&) { return d / "nowhere.sqlite"; },
         "unable to open database file", "unable to open database file"},
        {"version 10",
         [](const fs::path& d, const fs::path&) {
             make_foreign(d / "v10.sqlite", 10);
             return d / "v10.sqlite";
         },
         "неподдерживаемая версия схемы: 10", "unsupported schema version: 10"},
        {"version 0",
         [](const fs::path& d, const fs::path&) {
             make_foreign(d / "v0.sqlite", 0);
             return d / "v0.sqlite";
         },
         "неподдерживаемая версия схемы: 0", "unsupported schema version: 0"},
        {"no photo_metadata",
         [](const fs::path& d, const fs::path&) {
             RawDb raw(d / "half.sqlite");
             // The right version number alone is not enough. resources has the wrong columns as
             // well, but the missing table is what gets reported.
             raw.exec("CREATE TABLE resources (x); PRAGMA user_version = 9;");
             return d / "half.sqlite";
         },
         "в базе нет таблицы photo_metadata", "the database has no table photo_metadata"},
        {"folder",
         [](const fs::path& d, const fs::path&) {
             fs::create_directory(d / "folder.sqlite");
             return d / "folder.sqlite";
         },
         "unable to open database file", "unable to open database file"},
        {"character device", [](const fs::path&, const fs::path&) { return fs::path("/dev/null"); },
         "unable to open database file", "unable to open database file"},
        {"version 9 with only the first two tables",
         [](const fs::path& d, const fs::path&) {
             // Only step 1 runs, yet the file is stamped 9, so the tables must be compared with
             // what the stamp promises.
             make_catalogue(d / "two.sqlite", 9, [](sq::Migration m) { return m.version == 1; });
             return d / "two.sqlite";
         },
         "в базе нет таблицы tags", "the database has no table tags"},
        {"version 9 whose tags lack later columns",
         [](const fs::path& d, const fs::path&) {
             // Leaving out steps 5 and 7 gives a tags table that exists but is short of columns,
             // which a check by table name would let through.
             make_catalogue(d / "old-tags.sqlite", 9,
                            [](sq::Migration m) { return m.version != 5 && m.version != 7; });
             return d / "old-tags.sqlite";
         },
         "таблица tags не соответствует схеме версии 9", "table tags does not match schema version 9"},
        {"version 4 without its settings table",
         [](const fs::path& d, const fs::path&) {
             // Steps 1 to 3 stamped as 4: what is required depends on the claimed version and not
             // just on the newest one.
             make_catalogue(d / "v4.sqlite", 4, [](sq::Migration m) { return m.version <= 3; });
             return d / "v4.sqlite";
         },
         "в базе нет таблицы app_settings", "the database has no table app_settings"},
        {"version 2 with the later form of photo_tags",
         [](const fs::path& d, const fs::path&) {
             // The opposite mismatch: step 3 has run but the stamp says 2, so photo_tags is newer
             // than its version allows.
             make_catalogue(d / "v2.sqlite", 2, [](sq::Migration m) { return m.version <= 3; });
             return d / "v2.sqlite";
         },
         "таблица photo_tags не соответствует схеме версии 2", "table photo_tags does not match schema version 2"},
        {"trigger",
         [](const fs::path& d, const fs::path&) {
             // This file lacks tables of version 9 too. The expected message shows that triggers
             // are looked for before the tables are checked.
             make_foreign(d / "trig.sqlite", 9,
                          "CREATE TABLE app_settings (key TEXT PRIMARY KEY, value TEXT);"
                          "CREATE TRIGGER t AFTER INSERT ON app_settings BEGIN DELETE FROM resources; END;");
             return d / "trig.sqlite";
         },
         "в базе есть триггеры или представления", "the database has triggers or views"},
        {"view",
         [](const fs::path& d, const fs::path&) {
             make_foreign(d / "view.sqlite", 9, "CREATE VIEW v AS SELECT * FROM resources;");
             return d / "view.sqlite";
         },
         "в базе есть триггеры или представления", "the database has triggers or views"},
    };
    fill("live");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The candidate is built before the listing and the dump are taken, so the files it adds
        // are not counted as changes made by the restore.
        const fs::path backup = c.make(dir.path(), file);
        const auto names = names_in(dir.path());
        const auto before = dump(file);
        auto restored = store->restore_from(backup);
        ASSERT_FALSE(restored.has_value());
        EXPECT_EQ(restored.error().kind(), ks::StorageErrorKind::InvalidBackup);
        EXPECT_EQ(restored.error().display(), invalid + c.display);
        // The same error is rendered again in English, which checks the translated wording
        // separately from what display() shows.
        EXPECT_EQ(restored.error().message().str_in(i18n::Lang::En),
                  std::string("the file is not a valid backup: ") + c.english);
        EXPECT_EQ(names_in(dir.path()), names);
        EXPECT_EQ(dump(file), before);
        EXPECT_EQ(setting(), "live");
    }
    EXPECT_TRUE(bak_copies().empty());
}

// Opening a FIFO for reading normally blocks until somebody opens it for writing, so a restore
// that simply opened the path could hang. It runs on another thread with a limit of 20 seconds,
// and a hang becomes a test failure.
TEST_F(BackupRestore, FifoIsRefusedWithoutWaitingForAWriter) {
    fill("live");
    const fs::path fifo = dir / "pipe.sqlite";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const auto names = names_in(dir.path());
    auto restoring = std::async(std::launch::async, [&] { return store->restore_from(fifo); });
    if (restoring.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        ADD_FAILURE() << "the restore waits for a writer on the FIFO";
        // If the restore is stuck, opening the write end releases it. Without this the wait below
        // would never return, and neither would the destructor of the future, which waits for the
        // task.
        const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        ::close(writer);
        restoring.wait();
        return;
    }
    auto restored = restoring.get();
    ASSERT_FALSE(restored.has_value());
    EXPECT_EQ(restored.error().display(),
              "файл не является корректной резервной копией: unable to open database file");
    EXPECT_EQ(names_in(dir.path()), names);
    EXPECT_EQ(setting(), "live");
}

TEST_F(BackupRestore, CommitsStillInTheBackupsLogAreRestored) {
    const fs::path saved = backup_then_change();
    // The backup file with its -wal, copied while a writer kept its last
    // commits in the log, as a data folder of another machine would be.
    const fs::path backup = dir / "with-log.sqlite";
    {
        RawDb writer(saved);
        // With automatic checkpoints off, the two commits stay in the -wal file and are not moved
        // into the database file.
        writer.exec("PRAGMA journal_mode = WAL; PRAGMA wal_autocheckpoint = 0;");
        writer.exec("UPDATE app_settings SET value = 'in the log' WHERE key = 'key'");
        writer.exec("DELETE FROM tags WHERE id = 'tag-backup'");
        ASSERT_GT(fs::file_size(sq::append_suffix(saved, "-wal")), 0u);
        // Both files are copied while the writer is open: when the last connection closes, SQLite
        // normally checkpoints the log and deletes it.
        fs::copy_file(saved, backup);
        fs::copy_file(sq::append_suffix(saved, "-wal"), sq::append_suffix(backup, "-wal"));
    }
    ASSERT_STORED(store->restore_from(backup));
    EXPECT_EQ(setting(), "in the log");
    auto snap = store->tag_snapshot_inner();
    ASSERT_STORED(snap);
    // tag-backup was the single tag in the backup and its deletion exists only in the log, so an
    // empty list proves that the log was read.
    EXPECT_TRUE(snap->tags.empty());
    EXPECT_TRUE(fs::exists(sq::append_suffix(backup, "-wal")));
}

TEST_F(BackupRestore, TheTemporaryOfACrashedRestoreCanBeChosenAndIsKept) {
    const fs::path backup = backup_then_change();
    const fs::path part = sq::append_suffix(file, ".part");
    // The name <catalogue>.part is the one other tests expect to be gone after a restore, yet here
    // it is the chosen source and must come through byte for byte.
    fs::copy_file(backup, part);
    const std::string bytes = read_bytes(part);
    ASSERT_STORED(store->restore_from(part));
    EXPECT_EQ(setting(), "backup");
    EXPECT_EQ(read_bytes(part), bytes);
    ASSERT_EQ(bak_copies().size(), 1u);
    // A failed restore from it keeps it as well.
    RawDb(part).exec("PRAGMA user_version = 10;");
    const std::string changed = read_bytes(part);
    EXPECT_FALSE(store->restore_from(part).has_value());
    EXPECT_EQ(read_bytes(part), changed);
}

TEST_F(BackupRestore, BackupOfAnOlderVersionIsCheckedAgainstThatVersion) {
    const fs::path backup = dir / "v2.sqlite";
    // Steps and stamp agree on version 2, so the file is accepted although its tables would not
    // fit version 9.
    make_catalogue(backup, 2, [](sq::Migration m) { return m.version <= 2; });
    RawDb(backup).exec(
        "INSERT INTO tags VALUES ('tag-3', 'x', 'x', 0, 0, 0, ''); INSERT INTO resources VALUES ('r', 'n', 'p', "
        "'image', NULL, 1, NULL, NULL, NULL, NULL, 'now'); INSERT INTO photo_tags VALUES ('r', 'tag-3', '');");
    ASSERT_STORED(store->restore_from(backup));
    auto snap = store->tag_snapshot_inner();
    ASSERT_STORED(snap);
    ASSERT_EQ(snap->tags.size(), 1u);
    // The tag survives the way from version 2 to 9; the assignment made in the old form does not.
    EXPECT_TRUE(snap->assignments.empty());
    EXPECT_EQ(RawDb(file).value("PRAGMA user_version"), "9");
}

TEST_F(BackupRestore, OtherThreadsNeverSeeAHalfRestoredCatalogue) {
    const fs::path backup = backup_then_change();
    std::atomic<bool> stop{false};
    std::vector<std::string> seen;
    // Reads without pause while the main thread switches catalogues. A failed read or a missing
    // key would be recorded as text in angle brackets and fail the check at the end.
    std::thread reader([&] {
        while (!stop) seen.push_back(setting());
    });
    for (int i = 0; i < 5; ++i) {
        ASSERT_STORED(store->restore_from(backup));
        // Puts the value back to "live", so the next round has a visible change to make as well.
        ASSERT_STORED(store->set_setting("key", "live"));
    }
    stop = true;
    // seen is not guarded by a lock; it may be read here because the thread that fills it has
    // ended.
    reader.join();
    for (const auto& v : seen) EXPECT_TRUE(v == "live" || v == "backup") << v;
}

TEST_F(BackupRestore, OlderBackupIsMigratedOnRestore) {
    const fs::path backup = dir / "v4.sqlite";
    {
        RawDb raw(backup);
        for (const auto& m : sq::MIGRATIONS) {
            // Stopping at the first later step relies on MIGRATIONS being in ascending order of
            // version.
            if (m.version > 4) break;
            raw.exec(std::string(m.sql));
        }
        raw.exec(
            "INSERT INTO tags (id, name, name_normalized, color_r, color_g, color_b, created_at) VALUES "
            "('tag-9', 'b', 'b', 0, 0, 0, ''), ('x', 'a', 'a', 0, 0, 0, ''); PRAGMA user_version = 4;");
    }
    ASSERT_STORED(store->restore_from(backup));
    EXPECT_EQ(RawDb(file).value("PRAGMA user_version"), "9");
    auto snap = store->tag_snapshot_inner();
    ASSERT_STORED(snap);
    ASSERT_EQ(snap->tags.size(), 2u);
    // Neither row was given a position, so the names decide: 'a' comes before 'b' although it was
    // inserted second. The highest number 9 comes from tag-9, as the id 'x' has none.
    EXPECT_EQ(snap->tags[0].name.text(), "a");
    EXPECT_EQ(snap->highest_tag_number, 9u);
}

TEST_F(BackupRestore, FourRestoresKeepTheThreeNewestBakCopies) {
    const fs::path backup = dir / "b.sqlite";
    fill("x");
    ASSERT_STORED(store->backup_to(backup));
    // Each restore sets one copy aside with the next number. The fourth makes 0004 and drops 0001,
    // which leaves 0002 to 0004.
    for (int i = 0; i < 4; ++i) ASSERT_STORED(store->restore_from(backup));
    const auto baks = bak_copies();
    ASSERT_EQ(baks.size(), 3u);
    EXPECT_TRUE(baks[0].ends_with("-0002"));
    EXPECT_TRUE(baks[1].ends_with("-0003"));
    EXPECT_TRUE(baks[2].ends_with("-0004"));
}

TEST_F(BackupRestore, RestoreFromTheOldestBakCopyNeverDeletesIt) {
    const fs::path backup = dir / "b.sqlite";
    fill("x");
    ASSERT_STORED(store->backup_to(backup));
    // The value is set before each restore, so copy 0001 holds "one", 0002 "two" and 0003 "three".
    for (const char* mark : {"one", "two", "three"}) {
        ASSERT_STORED(store->set_setting("key", mark));
        ASSERT_STORED(store->restore_from(backup));
    }
    const auto baks = bak_copies();
    ASSERT_EQ(baks.size(), 3u);
    ASSERT_TRUE(baks[0].ends_with("-0001"));
    // The catalogue as it was before the first restore. A fourth copy is
    // made while it is restored; the chosen file is not counted and stays.
    const std::string chosen = read_bytes(dir / baks[0]);
    ASSERT_STORED(store->restore_from(dir / baks[0]));
    EXPECT_EQ(setting(), "one");
    auto after = bak_copies();
    ASSERT_EQ(after.size(), 4u);
    EXPECT_TRUE(after[0].ends_with("-0001"));
    EXPECT_TRUE(after[3].ends_with("-0004"));
    EXPECT_EQ(read_bytes(dir / baks[0]), chosen);
    // Once another file is restored it counts again.
    ASSERT_STORED(store->restore_from(backup));
    // This restore adds 0005. With 0001 counted again there are five copies, and keeping three
    // removes 0001 and 0002, so the list starts at 0003.
    after = bak_copies();
    ASSERT_EQ(after.size(), 3u);
    EXPECT_TRUE(after[0].ends_with("-0003"));
}

TEST_F(BackupRestore, BackupOverTheLiveFileIsRefused) {
    fill("live");
    fs::create_symlink(file, dir / "link.sqlite");
    // The live file under its own name, through a link, and its log. Writing a backup over the log
    // would harm the catalogue just as much as writing over the file.
    for (const fs::path& target : {file, dir / "link.sqlite", sq::append_suffix(file, "-wal")}) {
        SCOPED_TRACE(target.filename().string());
        const auto names = names_in(dir.path());
        auto done = store->backup_to(target);
        ASSERT_FALSE(done.has_value());
        EXPECT_EQ(done.error().display(),
                  "файл не является корректной резервной копией: нельзя записать резервную копию поверх самой "
                  "базы");
        EXPECT_EQ(names_in(dir.path()), names);
    }
    // Writes still reach the catalogue file under its name.
    ASSERT_STORED(store->set_setting("key", "after"));
    // The store is closed first, so the value is read from the file with none of its connections
    // open.
    store.reset();
    EXPECT_EQ(RawDb(file).value("SELECT value FROM app_settings WHERE key = 'key'"), "after");
}

// Stands between a restore and the real file operations, counting calls by name and failing the
// chosen ones. Calls not chosen do the real work, so the files on disk are truly in the state the
// restore has to recover from.
class FailingOps {
public:
    // The n-th call (0-based) of the named operation ("rename", "link" or
    // "copy") fails; all others pass. Without links every link fails as on
    // a file system that has none.
    FailingOps(std::string op, std::vector<int> failing, bool links = true)
        : op_(std::move(op)), failing_(std::move(failing)), links_(links) {}
    sq::RestoreFileOps ops() {
        auto real = sq::RestoreFileOps::system();
        // The wrappers keep a pointer to this object for the counters, so it has to outlive the
        // operations it hands out.
        auto wrap = [this](std::string name, sq::RestoreFileOps::PathOp fn) {
            return [this, name, fn](const fs::path& a, const fs::path& b) {
                if (fails(name)) return std::make_error_code(std::errc::read_only_file_system);
                // Missing link support has its own error code, distinct from an injected failure:
                // the restore is expected to go on with renames after this one, and to give up
                // after the other.
                if (name == "link" && !links_) return std::make_error_code(std::errc::operation_not_permitted);
                return fn(a, b);
            };
        };
        auto copy = [this, real](sqlite3* source, const fs::path& to) -> ks::StorageResult<void> {
            if (fails("copy"))
                return std::unexpected(ks::StorageError::io(std::make_error_code(std::errc::read_only_file_system)));
            return real.copy(source, to);
        };
        return {wrap("rename", real.rename), wrap("link", real.link), copy};
    }
    int calls(const std::string& name) { return calls_[name]; }

private:
    bool fails(const std::string& name) {
        // Counted before the decision and for every operation, so calls() also reports those that
        // were never meant to fail. Numbering is separate for each name: rename 0 is the first
        // rename, whatever ran before it.
        const int n = calls_[name]++;
        return name == op_ && std::find(failing_.begin(), failing_.end(), n) != failing_.end();
    }

    std::string op_;
    std::vector<int> failing_;
    bool links_;
    std::map<std::string, int> calls_;
};

// One place for a restore to break: the operation, its failing call numbers counted from 0, and
// whether hard links work, which decides how the live file is set aside.
struct FailingStep {
    const char* name;
    const char* op;
    std::vector<int> failing;
    bool links;
};

TEST_F(BackupRestore, FailedCopyIntoPlacePutsThePreviousCatalogueBack) {
    const fs::path backup = backup_then_change();
    const auto before = dump(file);
    const FailingStep steps[] = {
        {"copy", "copy", {0}, true},
        {"setting the live file aside", "link", {0}, true},
        {"renaming the copy over the live file", "rename", {0}, true},
        // Without links the live file is renamed aside first, then the copy.
        {"renaming the live file aside", "rename", {0}, false},
        {"renaming the copy into place", "rename", {1}, false},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        FailingOps failing(step.op, step.failing, step.links);
        auto restored = sq::restore_with(*store, backup, failing.ops());
        ASSERT_FALSE(restored.has_value());
        EXPECT_EQ(restored.error().kind(), ks::StorageErrorKind::Io);
        // One copy was made, so the restore got at least that far and did not start over after the
        // failure.
        EXPECT_EQ(failing.calls("copy"), 1);
        EXPECT_EQ(dump(file), before);
        EXPECT_FALSE(fs::exists(sq::append_suffix(file, ".part")));
        EXPECT_TRUE(bak_copies().empty());
        EXPECT_EQ(setting(), "live");
        // Shows that the store can still write. The value is the one already there, so the dump
        // taken before the loop stays right for the next step.
        ASSERT_STORED(store->set_setting("key", "live"));
    }
}

TEST_F(BackupRestore, CopyOnAFullDiskReportsTheRealCause) {
    // /dev/full is a Linux device that fails writes with ENOSPC; other systems may not have it.
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
    const fs::path backup = backup_then_change();
    const auto before = dump(file);
    // The copy is written where every write fails for want of space.
    fs::create_symlink("/dev/full", dir / "full-disk");
    auto ops = sq::RestoreFileOps::system();
    // The destination is ignored and the copy goes through the link to the full device. The rest
    // of the restore uses the real operations.
    ops.copy = [&](sqlite3* source, const fs::path&) { return sq::copy_database(source, dir / "full-disk"); };
    auto restored = sq::restore_with(*store, backup, ops);
    ASSERT_FALSE(restored.has_value());
    // The system's own reason has to come through, not a general SQLite write error.
    EXPECT_EQ(restored.error().display(), "ошибка файловой системы: No space left on device");
    EXPECT_EQ(dump(file), before);
    EXPECT_FALSE(fs::exists(sq::append_suffix(file, ".part")));
    EXPECT_TRUE(bak_copies().empty());
    EXPECT_EQ(setting(), "live");
}

TEST_F(BackupRestore, SetAsideFailingPartWayMovesTheFilesBack) {
    const fs::path backup = backup_then_change();
    // Another reader keeps the log files in place when the store lets go.
    RawDb other(file);
    // SQLite opens the file at first use, so this read is what makes the second connection a real
    // reader. With it open, the store's connection is not the last one to close, and the log files
    // remain to be moved.
    ASSERT_EQ(other.value("SELECT value FROM app_settings WHERE key = 'key'"), "live");
    ASSERT_TRUE(fs::exists(sq::append_suffix(file, "-wal")));
    const auto names = names_in(dir.path());

    FailingOps failing("rename", {1});  // the "-shm", after the "-wal" moved
    auto restored = sq::restore_with(*store, backup, failing.ops());
    ASSERT_FALSE(restored.has_value());
    EXPECT_EQ(restored.error().kind(), ks::StorageErrorKind::Io);
    // The "-wal" had already moved when the "-shm" failed, so an equal listing means that it was
    // moved back.
    EXPECT_EQ(names_in(dir.path()), names);
    EXPECT_EQ(setting(), "live");
    ASSERT_STORED(store->set_setting("key", "still live"));
    // The other connection still has the original files open. It sees the new value only if the
    // store writes to those same files and not to replacements.
    EXPECT_EQ(other.value("SELECT value FROM app_settings WHERE key = 'key'"), "still live");
}

TEST_F(BackupRestore, NeverAttachesToAnEmptyCatalogueWhenTheLiveFileIsGone) {
    const fs::path backup = backup_then_change();
    RawDb other(file);
    // Two fills made two tags. The read also makes this connection open the file, which keeps the
    // log files in place as in the test above.
    ASSERT_EQ(other.value("SELECT COUNT(*) FROM tags"), "2");
    // Without links: the side files and the live file move aside (renames
    // 0 to 2); the copy fails to move into place, and so does the live file
    // moving back.
    FailingOps failing("rename", {3, 4}, false);
    ASSERT_FALSE(sq::restore_with(*store, backup, failing.ops()).has_value());
    EXPECT_FALSE(fs::exists(file));
    // SQLite creates a missing file by default when it opens a path. That would hide the loss
    // behind an empty catalogue, so the write has to fail and the file must still be absent
    // afterwards.
    EXPECT_FALSE(store->set_setting("key", "lost").has_value());
    EXPECT_FALSE(fs::exists(file));
}

TEST_F(BackupRestore, BackupThatFailsToMigrateIsRolledBack) {
    fill("live");
    const fs::path backup = dir / "v5.sqlite";
    {
        RawDb raw(backup);
        for (const auto& m : sq::MIGRATIONS) {
            if (m.version > 5) break;
            raw.exec(std::string(m.sql));
        }
        // Steps up to 5 make no photo_edits table, or this statement would fail. Its presence
        // breaks a later step, so the backup passes the checks and fails while migrating, which is
        // why the kind is Sqlite and not InvalidBackup.
        raw.exec("CREATE TABLE photo_edits (x); PRAGMA user_version = 5;");
    }
    const auto before = dump(file);
    auto restored = store->restore_from(backup);
    ASSERT_FALSE(restored.has_value());
    EXPECT_EQ(restored.error().kind(), ks::StorageErrorKind::Sqlite);
    EXPECT_EQ(dump(file), before);
    EXPECT_EQ(setting(), "live");
    // The copy set aside was put back as the live file, so none is left over.
    EXPECT_TRUE(bak_copies().empty());
}

TEST_F(BackupRestore, ConnectionsDistrustSchemaSqlAndRefuseSchemaWrites) {
    auto locked = store->connection();
    ASSERT_TRUE(locked.has_value());
    // Starts at a value that neither expectation accepts, so an output SQLite did not fill in
    // cannot pass.
    int trusted = -1;
    int defensive = -1;
    // A value of -1 asks for the current setting without changing it.
    ASSERT_EQ(sqlite3_db_config(locked->get(), SQLITE_DBCONFIG_TRUSTED_SCHEMA, -1, &trusted), SQLITE_OK);
    ASSERT_EQ(sqlite3_db_config(locked->get(), SQLITE_DBCONFIG_DEFENSIVE, -1, &defensive), SQLITE_OK);
    EXPECT_EQ(trusted, 0);
    EXPECT_EQ(defensive, 1);
    sqlite3_exec(locked->get(), "PRAGMA writable_schema = ON", nullptr, nullptr, nullptr);
    EXPECT_NE(sqlite3_exec(locked->get(), "UPDATE sqlite_master SET sql = 'x' WHERE name = 'tags'", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);
}

}  // namespace
