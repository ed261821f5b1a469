/*
 * Pins message lookup, placeholder filling and retranslation to literal English and Russian texts,
 * so rewording one of those table entries breaks a test here. The current language is per-thread
 * state that starts as Russian; tests that change it put Russian back before they end. tr and
 * tr_format follow that state, while fill_placeholders and retranslate are handed their languages.
 */
#include "kavelon_i18n/i18n.hpp"

#include "internal.hpp"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

using i18n::Arg;
using i18n::Key;
using i18n::Lang;

// The tests share one thread, so English left set here would fail the first check of a Tr test run
// afterwards, for instance under shuffling or repetition.
class TrFormat : public ::testing::Test {
protected:
    void SetUp() override { i18n::set_current_lang(Lang::En); }
    void TearDown() override { i18n::set_current_lang(Lang::Ru); }
};

TEST(Tr, RussianUntilTheThreadSetsALanguageAndOnlyOnThatThread) {
    EXPECT_EQ(i18n::current_lang(), Lang::Ru);
    EXPECT_EQ(i18n::tr(Key{901}), "Очистить");
    i18n::set_current_lang(Lang::En);
    EXPECT_EQ(i18n::tr(Key{901}), "Clear");
    std::string other;
    // The new thread starts in Russian although this one is now in English. join() finishes the
    // write to `other` before it is read.
    std::thread([&] { other = std::string(i18n::tr(Key{901})); }).join();
    EXPECT_EQ(other, "Очистить");
    i18n::set_current_lang(Lang::Ru);
    EXPECT_EQ(i18n::tr(Key{901}), "Очистить");
}

TEST(Tr, BorrowsFromTheTableAndRefusesKeysOutOfRange) {
    // Comparing addresses proves that no copy was made; equal text alone would not. The thread is
    // in Russian here, which is the `first` half of the pair.
    EXPECT_EQ(i18n::tr(Key{4}).data(), i18n::Key::text(Key{4}).first.data());
    // KEY_COUNT is the first key past the table, and 65535 the largest a std::uint16_t holds.
    EXPECT_EQ(i18n::tr(Key{static_cast<std::uint16_t>(i18n::KEY_COUNT)}), "");
    EXPECT_EQ(i18n::Key::text(Key{65535}).second, "");
}

TEST_F(TrFormat, FillsEachPlaceholderWithItsRendering) {
    EXPECT_EQ(i18n::tr_format(Key{900}, {{"arg0", Arg::integer(12345)}}), "Entries: 12,345");
    EXPECT_EQ(i18n::tr_format(Key{19}, {{"error", Arg::text("disk full")}}),
              "Could not read the Disk trash: disk full");
    // 2.25 is exact in binary, so one decimal is a true tie and goes to the even digit: 2.2, where
    // rounding half up would give 2.3.
    EXPECT_EQ(i18n::tr_format(Key{29}, {{"arg0", Arg::decimal(2.25, 1)}}), "2.2 MB");
    i18n::set_current_lang(Lang::Ru);
    // Decimals take the Russian comma but no grouping; integers are grouped with a no-break space,
    // as the next check shows.
    EXPECT_EQ(i18n::tr_format(Key{29}, {{"arg0", Arg::decimal(1234.5, 1)}}), "1234,5 МБ");
    EXPECT_EQ(i18n::tr_format(Key{900}, {{"arg0", Arg::integer(1000)}}), "Записей: 1\u00A0000");
}

TEST_F(TrFormat, LeavesMissingPlaceholdersAndIgnoresUnusedPairs) {
    // 112: "Processing {arg0} of {arg1}"
    EXPECT_EQ(i18n::tr_format(Key{112}, {{"arg0", Arg::integer(3)}}), "Processing 3 of {arg1}");
    EXPECT_EQ(i18n::tr_format(Key{112}, {{"nothing", Arg::integer(3)}, {"arg1", Arg::integer(9)}}),
              "Processing {arg0} of 9");
    EXPECT_EQ(i18n::tr_format(Key{112}, {}), "Processing {arg0} of {arg1}");
    EXPECT_EQ(i18n::tr_format(Key{1}, {{"arg0", Arg::integer(1)}}), i18n::tr(Key{1}));
}

