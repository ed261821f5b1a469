/*
 * Pins how usage counters, camera counts, the sealed report and several single-value settings are
 * stored, and how the counters are added, subtracted and ranked. Each format has its own
 * tolerance: comma and tab lists drop only the bad piece or line, while a malformed JSON report is
 * refused whole. The arithmetic tests follow counts from recording, through the top list a report
 * carries, to removing what was confirmed. Counters stop at 0 and at the 64-bit maximum instead of
 * wrapping.
 */
#include <gtest/gtest.h>

#include <limits>
#include <set>

#include "codec_cases.hpp"
#include "kavelon_settings/random_id.hpp"
#include "kavelon_settings/single_values.hpp"
#include "kavelon_settings/usage_counters.hpp"

namespace {

namespace ks = kavelon_settings;
using ks::CameraCounts;
using ks::PendingCamerasSetting;
using ks::PendingReportSetting;
using ks::PendingStatsSetting;
using ks::SealedReport;
using ks::UsageCounters;

TEST(PendingStatsCodec, FourPiecesEachReadOnItsOwn) {
    // An unreadable piece becomes 0 without shifting its neighbours, missing pieces are 0 and
    // those after the fourth are ignored. Overflow is not clamped: 18446744073709551616 is one
    // past the 64-bit maximum and reads as 0, while one less is kept.
    settings_test::expect_decodes<PendingStatsSetting>({
        {"one_number", "7", UsageCounters{7, 0, 0, 0}},
        {"letter_second", "1,x,3,4", UsageCounters{1, 0, 3, 4}},
        {"padded_plus_and_extra", " +5 , 6,7,8,9", UsageCounters{5, 6, 7, 8}},
        {"trailing_comma", "1,2,3,4,", UsageCounters{1, 2, 3, 4}},
        {"overflow", "18446744073709551616,1,1,1", UsageCounters{0, 1, 1, 1}},
        {"largest", "18446744073709551615", UsageCounters{18446744073709551615u, 0, 0, 0}},
        {"minus", "-1,2,3,4", UsageCounters{0, 2, 3, 4}},
        {"empty", "", UsageCounters{}},
    });
    EXPECT_EQ(PendingStatsSetting::encode({1, 2, 3, 4}), "1,2,3,4");
}

CameraCounts cameras(std::initializer_list<std::pair<const std::string, std::uint64_t>> entries) {
    CameraCounts c;
    // The decltype follows the type of the counts member, so this helper need not repeat it.
    c.counts = decltype(c.counts)(entries);
    return c;
}

TEST(PendingCamerasCodec, LinesOfCountTabModel) {
    // The first tab splits a line: the count on its left is trimmed, the model on its right is
    // kept as it stands, with spaces and further tabs. One carriage return before the line feed is
    // dropped, so a second one stays in the name. Repeated models add up (3 + 5 + 4 = 12) and stop
    // at the maximum. A line with a zero or unreadable count, no tab or an empty model is skipped.
    settings_test::expect_decodes<PendingCamerasSetting>({
        {"repeats_add", "3\tCanon\n5\tCanon\n4\tCanon\n", cameras({{"Canon", 12}})},
        {"repeats_add_across_carriage_returns", "3\tCanon\r\n2\tNikon\n4\tCanon\r\n", cameras({{"Canon", 7}, {"Nikon", 2}})},
        {"repeats_saturate", "18446744073709551615\tA\n5\tA\n", cameras({{"A", 18446744073709551615u}})},
        {"zero_skipped", "0\tA\n2\tB\n", cameras({{"B", 2}})},
        {"carriage_return", "5\tCanon\r\n", cameras({{"Canon", 5}})},
        {"one_cr_only", "5\tCanon\r\r\n", cameras({{"Canon\r", 5}})},
        {"no_tab", "5 Canon\n", cameras({})},
        {"tab_in_model", " +5 \tModel\twith tab\n", cameras({{"Model\twith tab", 5}})},
        {"model_untrimmed", "5\t A \n", cameras({{" A ", 5}})},
        {"empty_model", "5\t\n", cameras({})},
        {"bad_count", "x\tA\n-1\tB\n", cameras({})},
        {"no_final_line_feed", "2\tB", cameras({{"B", 2}})},
        {"empty", "", cameras({})},
    });
    // Models come out in byte order, not alphabetical order: Z (0x5A) sorts before a (0x61), and
    // the Cyrillic letter, whose UTF-8 form starts at 0xD0, comes last.
    EXPECT_EQ(PendingCamerasSetting::encode(cameras({{"b", 1}, {"a", 2}, {"Z", 3}, {"Я", 4}})),
              "3\tZ\n2\ta\n1\tb\n4\tЯ\n");
    EXPECT_EQ(PendingCamerasSetting::encode({}), "");
}

TEST(CameraCountsOps, RecordSkipsTheEmptyModel) {
    CameraCounts c;
    for (const char* model : {"B", "", "A", "B"}) c.record(model);
    EXPECT_EQ(c, cameras({{"A", 1}, {"B", 2}}));
}

TEST(CameraCountsOps, RemoveTakesConfirmedCounts) {
    struct Case {
        const char* name;
        std::uint64_t confirmed;
        CameraCounts left;
    };
    for (const Case& c : {Case{"below", 2, cameras({{"A", 3}, {"B", 1}})}, Case{"exact", 5, cameras({{"B", 1}})},
                          Case{"beyond", 9, cameras({{"B", 1}})}, Case{"zero", 0, cameras({{"A", 5}, {"B", 1}})}}) {
        CameraCounts held = cameras({{"A", 5}, {"B", 1}});
        // Taking 2 from 5 leaves 3; taking 5 or 9 drops the entry, so no zero count stays behind
        // and nothing wraps. The model that is not held must not gain an entry, and B must keep
        // its 1.
        held.remove({{"A", c.confirmed}, {"absent", 4}});
        EXPECT_EQ(held, c.left) << c.name;
    }
}

TEST(CameraCountsOps, TopTwentyOfTwentyFiveBreaksTiesInByteOrder) {
    CameraCounts c;
    // 25 models: counts 1..5 five times each; names so that byte order
    // differs from insertion order ("Z" < "a" in bytes).
    for (int i = 0; i < 25; ++i) {
        // The falling number keeps all 25 names distinct: i = 0 gives Z24, i = 1 gives a23.
        const std::string model = std::string(1, i % 2 ? 'a' : 'Z') + std::to_string(24 - i);
        c.counts[model] = static_cast<std::uint64_t>(i / 5 + 1);
    }
    // Counts 5, 4, 3 and 2 have five models each and fill the twenty places exactly, so the five
    // models with count 1 are cut off and the last entry has count 2.
    const auto top = c.top(20);
    ASSERT_EQ(top.size(), 20u);
    for (std::size_t i = 1; i < top.size(); ++i) {
        const auto& a = top[i - 1];
        const auto& b = top[i];
        // The order must be strict, so a repeated entry would fail too.
        EXPECT_TRUE(a.count > b.count || (a.count == b.count && a.model < b.model)) << a.model << " before " << b.model;
    }
    EXPECT_EQ(top.front().count, 5u);
    EXPECT_EQ(top.back().count, 2u);
    EXPECT_EQ(c.top(100).size(), 25u);
    // What the report did not carry stays after its confirmation.
    c.remove(top);
    // The top list carries full counts, so removing it erases twenty models.
    EXPECT_EQ(c.counts.size(), 5u);
    for (const auto& [model, count] : c.counts) EXPECT_EQ(count, 1u) << model;
}

TEST(UsageCounterOps, SaturateBothWays) {
    constexpr std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
    UsageCounters c{max - 1, 5, 0, 7};
    // max - 1 plus 3 would wrap round to 1, so the sum has to stop at max.
    ks::add_counters(c, {3, 1, 2, 0});
    EXPECT_EQ(c, (UsageCounters{max, 6, 2, 7}));
    // The second counter holds 6 by now; taking 10 gives 0.
    ks::subtract_counters(c, {1, 10, 2, 0});
    EXPECT_EQ(c, (UsageCounters{max - 1, 0, 0, 7}));
    // Growth is worked out per counter: 4 - 1 = 3, while 4 against an earlier 5 counts as 0 and
    // not as a huge unsigned number.
    EXPECT_EQ(ks::growth_since({4, 4, 4, 4}, {1, 5, 4, 0}), (UsageCounters{3, 0, 0, 4}));
}

TEST(PendingReportCodec, StoredTexts) {
    const SealedReport report{"r1", {1, 2, 3, 4}, {{"b", 1}, {"a", 2}}};
    using Case = settings_test::TextCase<PendingReportSetting>;
    // The text is one JSON array of id, four counters and [model, count] pairs. A wrong length, an
    // empty id, one bad camera or text after the array discards the whole report, while white
    // space around it is allowed. The cameras keep their stored order, b before a.
    settings_test::expect_decodes<PendingReportSetting>({
        Case{"report_in_stored_order", R"(["r1",[1,2,3,4],[["b",1],["a",2]]])", report},
        Case{"surrounding_space", " [\"r\",[0,0,0,0],[]] \n", SealedReport{"r", {}, {}}},
        Case{"empty", "", std::nullopt},
        Case{"blank", " \n\t", std::nullopt},
        Case{"empty_id", R"(["",[1,2,3,4],[]])", std::nullopt},
        Case{"fourth_element", R"(["r",[1,2,3,4],[],5])", std::nullopt},
        Case{"three_counters", R"(["r",[1,2,3],[]])", std::nullopt},
        Case{"trailing", R"(["r",[1,2,3,4],[]] x)", std::nullopt},
        Case{"bad_camera", R"(["r",[1,2,3,4],[["a"]]])", std::nullopt},
    });
    EXPECT_EQ(PendingReportSetting::encode(report), R"(["r1",[1,2,3,4],[["b",1],["a",2]]])");
    // Having no report is stored as empty text, which decode above reads back as no report.
    EXPECT_EQ(PendingReportSetting::encode(std::nullopt), "");
}

TEST(SingleValues, ReadTrimmed) {
    EXPECT_EQ(ks::InstallationIdSetting::decode(" abc \n"), "abc");
    EXPECT_EQ(ks::ChangelogSeenSetting::decode("\t1.507.0\n"), "1.507.0");
    // Only a trimmed "1" counts as true here; the word true does not.
    settings_test::expect_decodes<ks::WelcomeSetting>({
        {"one", "1", true}, {"padded", " 1\n", true}, {"zero", "0", false}, {"word", "true", false}, {"empty", "", false},
    });
    EXPECT_EQ(ks::WelcomeSetting::encode(true), "1");
}

TEST(SingleValues, PathsLoseOnlyWhatTheirRulesSay) {
    using Path = std::optional<std::filesystem::path>;
    settings_test::expect_decodes<ks::LocalRootSetting>({
        {"trimmed", " /photos \n", Path("/photos")},
        {"blank", "  ", Path()},
        {"verbatim_kept", R"(\\?\C:\photos)", Path(R"(\\?\C:\photos)")},
    });
    settings_test::expect_decodes<ks::LastFolderSetting>({
        {"trimmed", " /photos/day\n", Path("/photos/day")},
        {"blank", "", Path()},
        {"verbatim_short", R"(\\?\C:\photos)", Path(R"(C:\photos)")},
        {"verbatim_unc", R"( \\?\UNC\nas\share)", Path(R"(\\nas\share)")},
    });
    EXPECT_EQ(ks::LastFolderSetting::encode(Path("/фото/день")), "/фото/день");
    EXPECT_EQ(ks::LocalRootSetting::encode(Path()), "");
}

TEST(VerbatimPrefix, OnlyAtTheStart) {
    EXPECT_EQ(ks::strip_verbatim_prefix(R"(\\?\UNC\server\share)"), R"(\\server\share)");
    EXPECT_EQ(ks::strip_verbatim_prefix(R"(\\?\C:\x)"), R"(C:\x)");
    EXPECT_EQ(ks::strip_verbatim_prefix(R"(\\?\UNC)"), "UNC");
    EXPECT_EQ(ks::strip_verbatim_prefix(R"(/a/\\?\b)"), R"(/a/\\?\b)");
    EXPECT_EQ(ks::strip_verbatim_prefix(R"(\\?)"), R"(\\?)");
}

TEST(RandomHexId, ThirtyTwoLowercaseHexDigitsNeverRepeated) {
    std::set<std::string> seen;
    for (int i = 0; i < 100; ++i) {
        const std::string id = ks::random_hex_id();
        EXPECT_EQ(id.size(), 32u);
        EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos) << id;
        // The second member of insert's result is false for an id already in the set.
        EXPECT_TRUE(seen.insert(id).second) << id;
    }
}

}  // namespace
