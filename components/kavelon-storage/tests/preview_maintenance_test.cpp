/*
 * Checks how the preview store removes entries: by age, by byte budget, by cleaning up stray files
 * and by clearing everything. Tests set the clock, store previews through the cache, run one
 * maintenance call and then compare its count with the index rows and the files on disk. The index
 * is read and altered through a second, raw connection, which lets tests plant rows that the cache
 * itself would not write. Symbolic links and files outside the store folder serve as witnesses
 * that a removal stays within its bounds.
 */
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <limits>
#include <thread>

#include "preview_fixture.hpp"

namespace ks = kavelon_storage;
namespace fs = std::filesystem;
using storage_test::names_in;
using storage_test::RawDb;
using storage_test::write_bytes;
using Rows = std::vector<std::string>;

namespace {

class PreviewMaintenance : public storage_test::PreviewStoreTest {
protected:
    void SetUp() override { cache.emplace(open_store()); }

    // The clock is set before the store call because the entry takes its times from it. The
    // assertion leaves just this helper on failure, not the calling test.
    void store_at(std::int64_t at, std::uint64_t key, unsigned variant, std::size_t size = 10) {
        now->store(at);
        ASSERT_TRUE(cache->store(key, variant, preview(std::string(size, 'x'))).has_value());
    }
    // Lists each row as key and size suffix, so key 2 with variant 0 reads "2:s1". Keys appear as
    // the signed numbers in the index and the rows are sorted as text.
    Rows keys() {
        RawDb raw(index);
        return raw.rows("SELECT content_hash || ':' || substr(relative_path, -2) FROM previews ORDER BY 1");
    }

