/*
 * Checks the bounded log buffer, the text form of its entries, and the filter and join steps that
 * turn a snapshot into copied text. Tests on a local Buffer can pass their own clock readings,
 * while those on the global functions share one buffer and therefore clear it before they start
 * and when they end.
 */
#include "kavelon_ui/log_buffer.hpp"
#include "kavelon_ui/logs_window.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace {

using kavelon_ui::log_buffer::Buffer;
using kavelon_ui::log_buffer::Level;
using kavelon_ui::log_buffer::LogEntry;
namespace log_buffer = kavelon_ui::log_buffer;
using Clock = std::chrono::steady_clock;

// The buffer holds 2000 entries, so the 2001st pushes out message "0" and is counted as one drop.
TEST(LogBuffer, FullBufferDropsOldestAndCounts) {
    Buffer b;
    const auto t0 = Clock::now();
    for (int i = 0; i < 2001; ++i) b.record(Level::Info, "t", std::to_string(i), t0);
    ASSERT_EQ(b.entries.size(), 2000u);
    EXPECT_EQ(b.entries.front().message, "1");
    EXPECT_EQ(b.entries.back().message, "2000");
    EXPECT_EQ(b.dropped, 1u);
}

TEST(LogBuffer, ElapsedCountsFromFirstRecordAcrossClears) {
    Buffer b;
    const auto t0 = Clock::now();
    b.record(Level::Info, "t", "first", t0);
    // 1,250,999 microseconds are cut to 1250 ms, not rounded to 1251.
    b.record(Level::Info, "t", "second", t0 + std::chrono::microseconds(1'250'999));
    EXPECT_EQ(b.entries[0].elapsed_ms, 0u);
    EXPECT_EQ(b.entries[1].elapsed_ms, 1250u);
    // A clock reading before the start counts as the start.
    b.record(Level::Info, "t", "early", t0 - std::chrono::seconds(5));
    EXPECT_EQ(b.entries[2].elapsed_ms, 0u);
}

TEST(LogBuffer, GlobalClearKeepsStartInstantAndResetsDropped) {
    log_buffer::clear();
    for (int i = 0; i < 2001; ++i) log_buffer::record(Level::Debug, "fill", "x");
    EXPECT_EQ(log_buffer::dropped(), 1u);
    // The pause tells the two behaviours apart: if clear() also forgot the start, the next record
    // would be a first one and read about 0 ms instead of at least 20.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    log_buffer::clear();
    EXPECT_EQ(log_buffer::dropped(), 0u);
    EXPECT_TRUE(log_buffer::snapshot().empty());
    log_buffer::record(Level::Info, "after", std::string("clear"));
    const auto entries = log_buffer::snapshot();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_GE(entries[0].elapsed_ms, 20u);
    log_buffer::clear();
}

// The limit counts characters, not bytes: 4000 two-byte letters take 8000 bytes and stay whole,
// and one more letter is replaced by the ellipsis.
TEST(LogBuffer, LongMessageKeeps4000CharactersPlusEllipsis) {
    Buffer b;
    std::string exact;
    for (int i = 0; i < 4000; ++i) exact += "ж";
    b.record(Level::Info, "t", exact);
    EXPECT_EQ(b.entries.back().message, exact);

    b.record(Level::Info, "t", exact + "ж");
    EXPECT_EQ(b.entries.back().message, exact + "\u2026");

    // 3999 letters and the euro sign make exactly 4000 characters, so the three-byte sign is kept
    // whole and only "b" is cut.
    std::string mixed(3999, 'a');
    b.record(Level::Info, "t", mixed + "€b");
    EXPECT_EQ(b.entries.back().message, mixed + "€\u2026");
}

TEST(LogBuffer, CarriageReturnsBecomeLineFeeds) {
    Buffer b;
    // The pair \r\n becomes one line feed and a lone \r becomes one too, so the final \n\r, which
    // is not such a pair, gives two.
    b.record(Level::Info, "t", "a\r\nb\rc\n\r");
    EXPECT_EQ(b.entries.back().message, "a\nb\nc\n\n");
}

