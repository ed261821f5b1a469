/*
 * Checks the parts of a gallery cell that can be computed without drawing, so no ImGui frame is
 * started here. A CellInput goes in and its style, mark chips or caption is compared with expected
 * values; thumbnail geometry and column counts are checked from plain numbers. On the way out, a
 * menu's choices are merged into a CellOutcome, and outcomes are recorded into the gallery's
 * actions. The tests that depend on the language set it themselves and leave Russian behind, since
 * the setting is shared by the process.
 */
#include <gtest/gtest.h>

#include "kavelon_app/gallery/gallery_cell.hpp"
#include "kavelon_app/gallery/grid_view.hpp"
#include "kavelon_i18n/i18n.hpp"

namespace {

using kavelon_app::CellInput;
using kavelon_app::CellOutcome;
using kavelon_app::CellStyle;
using kavelon_app::FillRole;
using kavelon_app::FrameRole;
using kavelon_app::MarkChip;
using kavelon_app::Rgba;
namespace colours = kavelon_app::colours;

// The name is printed when a case fails. `series` only says whether the frame has a series colour;
// the loop supplies the colour.
struct StyleCase {
    const char* name;
    bool marked, picked, tag_marked, active, series;
    CellStyle expected;
};

TEST(CellStyle, TheFirstStateThatHoldsDecidesFrameAndFill) {
    // Frame and fill follow separate orders. The frame goes by marked, picked, tag-marked, active,
    // then outline. Marked and picked also rule out a fill; otherwise active comes before the
    // series tint, and a tag mark has no say in the fill.
    const StyleCase cases[] = {
        {"marked wins over everything", true, true, true, true, true, {FrameRole::Marked, FillRole::None}},
        {"picked", false, true, true, true, true, {FrameRole::Selection, FillRole::None}},
        {"tag-marked and active", false, false, true, true, true, {FrameRole::TagMarked, FillRole::Active}},
        {"tag-marked in a series", false, false, true, false, true, {FrameRole::TagMarked, FillRole::SeriesTint}},
        {"tag-marked alone", false, false, true, false, false, {FrameRole::TagMarked, FillRole::None}},
        {"active, even in a series", false, false, false, true, true, {FrameRole::Active, FillRole::Active}},
        {"plain in a series", false, false, false, false, true, {FrameRole::Outline, FillRole::SeriesTint}},
        {"plain", false, false, false, false, false, {FrameRole::Outline, FillRole::None}},
    };
    for (const StyleCase& c : cases) {
        // A new input for each case, so no state carries over. Its `frame` is never set, as the
        // style depends on the flags and the series colour alone.
        CellInput in;
        in.is_marked = c.marked;
        in.is_picked = c.picked;
        in.is_tag_marked = c.tag_marked;
        in.is_active = c.active;
        if (c.series) in.series_color = Rgba{59, 130, 246, 255};
        EXPECT_EQ(kavelon_app::cell_style(in), c.expected) << c.name;
    }
}

TEST(CellColours, TheSeriesTintRoundsToNearestAndTagInkFollowsTheTag) {
    // Each channel is scaled by 42/255: 59 gives 9.7 and becomes 10, 246 gives 40.5 and becomes
    // 41. Cutting off the fraction would give 9 and 40.
    EXPECT_EQ(colours::series_tint({59, 130, 246, 255}), (Rgba{10, 21, 41, 42}));
    // The two ends: 255 becomes the alpha itself, and 3 gives 0.49, which rounds down to 0.
    EXPECT_EQ(colours::series_tint({255, 0, 3, 255}), (Rgba{42, 0, 0, 42}));
    EXPECT_EQ(colours::text_on({255, 255, 0}), (Rgba{0, 0, 0, 255}));
    // A grey sits exactly on the limit whatever the weights of the channels, as long as they add
    // up to one.
    EXPECT_EQ(colours::text_on({150, 150, 150}), (Rgba{255, 255, 255, 255})) << "150 is not above 150";
    EXPECT_EQ(colours::text_on({229, 57, 53}), (Rgba{255, 255, 255, 255}));
}

// Only id, name and colour vary between the tags here. The name must be valid, because the result
// of parse is dereferenced unchecked.
kavelon_domain::Tag tag(const char* id, const char* name, kavelon_domain::TagColor color) {
    return {kavelon_domain::TagId(id), *kavelon_domain::TagName::parse(name), color, 0, true};
}

std::vector<std::string> texts(const std::vector<MarkChip>& chips) {
    std::vector<std::string> out;
    for (const auto& c : chips) out.push_back(c.text);
    return out;
}

TEST(CellMarks, InTheirOrderAndSmallCellsShowOneTag) {
    i18n::set_current_lang(i18n::Lang::En);
    kavelon_gallery::GalleryItem frame;
    frame.gps = kavelon_domain::GpsCoordinates{55.75139, -37.6184};
    CellInput in;
    in.frame = &frame;
    in.is_marked = in.is_picked = in.is_tag_marked = in.is_edited = in.is_exported = true;
    in.series_color = Rgba{236, 72, 153, 255};
    // White and dark blue are chosen from both sides of the ink limit, so the chips below need
    // black and white text in turn.
    in.frame_tags = {tag("tag-1", "Birds", {255, 255, 255}), tag("tag-2", "Sea", {0, 0, 128}), tag("tag-3", "Sky", {1, 2, 3})};
    const auto chips = kavelon_app::cell_marks(in, false);
    // The order is fixed: five state flags, the series, the position, then the tags as given. The
    // indices used below rely on it. The position is rounded to three decimals, so 55.75139 reads
    // 55.751.
    EXPECT_EQ(texts(chips), (std::vector<std::string>{"✖ To trash", "✔ To comparison", "☑ to tag", "Edited", "Exported",
                                                      "≈ series", "55.751, -37.618", "Birds", "Sea", "Sky"}));
    EXPECT_EQ(chips[0].ink, colours::MARKED);
    EXPECT_FALSE(chips[0].background);
    EXPECT_EQ(chips[3].hover, "Show the frame without edits to judge the result");
    EXPECT_EQ(chips[5].background, in.series_color);
    EXPECT_FALSE(chips[6].ink) << "the position is weak text";
    EXPECT_EQ(chips[7].ink, (Rgba{0, 0, 0, 255}));
    EXPECT_EQ(chips[8].ink, (Rgba{255, 255, 255, 255}));
    EXPECT_EQ(chips[8].background, (Rgba{0, 0, 128, 255}));

    // A small cell keeps the seven marks before the tags and only the first tag, which makes eight
    // chips instead of ten.
    EXPECT_EQ(texts(kavelon_app::cell_marks(in, true)).back(), "Birds");
    EXPECT_EQ(kavelon_app::cell_marks(in, true).size(), 8u);
    CellInput plain;
    plain.frame = &frame;
    // `plain` points at this frame, so clearing the position here still reaches the call below.
    // Without flags, series, position or tags no chip remains.
    frame.gps.reset();
    EXPECT_TRUE(kavelon_app::cell_marks(plain, false).empty());
    i18n::set_current_lang(i18n::Lang::Ru);
}

TEST(CellCaption, NamesWhereTheTimeCameFrom) {
    kavelon_gallery::GalleryItem frame;
    frame.taken_at.timestamp = kavelon_domain::Timestamp(1'709'646'300);  // 2024-03-05 13:45 UTC
    // Six sources share three labels: both EXIF dates, both disk dates and both file dates read
    // alike.
    const std::pair<kavelon_domain::DateSource, const char*> sources[] = {
        {kavelon_domain::DateSource::DateTimeOriginal, "EXIF"}, {kavelon_domain::DateSource::DateTime, "EXIF"},
        {kavelon_domain::DateSource::DiskCreated, "Disk"},      {kavelon_domain::DateSource::DiskModified, "Disk"},
        {kavelon_domain::DateSource::FileCreated, "file"},      {kavelon_domain::DateSource::FileModified, "file"},
    };
    i18n::set_current_lang(i18n::Lang::En);
    for (const auto& [source, label] : sources) {
        frame.taken_at.source = source;
        EXPECT_EQ(kavelon_app::caption(frame), std::string("03/05/2024 13:45 · ") + label);
    }
    i18n::set_current_lang(i18n::Lang::Ru);
    // The frame still has the loop's last source, FileModified, hence the file label. The language
    // changes the order of the date as well as the word.
    EXPECT_EQ(kavelon_app::caption(frame), "05.03.2024 13:45 · файл");
}

// EXPECT_FLOAT_EQ allows for a few units of rounding in the last place; `what` tells which point
// was off.
void expect_point(ImVec2 got, ImVec2 want, const char* what) {
    EXPECT_FLOAT_EQ(got.x, want.x) << what;
    EXPECT_FLOAT_EQ(got.y, want.y) << what;
}

TEST(ThumbnailQuad, FitsCentredAndTurnsClockwise) {
    // 400 × 300 turned once is 300 wide and 400 high: 101.25 × 135 in 180 × 135.
    const auto q = kavelon_app::thumbnail_quad(ImVec2(10, 20), ImVec2(190, 155), 400, 300, 1);
    // The scale is the smaller of 180/300 and 135/400, which is 0.3375. The height fills the box,
    // so y starts at its top, and the spare width of 78.75 is split into 39.375 on each side.
    expect_point(q.corners[0], ImVec2(10 + 39.375f, 20), "top-left");
    expect_point(q.corners[2], ImVec2(10 + 39.375f + 101.25f, 155), "bottom-right");
    // The top-left corner shows the image's bottom-left: a clockwise turn.
    expect_point(q.uvs[0], ImVec2(0, 1), "uv 0");
    // Corners and uvs share one order, clockwise from the top-left. After the turn the top-right
    // corner shows the image's top-left, and the others follow round.
    expect_point(q.uvs[1], ImVec2(0, 0), "uv 1");
    expect_point(q.uvs[2], ImVec2(1, 0), "uv 2");
    expect_point(q.uvs[3], ImVec2(1, 1), "uv 3");

    // The scale is the smaller of 100/50 and 100/25, so the image doubles to 100 × 50 and is
    // centred between y 25 and 75.
    const auto straight = kavelon_app::thumbnail_quad(ImVec2(0, 0), ImVec2(100, 100), 50, 25, 0);
    expect_point(straight.corners[0], ImVec2(0, 25), "enlarged without limit");
    expect_point(straight.corners[2], ImVec2(100, 75), "enlarged without limit");
    expect_point(straight.uvs[0], ImVec2(0, 0), "unturned");
    const auto half = kavelon_app::thumbnail_quad(ImVec2(0, 0), ImVec2(100, 100), 50, 25, 2);
    expect_point(half.uvs[0], ImVec2(1, 1), "half turn");
    // A width of zero must not end in a division by zero; the quad shrinks to a point instead.
    const auto empty = kavelon_app::thumbnail_quad(ImVec2(0, 0), ImVec2(100, 100), 0, 25, 0);
    expect_point(empty.corners[0], ImVec2(50, 50), "no size: a point at the centre");
    expect_point(empty.corners[2], ImVec2(50, 50), "no size: a point at the centre");
}

TEST(CellOutcomeRecord, CopiesWithThePhotoIdLaterValuesWinFlagsAdd) {
    kavelon_gallery::GalleryItem a;
    a.id = kavelon_domain::PhotoId("a");
    kavelon_gallery::GalleryItem b;
    b.id = kavelon_domain::PhotoId("b");
    CellOutcome first;
    first.clicked = first.range = first.compare = true;
    first.toggle_tag = kavelon_domain::TagId("tag-1");
    first.copy_text = kavelon_app::CopyText{"a.jpg", 0};
    CellOutcome second;
    second.open = second.pick = second.toggle_mark = true;
    second.assign_tag = kavelon_domain::TagId("tag-2");
    second.new_tag = kavelon_app::NewTag{"Sea", {229, 57, 53}};
    second.copy_text = kavelon_app::CopyText{"/b.jpg", 1};
    kavelon_app::GalleryActions actions;
    // Both outcomes go into the same actions, and the order matters: the second copy text replaces
    // the first, while the click, the range and the toggled tag of the first remain.
    CellOutcome::record(first, a, actions);
    CellOutcome::record(second, b, actions);
    kavelon_app::GalleryActions expected;
    // The click keeps the id of `a` although `b` is recorded later, because the second outcome has
    // no click to replace it. `range` and `compare` are plain flags and carry no id.
    expected.clicked = a.id;
    expected.range = expected.compare = true;
    expected.toggle_tags = kavelon_app::PhotoTag{a.id, kavelon_domain::TagId("tag-1")};
    expected.open = expected.pick = expected.toggle_mark = b.id;
    expected.assign_tag = kavelon_app::PhotoTag{b.id, kavelon_domain::TagId("tag-2")};
    expected.create_tag = kavelon_app::CreateTagRequest{b.id, "Sea", {229, 57, 53}};
    expected.copy_text = "/b.jpg";
    expected.copy_kind = 1;
    // The whole record is compared, so a field that was set by mistake fails the test too.
    EXPECT_EQ(actions, expected);
}

TEST(CellOutcomeMerge, MenuFlagsAddAndItsValuesReplace) {
    CellOutcome out;
    // Set before the merge and left unset in the menu: it must survive, as a flag that is off in
    // the menu does not clear one that is on.
    out.toggle_mark = true;
    out.copy_text = kavelon_app::CopyText{"old", 0};
    kavelon_app::CellMenu menu;
    menu.toggle_pick = menu.compare = menu.clear_selection = menu.open = menu.copy_image = true;
    menu.copy_text = kavelon_app::CopyText{"new", 1};
    out.merge(menu);
    // The menu's toggle_pick arrives as `pick` in the outcome.
    EXPECT_TRUE(out.pick && out.compare && out.clear_selection && out.open && out.toggle_mark);
    EXPECT_EQ(out.copy_text, (kavelon_app::CopyText{"new", 1}));
}

struct ColumnsCase {
    float available;
    std::size_t expected;
};

TEST(TileColumns, AsManyAsFitAndNeverFewerThanOne) {
    // n tiles need n × 180 + (n - 1) × 8: four take 720 + 24 = 744, so 743 holds only three.
    // Widths too small for one tile, zero and negative ones included, still give one column.
    const ColumnsCase cases[] = {{744.0f, 4}, {743.0f, 3}, {180.0f, 1}, {50.0f, 1}, {-400.0f, 1}, {0.0f, 1}};
    for (const ColumnsCase& c : cases) EXPECT_EQ(kavelon_app::tile_columns(c.available, 8.0f, 180.0f), c.expected) << c.available;
    // NaN has no integer value, and converting it would be undefined, so it also gives one column.
    EXPECT_EQ(kavelon_app::tile_columns(std::numeric_limits<float>::quiet_NaN(), 8.0f, 180.0f), 1u);
    // About 5e27 columns would fit, more than std::size_t can hold. The count stops at its
    // maximum, since an out-of-range conversion from float is undefined.
    EXPECT_EQ(kavelon_app::tile_columns(1e30f, 8.0f, 180.0f), std::numeric_limits<std::size_t>::max());
}

}  // namespace
