/*
 * Tests the capture-period filter from counting frames to storing the chosen period, then the
 * reading of gallery search input. Times in seconds go into a DateCensus, picker_layout turns the
 * census and the current period into rows of buttons, and a button's PeriodChoice is what the app
 * applies. The app tests watch a shared journal to see when the settings are written. The
 * interface language is global state that labels and date reading depend on, so tests that need a
 * certain language set it before the call.
 */
#include "kavelon_app/gallery/period_filter.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include "gallery_support.hpp"
#include "kavelon_app/gallery/date_census.hpp"
#include "kavelon_app/gallery/gallery_search.hpp"
#include "kavelon_domain/timestamp.hpp"
#include "sort_bar/sort_bar.hpp"

namespace {

using app_test::make_item;
using kavelon_app::DateCensus;
using kavelon_app::PeriodChoice;
using kavelon_app::date_filter::picker_layout;
using kavelon_domain::DatePeriod;
using kavelon_domain::PhotoId;

// Seconds since 1970 for a UTC date: at(1970, 1, 2) gives 86'400. A second_of_day up to 86'399
// stays within the same day.
std::int64_t at(std::int64_t y, std::uint32_t m, std::uint32_t d, std::int64_t second_of_day = 0) {
    return kavelon_domain::civil::days_from_civil(y, m, d) * 86'400 + second_of_day;
}

// Items differ only in their time, and equal times are not merged: the same day passed twice
// counts as two frames.
DateCensus census_of(std::initializer_list<std::int64_t> times) {
    std::vector<kavelon_gallery::GalleryItem> items;
    for (const std::int64_t t : times) items.push_back(make_item({"x", nullptr, t}));
    return DateCensus::from_items(items);
}

// The result is dereferenced unchecked, here and in month() below, so pass only dates that exist
// in the calendar.
DatePeriod day(std::int64_t y, std::uint32_t m, std::uint32_t d) { return *DatePeriod::for_day(y, m, d); }
DatePeriod month(std::int64_t y, std::uint32_t m) { return *DatePeriod::month_period(y, m); }

class PeriodFilter : public app_test::AppFixture {};

// The time -1 is 23:59:59 on 31 December 1969, so the day must be rounded down; rounding toward
// zero would move it to 1 January 1970. Years 10'000 and 0 are dropped, which leaves four of the
// six times in two years: one frame in 1969 and three in 2024.
TEST_F(PeriodFilter, TheCensusCountsUtcDaysAndLeavesOutYearsBeyondTheCalendar) {
    const DateCensus census = census_of(
        {-1, at(2024, 3, 5), at(2024, 3, 5, 86'399), at(2024, 4, 1), at(10'000, 1, 1), at(0, 12, 31)});
    ASSERT_EQ(census.years.size(), 2u);
    EXPECT_EQ(census.frames_in(day(1969, 12, 31)), 1u) << "one second before 1970";
    EXPECT_EQ(census.frames_in(*DatePeriod::year_period(2024)), 3u);
    EXPECT_EQ(census.frames_in(month(2024, 3)), 2u);
    EXPECT_EQ(census.frames_in(day(2024, 3, 5)), 2u);
    EXPECT_EQ(census.frames_in(day(2024, 3, 6)), 0u);
    EXPECT_EQ(census.frames_in(month(2023, 3)), 0u);
    // Times outside the calendar leave no year entry behind, so a census of nothing else counts as
    // empty.
    EXPECT_TRUE(census_of({at(10'000, 1, 1), at(-5, 1, 1)}).empty());
}

// The four years cover each branch of the rule: 2024 divides by 4, 2023 does not, 1900 divides by
// 100 but not by 400, and 2000 divides by 400.
TEST_F(PeriodFilter, TheDayRowFollowsTheLeapRule) {
    const DateCensus census = census_of({at(2024, 2, 29), at(2023, 2, 1), at(1900, 2, 1), at(2000, 2, 1)});
    const std::pair<std::int64_t, std::size_t> cases[] = {{2024, 29}, {2023, 28}, {1900, 28}, {2000, 29}};
    for (const auto& [year, days] : cases) {
        const auto layout = picker_layout(census, month(year, 2));
        ASSERT_EQ(layout.rows.size(), 4u) << year;
        // With a month chosen the rows are years, months, days and the whole period, so the days
        // sit at index 2.
        const auto& row = layout.rows[2];
        // The whole-month button takes index 0, which makes a button's index equal to its day
        // number. February 2024 has 30 buttons and the last one reads 29.
        ASSERT_EQ(row.buttons.size(), days + 1) << year << ": whole month, then the days";
        EXPECT_EQ(row.buttons.back().label, std::to_string(days)) << year;
    }
}

TEST_F(PeriodFilter, WithoutAPeriodTheNewestYearIsShownAndADayPeriodSelectsYearMonthAndDay) {
    const DateCensus census = census_of({at(2022, 7, 1), at(2024, 3, 5), at(2024, 3, 5), at(2024, 4, 2)});
    auto layout = picker_layout(census, std::nullopt);
    EXPECT_EQ(layout.heading, "Capture period");
    ASSERT_EQ(layout.rows.size(), 3u) << "years, months, the whole period";
    EXPECT_EQ(layout.rows[0].buttons[0].label, "2024") << "newest first";
    // Years run downwards, so index 1 is 2022 with its single frame.
    EXPECT_EQ(layout.rows[0].buttons[1].hover, "Frames: 1");
    // Months are indexed from zero, so 2 is March. Its count of 2 belongs to 2024, the year shown
    // while no period is chosen.
    const auto& march = layout.rows[1].buttons[2];
    EXPECT_EQ(march.label, "Mar");
    EXPECT_TRUE(march.enabled);
    EXPECT_EQ(march.hover, "Frames: 2");
    EXPECT_EQ(march.choice, PeriodChoice::of(month(2024, 3)));
    // January 2024 has no frames. The month button stays in its place but is disabled, so the
    // positions in the row do not shift.
    EXPECT_FALSE(layout.rows[1].buttons[0].enabled);
    EXPECT_EQ(layout.rows[1].buttons[0].hover, "No frames in this period");
    EXPECT_FALSE(layout.rows[2].buttons[0].enabled) << "Whole period needs a period";

    layout = picker_layout(census, day(2024, 3, 5));
    ASSERT_EQ(layout.rows.size(), 4u);
    EXPECT_TRUE(layout.rows[0].buttons[0].selected);
    EXPECT_FALSE(layout.rows[0].buttons[1].selected);
    EXPECT_TRUE(layout.rows[1].buttons[2].selected);
    // A day period marks its year, its month and the day itself. The whole-month button stays
    // unmarked, because choosing it would widen the period from 5 March to all of March.
    const auto& days = layout.rows[2].buttons;
    EXPECT_FALSE(days[0].selected) << "not Whole month";
    EXPECT_EQ(days[0].choice, PeriodChoice::of(month(2024, 3)));
    EXPECT_TRUE(days[5].selected && days[5].enabled);
    EXPECT_FALSE(days[6].enabled);
    EXPECT_TRUE(layout.rows[3].buttons[0].enabled && layout.rows[3].buttons[0].plain);
    // The last row clears the filter: its choice is whole(), not a period.
    EXPECT_EQ(layout.rows[3].buttons[0].choice, PeriodChoice::whole());

    // An empty census changes the heading as well and gives no rows at all, so code that indexes
    // rows must check for this case first.
    EXPECT_EQ(picker_layout(DateCensus{}, std::nullopt).heading, "Pick a capture year and month");
    EXPECT_TRUE(picker_layout(DateCensus{}, std::nullopt).rows.empty());
}

TEST_F(PeriodFilter, LabelsInBothLanguages) {
    struct Case {
        std::optional<DatePeriod> period;
        const char* english;
        const char* russian;
    };
    // A year is written without padding, while the day and month of a full date take two digits.
    // The order is month first in English and day first in Russian.
    const Case cases[] = {
        {std::nullopt, "📅", "📅"},
        {DatePeriod::year_period(987), "📅 987", "📅 987"},
        {month(2024, 5), "📅 May 2024", "📅 май 2024"},
        {day(2024, 3, 5), "📅 03/05/2024", "📅 05.03.2024"},
    };
    // period_label takes no language argument, so the language is switched before each call.
    for (const auto& c : cases) {
        i18n::set_current_lang(i18n::Lang::En);
        EXPECT_EQ(kavelon_app::date_filter::period_label(c.period), c.english);
        i18n::set_current_lang(i18n::Lang::Ru);
        EXPECT_EQ(kavelon_app::date_filter::period_label(c.period), c.russian);
    }
}

// Only two of the five calls change the period, and the journal must hold exactly two writes.
// Choosing the same month again, or clearing when nothing is set, returns false and stores
// nothing.
TEST_F(PeriodFilter, AChoiceChangesAndStoresThePeriodOnlyWhenItDiffers) {
    app->backends.settings.attach(
        std::make_unique<app_test::FakeSettings>(journal, std::map<std::string, std::string>{}));
    EXPECT_FALSE(app->apply_period_choice(PeriodChoice::nothing()));
    EXPECT_FALSE(app->apply_period_choice(PeriodChoice::whole())) << "nothing to clear";
    EXPECT_TRUE(app->apply_period_choice(PeriodChoice::of(month(2024, 3))));
    EXPECT_EQ(app->gallery.ui.period, month(2024, 3));
    EXPECT_FALSE(app->apply_period_choice(PeriodChoice::of(month(2024, 3))));
    EXPECT_TRUE(app->apply_period_choice(PeriodChoice::whole()));
    EXPECT_FALSE(app->gallery.ui.period);
    EXPECT_EQ(journal->entries(),
              (std::vector<std::string>{"settings.set gallery_ui", "settings.set gallery_ui"}));
}

TEST_F(PeriodFilter, DeletingTheLastFramesOfTheChosenDayClearsAndStoresThePeriod) {
    app->backends.settings.attach(
        std::make_unique<app_test::FakeSettings>(journal, std::map<std::string, std::string>{}));
    app->install_gallery(
        app_test::make_gallery({{"a", nullptr, at(2024, 3, 5)}, {"b", nullptr, at(2024, 3, 6)}}));
    // Set directly rather than through apply_period_choice, so the journal stays empty until the
    // refresh itself stores something.
    app->gallery.ui.period = day(2024, 3, 5);
    app->gallery.gallery->remove(PhotoId("b"));
    // The refresh recounts the gallery and drops a period that no longer has frames. Removing b
    // leaves 5 March with one frame, so the period stays; removing a empties it.
    app->refresh_date_census();
    EXPECT_EQ(app->gallery.ui.period, day(2024, 3, 5)) << "its frame is still there";
    EXPECT_TRUE(journal->entries().empty());
    app->gallery.gallery->remove(PhotoId("a"));
    app->refresh_date_census();
    EXPECT_FALSE(app->gallery.ui.period);
    EXPECT_TRUE(app->gallery.date_census.empty());
    EXPECT_EQ(journal->entries(), std::vector<std::string>{"settings.set gallery_ui"});
}

TEST_F(PeriodFilter, TheButtonOpensThePickerAndAClickChoosesThatPeriod) {
    app->gallery.date_census = census_of({at(2024, 3, 5)});
    PeriodChoice choice;
    // Each frame overwrites choice, so an answer has to be read right after the frame that
    // returned it.
    auto draw = [&] {
        ui.frame([&] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(400, 300));
            ImGui::Begin("bar");
            choice = app->date_filter_button();
            ImGui::End();
        });
    };
    // The first frame lays the window out. Press and release then go into separate frames, since
    // an ImGui button answers on release.
    draw();
    ui.set_mouse(ImVec2(12, 30), true);
    draw();
    ui.set_mouse(ImVec2(12, 30), false);
    draw();
    // Click down the popup until a button answers: the year comes first.
    bool chosen = false;
    // Each step hovers, presses and releases at one height, 2 points below the last. The loop
    // stops at the first answer, as another frame would overwrite it.
    for (float y = 40; y < 200 && !chosen; y += 2) {
        ui.set_mouse(ImVec2(30, y), false);
        draw();
        ui.set_mouse(ImVec2(30, y), true);
        draw();
        ui.set_mouse(ImVec2(30, y), false);
        draw();
        chosen = choice.kind != PeriodChoice::Kind::Nothing;
    }
    ASSERT_TRUE(chosen);
    EXPECT_EQ(choice, PeriodChoice::of(*DatePeriod::year_period(2024)));
}

// The expected bounds are days since 1970, not seconds; nullopt stands for an open end.
struct SearchCase {
    const char* name;
    const char* from;
    const char* to;
    std::vector<std::string> words;
    std::optional<std::int64_t> first;
    std::optional<std::int64_t> last;
};

TEST(GallerySearchQuery, WordsAreLowerCasedAndDatesBoundTheRangeInEitherOrder) {
    const std::int64_t may1 = kavelon_domain::civil::days_from_civil(2024, 5, 1);
    const std::int64_t may10 = kavelon_domain::civil::days_from_civil(2024, 5, 10);
    // A no-break space separates words like a plain one, and lower-casing covers Cyrillic and
    // accented Greek. Reversed dates are swapped, spaces around a date are ignored, and
    // 2023-02-29, which does not exist, sets no bound.
    const SearchCase cases[] = {
        {"  Закат\u00a0 МОРЕ\t", "", "", {"закат", "море"}, std::nullopt, std::nullopt},
        {"IMG_0042 .JPG", "", "", {"img_0042", ".jpg"}, std::nullopt, std::nullopt},
        {"ΣΟΦΊΑ", "", "", {"σοφία"}, std::nullopt, std::nullopt},
        {"", "2024-05-10", "2024-05-01", {}, may1, may10},
        {"", " 2024-05-01 ", "", {}, may1, std::nullopt},
        {"", "2023-02-29", "", {}, std::nullopt, std::nullopt},
    };
    i18n::set_current_lang(i18n::Lang::Ru);
    for (const auto& c : cases) {
        const auto query = kavelon_app::GallerySearch{c.name, c.from, c.to}.query();
        // The text is kept exactly as typed, outer spaces included; only the words are split and
        // lower-cased.
        EXPECT_EQ(query.text, c.name);
        EXPECT_EQ(query.words, c.words) << c.name;
        EXPECT_EQ(query.from, c.first) << c.from;
        EXPECT_EQ(query.to, c.last) << c.to;
    }
}

// Dates as the interface shows them, beside the ISO form, in the form of
// the interface's language only.
TEST(GallerySearchQuery, DatesReadInTheShownFormOfTheLanguage) {
    const std::int64_t may10 = kavelon_domain::civil::days_from_civil(2024, 5, 10);
    const struct {
        i18n::Lang lang;
        const char* from;
        std::optional<std::int64_t> first;
    } cases[] = {
        {i18n::Lang::Ru, "10.05.2024", may10}, {i18n::Lang::Ru, "05/10/2024", std::nullopt},
        {i18n::Lang::En, "05/10/2024", may10}, {i18n::Lang::En, "10.05.2024", std::nullopt},
        {i18n::Lang::En, "2024-05-10", may10}, {i18n::Lang::Ru, "31.04.2024", std::nullopt},
    };
    for (const auto& c : cases) {
        i18n::set_current_lang(c.lang);
        EXPECT_EQ((kavelon_app::GallerySearch{"", c.from, ""}.query().from), c.first) << c.from;
        // The field's error mark must agree with the parser: a date is invalid exactly when the
        // query gets no bound from it.
        EXPECT_EQ(kavelon_app::sort_row::invalid_date(c.from), !c.first) << c.from;
    }
    // The language outlives the test, so it is put back to Russian for those that follow.
    i18n::set_current_lang(i18n::Lang::Ru);
}

}  // namespace
