/*
 * Drives the preview cache, which keeps image bytes in files under a folder tree and one row per
 * file in an SQLite index. Many tests change the files or the index behind the cache's back, then
 * check what the next open, load, remove or cleanup makes of it. Two rules recur: a row goes when
 * its file is found missing, and a damaged index is moved aside while a locked or newer one is
 * left alone. The clock comes in from outside, so stored times can be checked exactly.
 */
#include <unistd.h>

#include <thread>

#include "kavelon_domain/photo_key.hpp"
#include "preview_fixture.hpp"

namespace ks = kavelon_storage;
namespace fs = std::filesystem;
using storage_test::names_in;
using storage_test::RawDb;
using storage_test::read_bytes;
using storage_test::write_bytes;
using Rows = std::vector<std::string>;

namespace {

using PreviewStore = storage_test::PreviewStoreTest;

// The 16 hex digits of the key split into seven folders and a name of nine digits, and the suffix
// is the variant plus 1. 0x0123456789abcdef with variant 0 gives the folders 0/1/2/3/4/5/6, then
// 789abcdef and _s1.
TEST(ShardRelative, SevenOneDigitFoldersThenNineDigitsAndSuffix) {
    EXPECT_EQ(ks::shard_relative(0, 0), "0/0/0/0/0/0/0/000000000_s1");
    EXPECT_EQ(ks::shard_relative(0x0123456789abcdefULL, 0), "0/1/2/3/4/5/6/789abcdef_s1");
    EXPECT_EQ(ks::shard_relative(~0ULL, 1), "f/f/f/f/f/f/f/fffffffff_s2");
    EXPECT_EQ(ks::shard_relative(0xfedcba9876543210ULL, 3), "f/e/d/c/b/a/9/876543210_s4");
    EXPECT_EQ(ks::shard_relative(0xabcULL, 2), "0/0/0/0/0/0/0/000000abc_s3");
}

TEST_F(PreviewStore, StoreAndLoadRoundTripWithFullWidthKeysAndHashes) {
    auto cache = open_store();
    const std::uint64_t key = 0xfedcba9876543210ULL;
    // The length is given because the bytes start with a zero, which would end a plain literal at
    // once.
    const auto stored = preview(std::string("\x00\xff\x10jpeg", 7), 4000, 3000, 0x8000000000000001ULL);
    ASSERT_TRUE(cache.store(key, 3, stored).has_value());
    ASSERT_TRUE(cache.store(~0ULL, 1, preview("max")).has_value());

    auto loaded = cache.load(key, 3);
    ASSERT_TRUE(loaded.has_value() && loaded->has_value());
    EXPECT_EQ(**loaded, stored);
    auto max = cache.load(~0ULL, 1);
    ASSERT_TRUE(max.has_value() && max->has_value());
    EXPECT_EQ((*max)->bytes, preview("max").bytes);

    EXPECT_EQ(read_bytes(files / "f/e/d/c/b/a/9/876543210_s4"), std::string("\x00\xff\x10jpeg", 7));
    RawDb raw(index);
    // SQLite integers are signed, so keys and hashes keep their bits but change their look: ~0 is
    // stored as -1, and hash 0x8000000000000001 as -9223372036854775807. The rows sort by those
    // signed values. 320, 240 and 4660 come from the defaults of preview().
    EXPECT_EQ(
        raw.rows("SELECT content_hash, relative_path, width, height, perceptual_hash, bytes FROM previews "
                 "ORDER BY content_hash"),
        (Rows{"-81985529216486896|f/e/d/c/b/a/9/876543210_s4|4000|3000|-9223372036854775807|7",
              "-1|f/f/f/f/f/f/f/fffffffff_s2|320|240|4660|3"}));
    EXPECT_EQ(raw.value("PRAGMA user_version"), "2");
    EXPECT_EQ(raw.value("PRAGMA journal_mode"), "wal");
}

TEST_F(PreviewStore, SizeVariantsAreIndependentEntries) {
    auto cache = open_store();
    for (unsigned v = 0; v < 4; ++v)
        ASSERT_TRUE(cache.store(7, v, preview("v" + std::to_string(v))).has_value());
    EXPECT_EQ(names_in(file_of(7, 0).parent_path()),
              (Rows{"000000007_s1", "000000007_s2", "000000007_s3", "000000007_s4"}));
    ASSERT_TRUE(cache.remove(7, 2).has_value());
    for (unsigned v = 0; v < 4; ++v) {
        auto loaded = cache.load(7, v);
        ASSERT_TRUE(loaded.has_value());
        EXPECT_EQ(loaded->has_value(), v != 2) << v;
    }
    EXPECT_FALSE(fs::exists(file_of(7, 2)));
}

TEST_F(PreviewStore, SecondStoreReplacesAllButCreationTime) {
    auto cache = open_store();
    now->store(1000);
    ASSERT_TRUE(cache.store(5, 0, preview("first", 10, 20, 1)).has_value());
    now->store(2000);
    ASSERT_TRUE(cache.store(5, 0, preview("second!", 30, 40, 2)).has_value());
    RawDb raw(index);
    // The row is updated in place: created_at stays at 1000 from the first store, the rest is from
    // the second, with 7 for the length of second!.
    EXPECT_EQ(
        raw.value("SELECT width, height, perceptual_hash, bytes, created_at, last_used_at FROM previews"),
        "30|40|2|7|1000|2000");
    now->store(3500);
    auto loaded = cache.load(5, 0);
    ASSERT_TRUE(loaded.has_value() && loaded->has_value());
    EXPECT_EQ((*loaded)->bytes, preview("second!").bytes);
    // load writes too: it moves last_used_at to the time of the read.
    EXPECT_EQ(raw.value("SELECT created_at, last_used_at FROM previews"), "1000|3500");
}

TEST_F(PreviewStore, MissingFileTurnsRowIntoMissUnreadableFileKeepsIt) {
    auto cache = open_store();
    ASSERT_TRUE(cache.load(1, 0).value() == std::nullopt);
    ASSERT_TRUE(cache.store(1, 0, preview("a")).has_value());
    ASSERT_TRUE(cache.store(2, 0, preview("b")).has_value());
    fs::remove(file_of(1, 0));
    // A folder where the file should be: reading fails for another reason than absence.
    fs::remove(file_of(2, 0));
    fs::create_directories(file_of(2, 0));

    auto gone = cache.load(1, 0);
    ASSERT_TRUE(gone.has_value());
    EXPECT_FALSE(gone->has_value());
    auto unreadable = cache.load(2, 0);
    ASSERT_FALSE(unreadable.has_value());
    EXPECT_EQ(unreadable.error().kind(), ks::StorageErrorKind::Io);
    RawDb raw(index);
    // Absence is final, so the load of 1 also deleted its row. The read error of 2 may pass, so
    // its row is kept and the caller gets the error.
    EXPECT_EQ(raw.rows("SELECT content_hash FROM previews"), Rows{"2"});
}

TEST_F(PreviewStore, RemoveOfAbsentEntryTouchesNothing) {
    auto cache = open_store();
    fs::create_directories(file_of(9, 0).parent_path());
    write_bytes(file_of(9, 0), "no row");
    ASSERT_TRUE(cache.remove(9, 0).has_value());
    EXPECT_TRUE(fs::exists(file_of(9, 0)));

    ASSERT_TRUE(cache.store(10, 0, preview("x")).has_value());
    fs::remove(file_of(10, 0));
    // The reverse case: the missing file does not stop the removal of the row.
    ASSERT_TRUE(cache.remove(10, 0).has_value());
    RawDb raw(index);
    EXPECT_EQ(raw.value("SELECT COUNT(*) FROM previews"), "0");
}

TEST_F(PreviewStore, FailedRenameLeavesHiddenPartFile) {
    auto cache = open_store();
    // A folder that is not empty cannot be replaced by a rename, so the new file is written but
    // never reaches its place.
    fs::create_directories(file_of(3, 0) / "blocker");
    auto stored = cache.store(3, 0, preview("x"));
    ASSERT_FALSE(stored.has_value());
    EXPECT_EQ(stored.error().kind(), ks::StorageErrorKind::Io);
    // The part file carries the process id, so two processes writing the same preview do not share
    // one.
    const std::string prefix = ".000000003_s1." + std::to_string(::getpid()) + ".";
    bool found = false;
    for (const auto& name : names_in(file_of(3, 0).parent_path())) {
        found |= name.starts_with(prefix) && name.ends_with(".part");
    }
    EXPECT_TRUE(found);
    RawDb raw(index);
    EXPECT_EQ(raw.value("SELECT COUNT(*) FROM previews"), "0");
}

TEST_F(PreviewStore, NewIndexLogsVersionRecordFromZero) {
    storage_test::LogCapture log;
    auto cache = open_store();
    const auto records = log.records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].level, kavelon_log::Level::Info);
    EXPECT_EQ(records[0].target, "kavelon_storage");
    // A new database reports version 0, which is handled like an outdated index and so logs the
    // same message.
    EXPECT_EQ(records[0].message, "кэш превью другой версии очищен, кадры будут пересчитаны from=0 to=2");
}