TEST(LogBuffer, ConcurrentWritersLoseNothing) {
    log_buffer::clear();
    std::vector<std::thread> threads;
    // Four threads with 250 records each make 1000, below the capacity of 2000, so a missing entry
    // could only be a lost write.
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([] {
            for (int i = 0; i < 250; ++i) log_buffer::record(Level::Info, "mt", "m");
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(log_buffer::snapshot().size(), 1000u);
    EXPECT_EQ(log_buffer::dropped(), 0u);
    log_buffer::clear();
}

TEST(LogEntryLine, TimeAndLayout) {
    struct Case {
        std::uint64_t ms;
        const char* time;
    };
    // Hours appear from 3,600,000 ms on and are not padded; 36,061,001 ms is 10 h, 1 min, 1 s and
    // 1 ms.
    const Case cases[] = {
        {0, "00:00.000"},         {187'042, "03:07.042"},     {3'599'999, "59:59.999"},
        {3'600'000, "1:00:00.000"}, {36'061'001, "10:01:01.001"},
    };
    for (const auto& c : cases) {
        LogEntry e{"t", "m", c.ms, Level::Info};
        EXPECT_EQ(e.time_text(), c.time) << c.ms;
    }
    LogEntry warn{"identity", "two\nlines", 1250, Level::Warn};
    // The level is padded to five characters, so WARN is followed by two spaces and the targets
    // line up with those after ERROR.
    EXPECT_EQ(warn.line(), "00:01.250 WARN  identity: two\nlines");
    LogEntry error{"kavelon::delivery", "x", 0, Level::Error};
    EXPECT_EQ(error.line(), "00:00.000 ERROR kavelon::delivery: x");
}

TEST(LogsFilter, LevelAndCaseInsensitiveSearchOverMessageThenTarget) {
    const std::vector<LogEntry> entries = {
        {"net", "Yandex DISK listing", 0, Level::Info},   // message match
        {"DiskSource", "listing", 1, Level::Warn},          // target match
        {"x", "disk gone", 2, Level::Error},
        {"x", "disk debug", 3, Level::Debug},               // too verbose
        {"x", "disk trace", 4, Level::Trace},               // too verbose
        {"x", "unrelated", 5, Level::Error},
    };
    // The query is trimmed and compared without regard to case; the result keeps the order of the
    // entries.
    const auto shown = kavelon_ui::filter_log_entries(entries, Level::Info, "  disk ");
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0].elapsed_ms, 0u);
    EXPECT_EQ(shown[1].elapsed_ms, 1u);
    EXPECT_EQ(shown[2].elapsed_ms, 2u);

    // An empty query matches everything, which leaves the level as the only filter.
    EXPECT_EQ(kavelon_ui::filter_log_entries(entries, Level::Trace, "").size(), 6u);
    EXPECT_EQ(kavelon_ui::filter_log_entries(entries, Level::Error, "").size(), 2u);

    const std::vector<LogEntry> other_scripts = {{"t", "Ошибка ДИСКА", 0, Level::Error},
                                                 {"ΣΥΝΔΕΣΗ", "x", 1, Level::Error}};
    // The no-break space is trimmed as well, and case is ignored beyond ASCII. Accents still
    // count, so the accented Greek query below finds nothing and the plain one finds the entry.
    EXPECT_EQ(kavelon_ui::filter_log_entries(other_scripts, Level::Info, "\u00a0диска ").size(), 1u);
    EXPECT_EQ(kavelon_ui::filter_log_entries(other_scripts, Level::Info, "σύνδεση").size(), 0u);
    EXPECT_EQ(kavelon_ui::filter_log_entries(other_scripts, Level::Info, "συνδεση").size(), 1u);
}

TEST(LogsFilter, CopyAllJoinsFilteredLinesEachEndingInLineFeed) {
    const std::vector<LogEntry> entries = {
        {"a", "keep one", 1000, Level::Warn},
        {"b", "drop", 2000, Level::Debug},
        {"c", "keep two", 3000, Level::Error},
    };
    const auto text = kavelon_ui::join_log_lines(kavelon_ui::filter_log_entries(entries, Level::Info, "keep"));
    EXPECT_EQ(text, "00:01.000 WARN  a: keep one\n00:03.000 ERROR c: keep two\n");
}

}  // namespace