TEST_F(TrFormat, PairsMayComeInAnyOrder) {
    // Pairs are matched by name, not position: `total` is given first but fills the second number.
    EXPECT_EQ(i18n::tr_format(Key{328}, {{"total", Arg::integer(10)}, {"found", Arg::integer(2)}}),
              "Found: 2 of 10");
}

TEST(FillPlaceholders, FillsARepeatedPlaceholderEverywhereAndKeepsStrayBraces) {
    const i18n::Placeholder args[] = {{"count", Arg::integer(1234)}};
    struct Case {
        std::string_view text;
        std::string_view expected;
    };
    // Doubled braces are no escape: the inner {count} is filled and the outer pair stays. Names
    // must match exactly, so a leading space or a capital letter leaves the text alone.
    const Case cases[] = {
        {"{count} of {count}", "1,234 of 1,234"},
        {"{{count}}", "{1,234}"},
        {"{count", "{count"},
        {"{}{ count}{Count}", "{}{ count}{Count}"},
        {"", ""},
        {"{count}", "1,234"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(i18n::fill_placeholders(c.text, args, Lang::En), c.expected) << c.text;
    }
    EXPECT_EQ(i18n::fill_placeholders("{count}×{count}", args, Lang::Ru), "1\u00A0234×1\u00A0234");
}

TEST_F(TrFormat, NeverScansInsertedValues) {
    // A name holding another placeholder must come out as it is.
    EXPECT_EQ(i18n::tr_format(Key{20}, {{"arg0", Arg::text("{error} and {arg0}")},
                                       {"error", Arg::text("X")}}),
              "Restoring «{error} and {arg0}»…");
    // Only the template's own {error} becomes "denied"; the one that arrived inside arg0 stays
    // literal.
    EXPECT_EQ(i18n::tr_format(Key{22}, {{"arg0", Arg::text("{error}")}, {"error", Arg::text("denied")}}),
              "Could not restore «{error}»: denied");
}

TEST_F(TrFormat, FirstPairOfANameWins) {
    EXPECT_EQ(i18n::tr_format(Key{900}, {{"arg0", Arg::integer(1)}, {"arg0", Arg::integer(2)}}),
              "Entries: 1");
}

TEST_F(TrFormat, TextArgumentsOwnTheirText) {
    const std::string name = "album";
    const std::string_view view = name;
    std::vector<i18n::Placeholder> args;
    // The concatenated string dies at the end of this statement, so an Arg holding just a view
    // would dangle by the time tr_format reads it.
    args.push_back({"arg0", Arg::text(std::string(view) + " 1")});
    args.push_back({"arg1", Arg::text(view)});
    EXPECT_EQ(i18n::tr_format(Key{112}, args), "Processing album 1 of album");
}

TEST_F(TrFormat, AcceptsAListBuiltAtRunTime) {
    std::vector<i18n::Placeholder> args;
    args.push_back({"arg0", Arg::integer(7)});
    args.push_back({"arg1", Arg::integer(8)});
    EXPECT_EQ(i18n::tr_format(Key{112}, args), "Processing 7 of 8");
}

}  // namespace

namespace {

// Texts already on screen said again in the other language, with their
// values; numbers regrouped, texts inside texts said again too.
TEST(Retranslate, SaysAShownTextAgainWithItsValues) {
    // `again` is empty when the text matches no entry, is empty itself, or both languages are the
    // same.
    const struct {
        std::string_view shown;
        Lang from, to;
        std::optional<std::string> again;
    } cases[] = {
        {"Выбор снят.", Lang::Ru, Lang::En, "Selection cleared."},
        {"Selection cleared.", Lang::En, Lang::Ru, "Выбор снят."},
        {"Кадров: 1\u00a0234", Lang::Ru, Lang::En, "Frames: 1,234"},
        {"Не удалось сохранить настройки: disk full", Lang::Ru, Lang::En, "Failed to save the settings: disk full"},
        {"Moved to trash: 1 of 2; failed: 1", Lang::En, Lang::Ru, "В корзину: 1 из 2; не удалось: 1"},
        {"something the table never says", Lang::En, Lang::Ru, std::nullopt},
        {"", Lang::En, Lang::Ru, std::nullopt},
        {"Selection cleared.", Lang::En, Lang::En, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(i18n::retranslate(c.shown, c.from, c.to), c.again) << c.shown;
}

}  // namespace
