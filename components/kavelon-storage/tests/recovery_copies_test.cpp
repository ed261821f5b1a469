/*
 * Checks how a database file is set aside with its "-wal" and "-shm" files, either as a "corrupt"
 * or as a "bak" copy. A copy's name holds the time and a sequence number one above the highest
 * among copies of the same tag, so copies made within one second stay apart. Quarantine then
 * prunes the older copies by that number and keeps three. The last tests cover the path suffix
 * helper and the text form of timestamps.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "kavelon_base/temp_dir.hpp"
#include "kavelon_storage/sqlite.hpp"
#include "storage_test_support.hpp"

namespace sq = kavelon_storage::sqlite;
namespace fs = std::filesystem;
using storage_test::names_in;
using storage_test::write_bytes;

namespace {

// "<file>.<tag>-" + 11 digits + "-" + the 4-digit sequence.
bool copy_name(const std::string& name, const std::string& file, const std::string& tag, const std::string& seq) {
    const std::string prefix = file + "." + tag + "-";
    // The length is tested first, so the substr calls below stay within the name. After the prefix
    // come 11 + 1 + 4 = 16 characters.
    if (!name.starts_with(prefix) || name.size() != prefix.size() + 11 + 1 + 4) return false;
    const std::string stamp = name.substr(prefix.size(), 11);
    return std::ranges::all_of(stamp, [](char c) { return c >= '0' && c <= '9'; }) &&
           name.substr(prefix.size() + 11) == "-" + seq;
}

class RecoveryCopies : public ::testing::Test {
protected:
    kavelon_base::TempDir dir;
    fs::path db = dir / "cache.db";

    // Each file's content names its role, which shows after a move whether the right file landed
    // under the right name.
    void make_db_with_sidecars(bool wal, bool shm) {
        write_bytes(db, "main");
        if (wal) write_bytes(sq::append_suffix(db, "-wal"), "wal");
        if (shm) write_bytes(sq::append_suffix(db, "-shm"), "shm");
    }
};

TEST_F(RecoveryCopies, NameCarriesElevenDigitTimeAndFourDigitSequence) {
    make_db_with_sidecars(true, true);
    auto copy = sq::quarantine(db);
    ASSERT_TRUE(copy.has_value()) << copy.error().display();
    const std::string name = copy->filename().string();
    EXPECT_TRUE(copy_name(name, "cache.db", "corrupt", "0001")) << name;
    EXPECT_EQ(storage_test::read_bytes(*copy), "main");
    EXPECT_EQ(storage_test::read_bytes(sq::append_suffix(*copy, "-wal")), "wal");
    // The side files must follow under the copy's full name, because SQLite finds them by adding
    // the suffix to the database name.
    EXPECT_EQ(storage_test::read_bytes(sq::append_suffix(*copy, "-shm")), "shm");
    EXPECT_FALSE(fs::exists(db));
    EXPECT_FALSE(fs::exists(sq::append_suffix(db, "-wal")));
}

TEST_F(RecoveryCopies, SameSecondQuarantinesNeverCollideAndOnlyNewestThreeRemain) {
    std::vector<std::string> sequences;
    // Copy numbers are i + 1. A "-wal" exists for i = 0, 2, 4 and a "-shm" for i = 0, 3, so copies
    // 3, 4 and 5 keep two of the first and one of the second.
    for (int i = 0; i < 5; ++i) {
        // Alternate which side files exist, so pruning must remove each copy's own ones.
        make_db_with_sidecars(i % 2 == 0, i % 3 == 0);
        auto copy = sq::quarantine(db);
        ASSERT_TRUE(copy.has_value());
        sequences.push_back(copy->string().substr(copy->string().size() - 4));
    }
    EXPECT_EQ(sequences, (std::vector<std::string>{"0001", "0002", "0003", "0004", "0005"}));
    auto left = sq::recovery_copies(db, "corrupt");
    std::vector<std::uint32_t> kept;
    for (auto& [seq, path] : left) kept.push_back(seq);
    std::ranges::sort(kept);
    EXPECT_EQ(kept, (std::vector<std::uint32_t>{3, 4, 5}));
    // Copy 4 (i == 3) had a -shm but no -wal; copy 3 (i == 2) a -wal only.
    std::size_t wal = 0, shm = 0;
    for (const auto& n : names_in(dir.path())) {
        wal += n.ends_with("-wal");
        shm += n.ends_with("-shm");
    }
    EXPECT_EQ(wal, 2u);  // copies 3 and 5
    EXPECT_EQ(shm, 1u);  // copy 4
    // Each tag has its own set of copies, so the "corrupt" ones do not show up under "bak".
    EXPECT_TRUE(sq::recovery_copies(db, "bak").empty());
}

TEST_F(RecoveryCopies, MalformedSequenceCountsAsZeroAndIsPrunedFirst) {
    // The stamp is the time 1767225600 filled up with a leading zero to eleven digits.
    const std::string base = db.string() + ".corrupt-01767225600-";
    write_bytes(base + "10000", "old");  // five digits: number 0
    write_bytes(base + "0007", "x");
    write_bytes(base + "0008", "x");
    write_bytes(base + "0008-wal", "x");  // never a copy of its own
    auto copies = sq::recovery_copies(db, "corrupt");
    // The three are "10000", "0007" and "0008".
    ASSERT_EQ(copies.size(), 3u);
    make_db_with_sidecars(false, false);
    auto copy = sq::quarantine(db);
    ASSERT_TRUE(copy.has_value());
    // The highest valid number is 8, so the new copy gets 9. Had "10000" been read as a number, it
    // would count as the newest and outlive 7. As zero it is the one dropped when four copies are
    // cut to three.
    EXPECT_TRUE(copy->string().ends_with("-0009"));
    EXPECT_FALSE(fs::exists(base + "10000"));
    EXPECT_TRUE(fs::exists(base + "0007"));
}

TEST_F(RecoveryCopies, StrayFileNamedLikeNextCandidateOrItsSidecarIsSkipped) {
    // Choosing a name does not need the database file, which does not exist in this test.
    const fs::path first = sq::unique_recovery_target(db, "bak");
    ASSERT_TRUE(first.string().ends_with("-0001"));
    // A stray "-shm" of candidate 0001 is not a copy, so the number stays
    // 1 + highest (0) but the name is taken: the next free one is used.
    write_bytes(sq::append_suffix(first, "-shm"), "stray");
    const fs::path second = sq::unique_recovery_target(db, "bak");
    EXPECT_TRUE(second.string().ends_with("-0002")) << second;
}

TEST_F(RecoveryCopies, MoveAsideUsesBakTagAndDoesNotRequireSidecars) {
    make_db_with_sidecars(false, false);
    auto copy = sq::move_aside(db);
    ASSERT_TRUE(copy.has_value());
    EXPECT_TRUE(copy_name(copy->filename().string(), "cache.db", "bak", "0001"));
    // The listing holds the copy alone: the original is gone and no side file was made up.
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{copy->filename().string()});
}

TEST_F(RecoveryCopies, QuarantineOfMissingFileFails) {
    auto copy = sq::quarantine(db);
    ASSERT_FALSE(copy.has_value());
    EXPECT_EQ(copy.error().display(), "не удалось восстановить повреждённый кэш: файл " + db.string() + " отсутствует");
}

TEST_F(RecoveryCopies, RenameFailureIsIoAndStopsAtOnce) {
    make_db_with_sidecars(true, false);
    // The target folder does not exist, so the rename fails. Both files must keep their old names,
    // because a write-ahead log parted from its database could lose committed data.
    auto moved = sq::rename_with_sidecars(db, dir / "missing-folder" / "x");
    ASSERT_FALSE(moved.has_value());
    EXPECT_EQ(moved.error().kind(), kavelon_storage::StorageErrorKind::Io);
    EXPECT_TRUE(fs::exists(db));
    EXPECT_TRUE(fs::exists(sq::append_suffix(db, "-wal")));
}

TEST(AppendSuffix, AppendsToLastComponentWithoutSeparator) {
    // Joining with the path operator would give "/a/cache.db/.part", a file inside a folder,
    // instead of a neighbour of the database.
    EXPECT_EQ(sq::append_suffix("/a/cache.db", ".part"), fs::path("/a/cache.db.part"));
}

TEST(TimestampText, Rfc3339UtcWithinYearRange) {
    // The pairs sit on the edges: one second before the epoch, a leap day in a century year, and
    // the first and last second of years 0000 to 9999. One second beyond either end gives no text.
    const std::pair<std::int64_t, std::optional<std::string>> cases[] = {
        {0, "1970-01-01T00:00:00Z"},
        {1767225600, "2026-01-01T00:00:00Z"},
        {-1, "1969-12-31T23:59:59Z"},
        {951782400, "2000-02-29T00:00:00Z"},
        {253402300799, "9999-12-31T23:59:59Z"},
        {253402300800, std::nullopt},
        {-62167219200, "0000-01-01T00:00:00Z"},
        {-62167219201, std::nullopt},
    };
    for (const auto& [seconds, text] : cases) EXPECT_EQ(sq::timestamp_to_text(seconds), text) << seconds;
}

}  // namespace