TEST_F(PreviewStore, OtherFormatVersionIsEmptiedButFilesStay) {
    {
        auto cache = open_store();
        ASSERT_TRUE(cache.store(1, 0, preview("old")).has_value());
    }
    {
        RawDb raw(index);
        // The cache is closed by now; only the number changes, so the loss of the row below is due
        // to the version alone.
        raw.exec("PRAGMA user_version = 1;");
    }
    storage_test::LogCapture log;
    auto cache = open_store();
    RawDb raw(index);
    EXPECT_EQ(raw.value("SELECT COUNT(*) FROM previews"), "0");
    EXPECT_EQ(raw.value("PRAGMA user_version"), "2");
    // Opening empties just the table. The file has no row any more and is collected later by
    // cleanup, which reports 1 removed.
    EXPECT_TRUE(fs::exists(file_of(1, 0)));
    ASSERT_EQ(log.records().size(), 1u);
    EXPECT_TRUE(log.records()[0].message.ends_with("from=1 to=2"));
    EXPECT_EQ(cache.cleanup().value_or(99), 1u);
    EXPECT_FALSE(fs::exists(file_of(1, 0)));
}

TEST_F(PreviewStore, NewerFormatVersionIsRefusedAndLeftUntouched) {
    {
        auto cache = open_store();
        ASSERT_TRUE(cache.store(1, 0, preview("newer")).has_value());
    }
    {
        RawDb raw(index);
        raw.exec("PRAGMA user_version = 3;");
    }
    const std::string before = read_bytes(index);
    storage_test::LogCapture log;
    auto cache = ks::PreviewCache::open(index, files, options());
    ASSERT_FALSE(cache.has_value());
    EXPECT_EQ(cache.error().display(),
              "не удалось восстановить повреждённый кэш: кэш новее ожидаемой схемы: 3 > 2");
    EXPECT_EQ(read_bytes(index), before);
    // Neither a quarantined copy nor a journal file was left next to the index.
    EXPECT_EQ(names_in(index.parent_path()), (Rows{"previews", "previews.db"}));
    EXPECT_TRUE(fs::exists(file_of(1, 0)));
    EXPECT_TRUE(log.records().empty());
    RawDb raw(index);
    EXPECT_EQ(raw.value("SELECT COUNT(*) FROM previews"), "1");
}