    // Optional because the store can be opened only in SetUp. As a member of the derived class it
    // is destroyed before the temporary folder in the base.
    std::optional<ks::PreviewCache> cache;
};

// Each size of a preview has its own row and its own last use, so the three sizes of key 1 count
// as three removals.
TEST_F(PreviewMaintenance, ExpiryCutoffIsInclusiveAndPerSize) {
    store_at(1000, 1, 0);
    store_at(2000, 1, 1);
    store_at(3000, 1, 2);
    store_at(3001, 2, 0);
    now->store(4000);
    // max age 1 s: cutoff 3000, the entry used exactly then goes too.
    EXPECT_EQ(cache->evict_expired(1, 0).value(), 3u);
    EXPECT_EQ(keys(), (Rows{"2:s1"}));
    EXPECT_FALSE(fs::exists(file_of(1, 0)));
    EXPECT_TRUE(fs::exists(file_of(2, 0)));
}

TEST_F(PreviewMaintenance, ExpiryAgeConversionAndSaturation) {
    store_at(1000, 1, 0);
    store_at(1999, 2, 0);
    now->store(2000);
    // 0.999999999 s truncates to 999 ms: cutoff 1001.
    EXPECT_EQ(cache->evict_expired(0, 999'999'999).value(), 1u);
    // The largest age must saturate when turned into milliseconds. It then reaches back before
    // every entry and nothing expires.
    EXPECT_EQ(cache->evict_expired(std::numeric_limits<std::uint64_t>::max(), 999'999'999).value(), 0u);
    // With age zero the cutoff is the present, 2000, so the entry last used at 1999 goes.
    EXPECT_EQ(cache->evict_expired(0, 0).value(), 1u);
    EXPECT_TRUE(keys().empty());
}

// Four entries of 100 bytes make 400. A budget of 250 removes key 9, created at 50, leaving 300,
// then the negative key, leaving 200, and stops there.
TEST_F(PreviewMaintenance, BudgetEvictsOldestUseThenOldestCreationThenSignedKey) {
    const std::uint64_t big_key = 0x8000000000000000ULL;  // negative as stored: goes before small keys
    store_at(100, 5, 0, 100);
    store_at(100, big_key, 0, 100);
    store_at(50, 9, 0, 100);  // created earlier ...
    // Storing the same key again replaces the row, keeps its creation time of 50 and moves its
    // last use to 100. If the creation time moved as well, key 5 would be evicted in place of key
    // 9.
    store_at(100, 9, 0, 100);  // ... same last use as the others now
    store_at(200, 3, 0, 100);
    // A total equal to the budget is within it, so nothing is evicted.
    EXPECT_EQ(cache->evict_to_budget(400).value(), 0u);
    EXPECT_EQ(cache->evict_to_budget(1000).value(), 0u);
    EXPECT_EQ(cache->evict_to_budget(250).value(), 2u);
    EXPECT_EQ(keys(), (Rows{"3:s1", "5:s1"}));
    EXPECT_FALSE(fs::exists(file_of(9, 0)));
    EXPECT_FALSE(fs::exists(file_of(big_key, 0)));
}

// The total of 15 falls to 5 with key 1, stays at 5 with the empty key 2 and reaches 0 with key 3.
// Key 4 is empty too, but eviction has already stopped.
TEST_F(PreviewMaintenance, ZeroBudgetStopsOnceTotalReachesZero) {
    store_at(100, 1, 0, 10);
    store_at(200, 2, 0, 0);
    store_at(300, 3, 0, 5);
    store_at(400, 4, 0, 0);
    EXPECT_EQ(cache->evict_to_budget(0).value(), 3u);
    EXPECT_EQ(keys(), (Rows{"4:s1"}));
}

TEST_F(PreviewMaintenance, UsageSumsPerSizeFromTheIndex) {
    EXPECT_EQ(cache->usage().value(), ks::PreviewUsage{});
    store_at(1, 1, 0, 10);
    store_at(1, 1, 1, 20);
    store_at(1, 1, 2, 30);
    store_at(1, 1, 3, 40);
    store_at(1, 2, 0, 5);
    {
        // Rows whose path has no size suffix count towards the total alone, and a negative size
        // counts as zero.
        RawDb raw(index);
        raw.exec("INSERT INTO previews VALUES (7, 'odd/name', 1, 1, 0, 8, 1, 1);"
                 "INSERT INTO previews VALUES (8, 'x_s2', 1, 1, 0, -50, 1, 1);"
                 "INSERT INTO previews VALUES (9, 's', 1, 1, 0, 3, 1, 1);");
    }
    // The stored previews give 105 bytes and the planted rows add 8, 0 and 3, which makes 116 over
    // 8 rows. The planted "x_s2" row leaves the second size at 20.
    const ks::PreviewUsage expected{15, 20, 30, 40, 116, 8};
    EXPECT_EQ(cache->usage().value(), expected);
}

TEST_F(PreviewMaintenance, UnsafeIndexPathsLoseTheirRowButTouchNoFile) {
    const fs::path outside = dir / "outside.txt";
    write_bytes(outside, "precious");
    fs::create_directories(files / "a");
    write_bytes(files / "a" / "b", "inside");
    {
        RawDb raw(index);
        // The absolute path names outside.txt itself, and "a/./b" resolves to the existing
        // files/a/b. The checks below would therefore notice a delete through either one.
        raw.exec("INSERT INTO previews VALUES (1, '../outside.txt', 1, 1, 0, 1, 0, 0);"
                 "INSERT INTO previews VALUES (2, '" + outside.string() + "', 1, 1, 0, 1, 0, 0);"
                 "INSERT INTO previews VALUES (3, 'a/./b', 1, 1, 0, 1, 0, 0);"
                 "INSERT INTO previews VALUES (4, 'a/../../outside.txt', 1, 1, 0, 1, 0, 0);");
    }
    now->store(10);
    EXPECT_EQ(cache->evict_expired(0, 0).value(), 4u);
    EXPECT_TRUE(keys().empty());
    EXPECT_TRUE(fs::exists(outside));
    EXPECT_TRUE(fs::exists(files / "a" / "b"));
    {
        RawDb raw(index);
        raw.exec("INSERT INTO previews VALUES (5, '../outside.txt', 1, 1, 0, 1, 0, 0);");
    }
    // Eviction by budget removes rows by another route than expiry, so the path rule is checked
    // there as well.
    EXPECT_EQ(cache->evict_to_budget(0).value(), 1u);
    EXPECT_TRUE(fs::exists(outside));
}

TEST_F(PreviewMaintenance, CleanupDeletesOrphansAndPartsOnly) {
    store_at(1, 1, 0);
    store_at(1, 2, 3);
    const fs::path leaf = file_of(1, 0).parent_path();
    // Key 1 was stored with variant 0 only, so a file with the suffix of variant 1 has no row and
    // is an orphan.
    write_bytes(leaf / "000000001_s2", "orphan");
    write_bytes(leaf / ".000000001_s1.1.0.part", "temp");
    write_bytes(leaf / ".part", "named .part");
    fs::create_directories(files / "e" / "mpty");
    const fs::path outside = dir / "outside";
    fs::create_directories(outside);
    write_bytes(outside / "victim", "x");
    fs::create_symlink(outside, files / "link-to-dir");
    fs::create_symlink(outside / "victim", leaf / "link-to-file");

    // The three are the orphan and the two part files. Links are neither followed, removed nor
    // counted, and the empty folder stays.
    EXPECT_EQ(cache->cleanup().value(), 3u);
    EXPECT_EQ(names_in(leaf), (Rows{"000000001_s1", "000000002_s4", "link-to-file"}));
    EXPECT_TRUE(fs::exists(file_of(2, 3)));
    EXPECT_TRUE(fs::is_directory(files / "e" / "mpty"));
    EXPECT_TRUE(fs::exists(outside / "victim"));
    EXPECT_TRUE(fs::is_symlink(files / "link-to-dir"));
}

TEST_F(PreviewMaintenance, CleanupGoesOnWhenEntriesVanishUnderIt) {
    // Workers write and remove previews beside the walk: their temporary
    // files and removed entries disappear between the listing and the
    // status read of each entry.
    std::atomic<bool> stop{false};
    std::vector<std::thread> workers;
    for (unsigned w = 0; w < 3; ++w) {
        workers.emplace_back([&, w] {
            for (std::uint64_t i = 0; !stop; ++i) {
                // Eight keys are reused, and each worker writes its own variant, so no two workers
                // touch the same entry while each entry is rewritten again and again.
                const std::uint64_t key = (i % 8) << 36;
                (void)cache->store(key, w, preview("bytes"));
                if (i % 3 == 0) (void)cache->remove(key, w);
            }
        });
    }
    // The first error is kept and checked after the join. Returning from the test while the
    // threads still run would end the process, as a joinable std::thread terminates on
    // destruction.
    std::optional<ks::StorageError> failure;
    for (int round = 0; round < 400 && !failure; ++round) {
        auto cleaned = cache->cleanup();
        if (!cleaned) failure = cleaned.error();
    }
    stop = true;
    for (auto& t : workers) t.join();
    // The streamed text is evaluated only when the expectation fails, so an empty optional is not
    // dereferenced here.
    EXPECT_FALSE(failure.has_value()) << failure->display();
    ASSERT_TRUE(cache->cleanup().has_value());
}

TEST_F(PreviewMaintenance, CleanupOfUnlistableFolderFails) {
    store_at(1, 1, 0);
    // A regular file in place of the store folder makes the listing itself fail. That is reported
    // as an error, unlike a single entry that vanishes during the walk.
    fs::remove_all(files);
    write_bytes(files, "not a folder");
    auto cleaned = cache->cleanup();
    ASSERT_FALSE(cleaned.has_value());
    EXPECT_EQ(cleaned.error().kind(), ks::StorageErrorKind::Io);
}

TEST_F(PreviewMaintenance, ClearAllEmptiesIndexAndFilesKeepsFolderAndLinks) {
    EXPECT_EQ(cache->clear_all().value().removed, 0u);
    for (std::uint64_t k = 0; k < 5; ++k) store_at(1, k << 40, k % 4);
    write_bytes(files / "stray", "x");
    const fs::path outside = dir / "outside";
    fs::create_directories(outside);
    write_bytes(outside / "victim", "x");
    fs::create_symlink(outside, files / "link");

    auto cleared = cache->clear_all();
    ASSERT_TRUE(cleared.has_value());
    // Files are counted, not rows: five previews and the stray file, which has no row. The link is
    // left out of the count.
    EXPECT_EQ(cleared->removed, 6u);
    EXPECT_EQ(cleared->failed, 0u);
    EXPECT_TRUE(keys().empty());
    EXPECT_EQ(names_in(files), Rows{"link"});
    EXPECT_TRUE(fs::exists(outside / "victim"));
    // The store serves again at once.
    store_at(2, 1, 0);
    EXPECT_TRUE(cache->load(1, 0).value().has_value());
}

// Makes a file undeletable even for root (the immutable attribute) or, for
// other users, its folder read-only. Returns an undo, or nothing when the
// file system offers neither.
std::optional<std::function<void()>> make_undeletable(const fs::path& file) {
    // Deleting a file needs write permission on its folder, so taking that away is enough for an
    // ordinary user. Read and execute stay, so the folder can still be listed and entered.
    if (::geteuid() != 0) {
        const fs::path folder = file.parent_path();
        fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
        return [folder] { fs::permissions(folder, fs::perms::owner_all); };
    }
    // Root passes over permission bits, so the file's own attribute has to be set instead.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    int flags = 0;
    if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) {
        ::close(fd);
        return std::nullopt;
    }
    int immutable = flags | FS_IMMUTABLE_FL;
    const bool set = ::ioctl(fd, FS_IOC_SETFLAGS, &immutable) == 0;
    ::close(fd);
    if (!set) return std::nullopt;
    // The undo opens the file afresh because the first descriptor is already closed, and it puts
    // back the flags read before the change.
    return [file, flags] {
        const int undo = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        int restored = flags;
        ::ioctl(undo, FS_IOC_SETFLAGS, &restored);
        ::close(undo);
    };
}

TEST_F(PreviewMaintenance, ClearAllCountsFilesItCannotRemove) {
    store_at(1, 1, 0);
    // This key lies in another folder, so a read-only folder around the first file does not hinder
    // its removal.
    store_at(1, 0xf000000000000000ULL, 0);
    auto undo = make_undeletable(file_of(1, 0));
    if (!undo) GTEST_SKIP() << "no way to make a file undeletable here";
    // The undo runs before any assertion can leave the test, since the locked file would otherwise
    // stay behind in the temporary folder.
    auto cleared = cache->clear_all();
    (*undo)();
    ASSERT_TRUE(cleared.has_value());
    EXPECT_EQ(cleared->removed, 1u);
    EXPECT_EQ(cleared->failed, 1u);
    EXPECT_TRUE(fs::exists(file_of(1, 0)));
    // The folder that became empty is removed together with its file.
    EXPECT_FALSE(fs::exists(file_of(0xf000000000000000ULL, 0).parent_path()));
}

}  // namespace
