/*
 * Pins the stored text of the gallery panels, the comparison panels and the gallery sort and view.
 * The template tests compare the output of encode character by character, so version number, key
 * order and default words are all fixed. The rule tables decode short texts on top of the
 * defaults, pair by pair from the left. Rows that repeat a key show whether a bad later value
 * resets the field or leaves the earlier one, and fields differ in this.
 */
#include <gtest/gtest.h>

#include "codec_cases.hpp"
#include "kavelon_settings/compare_ui.hpp"
#include "kavelon_settings/gallery_ui.hpp"
#include "kavelon_settings/gallery_view.hpp"

namespace {

namespace ks = kavelon_settings;
namespace kd = kavelon_domain;
using ks::CompareUiState;
using ks::GalleryUiState;
using ks::GalleryViewSetting;
using settings_test::with;

// The expected value starts from the defaults, so a row also fails if decoding changes a field its
// text does not mention.
GalleryUiState gallery(void (*change)(GalleryUiState&)) { return with(GalleryUiState{}, change); }
CompareUiState compare(void (*change)(CompareUiState&)) { return with(CompareUiState{}, change); }

TEST(GalleryUiCodec, WritesTemplateAndPeriodsWithPaddedYears) {
    EXPECT_EQ(GalleryUiState::encode({}),
              "version=3;fullscreen=0;histogram=0;exif=0;group_by_day=1;orientation=none;edited=all;period=");
    GalleryUiState s;
    // From here each field is given a value other than its default, so one that decode skipped
    // would come back as the default and break the round trip below.
    s.fullscreen = s.histogram = s.exif = true;
    s.group_by_day = false;
    s.orientation = ks::OrientationFilter::Landscape;
    s.edited = ks::EditedFilter::Edited;
    s.period = kd::DatePeriod::month_period(2024, 2);
    const std::string text =
        "version=3;fullscreen=1;histogram=1;exif=1;group_by_day=0;orientation=landscape;edited=edited;period=2024-02";
    EXPECT_EQ(GalleryUiState::encode(s), text);
    EXPECT_EQ(GalleryUiState::decode(text), s);
    // Years are padded to four digits, so 987 is written as 0987 and year 5 as 0005.
    s.period = kd::DatePeriod::year_period(987);
    EXPECT_TRUE(GalleryUiState::encode(s).ends_with(";period=0987"));
    s.period = kd::DatePeriod::for_day(5, 3, 9);
    EXPECT_TRUE(GalleryUiState::encode(s).ends_with(";period=0005-03-09"));
}

TEST(GalleryUiCodec, FieldRules) {
    // Bad values are handled field by field. An orientation other than the known words resets it
    // to all, an unknown edited word keeps the earlier one, and an unreadable or empty period
    // clears it. Periods are checked against the calendar: 2024-02-29 is a leap day and is
    // accepted, 2023-02-29 and month 13 are not. The group flag is on by default, yet the word
    // true turns it off.
    settings_test::expect_decodes<GalleryUiState>({
        {"empty", "", GalleryUiState{}},
        {"portrait", "orientation=portrait",
         gallery([](GalleryUiState& s) { s.orientation = ks::OrientationFilter::Portrait; })},
        {"orientation_other_word_is_all", "orientation=portrait;orientation=all", GalleryUiState{}},
        {"orientation_case", "orientation=Portrait", GalleryUiState{}},
        {"unedited", "edited= unedited ", gallery([](GalleryUiState& s) { s.edited = ks::EditedFilter::Unedited; })},
        {"edited_unknown_keeps_earlier", "edited=edited;edited=bogus",
         gallery([](GalleryUiState& s) { s.edited = ks::EditedFilter::Edited; })},
        {"year", "period=2024", gallery([](GalleryUiState& s) { s.period = kd::DatePeriod::year_period(2024); })},
        {"day_padded", "period= 2024-02-29 ",
         gallery([](GalleryUiState& s) { s.period = kd::DatePeriod::for_day(2024, 2, 29); })},
        {"no_such_day", "period=2023-02-29", GalleryUiState{}},
        {"month_13", "period=2024-13", GalleryUiState{}},
        {"invalid_clears", "period=2024;period=spring", GalleryUiState{}},
        {"empty_clears", "period=2024;period=", GalleryUiState{}},
        {"group_flag", "group_by_day=true", gallery([](GalleryUiState& s) { s.group_by_day = false; })},
    });
}

TEST(CompareUiCodec, WritesTemplate) {
    EXPECT_EQ(CompareUiState::encode({}),
              "version=2;fullscreen=1;side=1;edit=auto;view=1;edit_all=1;crop=1;exif=0;histogram=0");
    CompareUiState s;
    // Again each field leaves its default, so the round trip covers them all.
    s.fullscreen = s.view = s.edit_all = s.crop = false;
    s.exif = s.histogram = true;
    s.side = ks::EditPanelSide::Top;
    s.edit = ks::EditPanelMode::Hidden;
    const std::string text = "version=2;fullscreen=0;side=0;edit=0;view=0;edit_all=0;crop=0;exif=1;histogram=1";
    EXPECT_EQ(CompareUiState::encode(s), text);
    EXPECT_EQ(CompareUiState::decode(text), s);
    s.edit = ks::EditPanelMode::Shown;
    // The semicolons on both sides pin the whole value; a longer one such as 10 would not match.
    EXPECT_NE(CompareUiState::encode(s).find(";edit=1;"), std::string::npos);
}

TEST(CompareUiCodec, FieldRules) {
    const CompareUiState shown = compare([](CompareUiState& s) { s.edit = ks::EditPanelMode::Shown; });
    const CompareUiState hidden = compare([](CompareUiState& s) { s.edit = ks::EditPanelMode::Hidden; });
    // The edit mode is compared as trimmed text: exactly 1 or 0 counts, and other text, even
    // empty, means auto and overrides an earlier pair. The side is read as a number, so +0 works
    // and selects Top. 256 must be refused rather than cut to 8 bits, where it would become 0 and
    // also mean Top.
    settings_test::expect_decodes<CompareUiState>({
        {"empty", "", CompareUiState{}},
        {"edit_shown", "edit=1", shown},
        {"edit_hidden_padded", "edit= 0 ", hidden},
        {"edit_auto", "edit=0;edit=auto", CompareUiState{}},
        {"edit_empty", "edit=1;edit=", CompareUiState{}},
        {"edit_word", "edit=yes", CompareUiState{}},
        {"edit_two_chars", "edit=01", CompareUiState{}},
        {"edit_plus", "edit=+1", CompareUiState{}},
        {"side_left", "side=2", compare([](CompareUiState& s) { s.side = ks::EditPanelSide::Left; })},
        {"side_plus_zero", "side=+0", compare([](CompareUiState& s) { s.side = ks::EditPanelSide::Top; })},
        {"side_3", "side=3", CompareUiState{}},
        {"side_minus", "side=-1", CompareUiState{}},
        {"side_not_8_bit", "side=256", CompareUiState{}},
        {"flags", "fullscreen=0;view=;crop=x", compare([](CompareUiState& s) {
             // All three flags are on by default, so this row shows that 0, an empty value and a
             // stray letter each read as off.
             s.fullscreen = false;
             s.view = false;
             s.crop = false;
         })},
    });
}

TEST(GalleryViewCodec, WritesTemplateAndReadsItsWords) {
    EXPECT_EQ(GalleryViewSetting::encode({}), "version=1;sort=taken_at;dir=asc;view=tiles");
    // The inner braces hold the sort key and direction, the outer value adds the view mode; the
    // three are stored as separate pairs.
    const GalleryViewSetting list{{kd::SortKey::ShortEdge, kd::SortDirection::Descending}, ks::GalleryViewMode::List};
    EXPECT_EQ(GalleryViewSetting::encode(list), "version=1;sort=short_edge;dir=desc;view=list");
    using Case = settings_test::TextCase<GalleryViewSetting>;
    // Empty inner braces stand for the default sort or view. An unknown sort word leaves the
    // earlier name in force, and capitals in dir are not recognised, so the direction stays
    // ascending.
    settings_test::expect_decodes<GalleryViewSetting>({
        Case{"empty", "", GalleryViewSetting{}},
        Case{"small", "view=small", {{}, ks::GalleryViewMode::SmallTiles}},
        Case{"all_words", "sort=gps;dir=desc;view=list",
             {{kd::SortKey::Gps, kd::SortDirection::Descending}, ks::GalleryViewMode::List}},
        Case{"long_edge", "sort= long_edge ", {{kd::SortKey::LongEdge, kd::SortDirection::Ascending}, {}}},
        Case{"unknown_sort_keeps_earlier", "sort=name;sort=size",
             {{kd::SortKey::Name, kd::SortDirection::Ascending}, {}}},
        Case{"dir_case", "dir=DESC", GalleryViewSetting{}},
        Case{"view_unknown", "view=grid", GalleryViewSetting{}},
    });
}

}  // namespace