TEST_F(PreviewStore, OlderTableGainsBytesColumn) {
    fs::create_directories(index.parent_path());
    {
        RawDb raw(index);
        // The version is already 2, so the table is not emptied for its version; the missing
        // column has to be found in the table itself. The old row survives with 0 in bytes.
        raw.exec(
            "CREATE TABLE previews (content_hash INTEGER NOT NULL, relative_path TEXT NOT NULL, "
            "width INTEGER NOT NULL, height INTEGER NOT NULL, perceptual_hash INTEGER NOT NULL, "
            "created_at INTEGER NOT NULL, last_used_at INTEGER NOT NULL, "
            "PRIMARY KEY (content_hash, relative_path));"
            "INSERT INTO previews VALUES (4, '0/0/0/0/0/0/0/000000004_s1', 1, 1, 0, 5, 5);"
            "PRAGMA user_version = 2;");
    }
    auto cache = open_store();
    RawDb raw(index);
    EXPECT_EQ(raw.rows("SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info('previews')"),
              (Rows{"content_hash|INTEGER|1|NULL|1", "relative_path|TEXT|1|NULL|2", "width|INTEGER|1|NULL|0",
                    "height|INTEGER|1|NULL|0", "perceptual_hash|INTEGER|1|NULL|0",
                    "created_at|INTEGER|1|NULL|0", "last_used_at|INTEGER|1|NULL|0", "bytes|INTEGER|1|0|0"}));
    EXPECT_EQ(raw.value("SELECT bytes FROM previews"), "0");
}

TEST_F(PreviewStore, IndexThatIsNotADatabaseIsQuarantined) {
    fs::create_directories(index.parent_path());
    write_bytes(index, std::string(4096, 'Z'));
    storage_test::LogCapture log;
    auto cache = open_store();
    ASSERT_TRUE(cache.store(1, 0, preview("x")).has_value());
    std::string copy;
    for (const auto& n : names_in(index.parent_path())) {
        if (n.starts_with("previews.db.corrupt-")) copy = n;
    }
    ASSERT_TRUE(copy.ends_with("-0001")) << copy;
    EXPECT_EQ(read_bytes(index.parent_path() / copy), std::string(4096, 'Z'));
    bool warned = false;
    for (const auto& r : log.records()) {
        // Paths appear in the log as tokens from path_token, so the expected text has to pass them
        // through the same function.
        warned |=
            r.level == kavelon_log::Level::Warn && r.target == "kavelon_storage" &&
            r.message == "индекс кэша превью повреждён, база сохранена для диагностики и пересоздана path=" +
                             kavelon_domain::photo_key::path_token(index) + " quarantined=" +
                             kavelon_domain::photo_key::path_token(index.parent_path() / copy) +
                             " error=ошибка SQLite: file is not a database";
    }
    EXPECT_TRUE(warned);
}

TEST_F(PreviewStore, BusyIndexOfAnotherInstanceIsLeftAlone) {
    {
        auto cache = open_store();
        ASSERT_TRUE(cache.store(1, 0, preview("kept")).has_value());
    }
    RawDb holder(index);
    // In WAL mode an exclusive transaction still lets readers in. With a rollback journal it keeps
    // them out, and the committed data sits in the main file, where the byte comparison can see
    // it.
    holder.exec("PRAGMA journal_mode = DELETE;");
    const std::string before = read_bytes(index);
    holder.exec("BEGIN EXCLUSIVE; DELETE FROM previews;");
    auto cache = ks::PreviewCache::open(index, files, options());
    ASSERT_FALSE(cache.has_value());
    // A lock is no sign of damage, so the error is passed on and the index is not set aside.
    EXPECT_EQ(cache.error().display(), "ошибка SQLite: database is locked");
    holder.exec("ROLLBACK;");
    EXPECT_EQ(read_bytes(index), before);
    EXPECT_EQ(holder.value("SELECT COUNT(*) FROM previews"), "1");
    for (const auto& n : names_in(index.parent_path()))
        EXPECT_FALSE(n.starts_with("previews.db.corrupt-")) << n;
}

TEST_F(PreviewStore, FileSchemeIndexNameIsAPlainRelativePath) {
    const fs::path cwd = fs::current_path();
    // Both names are relative, so the process moves into the temporary folder. No ASSERT may stand
    // before the way back, or a failure would leave later tests in the wrong folder; results are
    // kept in bools instead.
    fs::current_path(dir.path());
    auto cache = ks::PreviewCache::open("file:previews.db?mode=ro", "pv", options());
    const bool ok = cache && cache->store(1, 0, preview("x")).has_value();
    const bool literal = fs::exists(dir / "file:previews.db?mode=ro");
    // Assigning an error destroys the open cache, so it is closed before the working folder
    // changes under its relative paths.
    cache = std::unexpected(ks::StorageError::no_data_dir());
    fs::current_path(cwd);
    EXPECT_TRUE(ok);
    EXPECT_TRUE(literal);
}

TEST_F(PreviewStore, FaultUnderTheLockBreaksEveryLaterCall) {
    auto throwing = std::make_shared<std::atomic<bool>>(false);
    // load asks for the time while it holds the lock, so a throwing clock interrupts it there.
    auto clock = std::make_shared<const std::function<std::int64_t()>>([throwing] {
        if (throwing->load()) throw std::runtime_error("clock fault");
        return std::int64_t{1};
    });
    auto cache = ks::PreviewCache::open(index, files, {clock, std::chrono::milliseconds(20)});
    ASSERT_TRUE(cache.has_value());
    ASSERT_TRUE(cache->store(1, 0, preview("x")).has_value());
    throwing->store(true);
    EXPECT_THROW((void)cache->load(1, 0), std::runtime_error);
    // The clock works again, so the errors below come from the lock, which stays marked as broken
    // for this cache.
    throwing->store(false);
    const std::string broken = "не удалось восстановить повреждённый кэш: блокировка соединения повреждена";
    EXPECT_EQ(cache->load(1, 0).error().display(), broken);
    EXPECT_EQ(cache->usage().error().display(), broken);
    EXPECT_EQ(cache->clear_all().error().display(), broken);
}

TEST_F(PreviewStore, ConcurrentWritersNeverExposeAPartialPreview) {
    auto cache = open_store();
    // Different lengths and letters make a mixture of the two, or a cut one, differ from both.
    const std::string a(20000, 'a');
    const std::string b(30000, 'b');
    std::atomic<int> bad{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 40; ++i) {
                if (t % 2 == 0) {
                    if (!cache.store(42, 0, preview(t == 0 ? a : b)).has_value()) ++bad;
                    // Keys of the two writers do not overlap: thread 0 uses 100 to 139, thread 2
                    // uses 2100 to 2139.
                    if (!cache.store(100 + t * 1000 + i, 1, preview("own")).has_value()) ++bad;
                } else {
                    // A miss is not counted as bad, because a reader may come before the first
                    // write.
                    auto got = cache.load(42, 0);
                    if (!got) {
                        ++bad;
                    } else if (got->has_value()) {
                        const std::string s((*got)->bytes.begin(), (*got)->bytes.end());
                        if (s != a && s != b) ++bad;
                    }
                }
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(bad.load(), 0);
    // 80 entries of the writers' own plus the shared key 42.
    EXPECT_EQ(cache.usage().value().count, 81u);
}

}  // namespace
