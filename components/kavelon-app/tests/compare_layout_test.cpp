/*
 * Checks the geometry and input arithmetic of the comparison view as plain functions: numbers go
 * in and numbers come out, with no window and no comparison object. The grid tests follow the way
 * from a room and two split ratios to column widths and row heights, on to cell origins and
 * divider handles, and back from a divider drag to a new split. The others cover the panel
 * threshold, the pan glide, the zoom keys, straightening and the wheel. Expected values are
 * literals or short formulas, so changing a gap, limit or rate means working out the affected rows
 * again.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "kavelon_app/compare/layout.hpp"

namespace {

namespace compare = kavelon_app::compare;
using compare::Vec2;
using kavelon_settings::EditPanelMode;

// Automatic needs both sides to reach 960 by 620, bounds included; one less on either side hides
// the panel. Shown and Hidden ignore the window size.
TEST(CompareLayout, AutomaticPanelNeedsTheWholeThreshold) {
    struct Case {
        EditPanelMode mode;
        Vec2 window;
        bool shown;
    };
    const Case cases[] = {
        {EditPanelMode::Automatic, {959, 620}, false}, {EditPanelMode::Automatic, {960, 620}, true},
        {EditPanelMode::Automatic, {960, 619}, false}, {EditPanelMode::Automatic, {1920, 1080}, true},
        {EditPanelMode::Shown, {300, 200}, true},      {EditPanelMode::Hidden, {1920, 1080}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(compare::panel_shown_for(c.mode, c.window), c.shown) << c.window.x << "x" << c.window.y;
    }
}

// A column gets its share of the room less a gap of 4, then loses 18 more; rows lose only the gap.
// With splits 0.25 and 0.75 in 960 by 620 that gives 956 * 0.25 − 18 = 221 and 956 * 0.75 − 18 =
// 699 across, 616 * 0.75 = 462 and 616 * 0.25 = 154 down. A single column or row has no gap: 960 −
// 18 = 942, and 620.
TEST(CompareLayout, GridOfOneToFourFrames) {
    struct Case {
        std::size_t frames;
        Vec2 room;
        float column_split, row_split;
        // The lengths of these lists are also the expected column and row counts. Three frames use
        // the same two by two grid as four.
        std::vector<float> widths, heights;
    };
    const Case cases[] = {
        {1, {960, 620}, 0.5f, 0.5f, {942}, {620}},
        {2, {960, 620}, 0.5f, 0.5f, {460, 460}, {620}},
        {3, {960, 620}, 0.5f, 0.5f, {460, 460}, {308, 308}},
        {4, {960, 620}, 0.25f, 0.75f, {221, 699}, {462, 154}},
        // Splits outside 0.2 … 0.8 are brought back first.
        {4, {1004, 624}, 0.05f, 0.95f, {182, 782}, {496, 124}},
        // Narrow rooms keep every side at 80 at least.
        {4, {100, 100}, 0.5f, 0.5f, {80, 80}, {80, 80}},
        {2, {-50, 0}, 0.5f, 0.5f, {80, 80}, {80}},
    };
    for (const Case& c : cases) {
        const compare::GridLayout grid = compare::grid_layout(c.frames, c.room, c.column_split, c.row_split);
        EXPECT_EQ(grid.columns, c.widths.size()) << c.frames;
        EXPECT_EQ(grid.rows, c.heights.size()) << c.frames;
        ASSERT_EQ(grid.column_widths.size(), c.widths.size());
        ASSERT_EQ(grid.row_heights.size(), c.heights.size());
        for (std::size_t i = 0; i < c.widths.size(); ++i) EXPECT_NEAR(grid.column_widths[i], c.widths[i], 1e-3) << c.frames;
        for (std::size_t i = 0; i < c.heights.size(); ++i) EXPECT_NEAR(grid.row_heights[i], c.heights[i], 1e-3) << c.frames;
    }
    // The layout carries the splits after clamping, not the ones passed in.
    const compare::GridLayout clamped = compare::grid_layout(4, {1000, 600}, 0.05f, 0.95f);
    EXPECT_EQ(clamped.column_split, 0.2f);
    EXPECT_EQ(clamped.row_split, 0.8f);
    EXPECT_EQ(compare::grid_layout(0, {960, 620}, 0.5f, 0.5f).columns, 0u);
}

// Cells step by their size plus the gap of 4. A divider is centred on the gap and reaches 6 to
// each side, so it overlaps the cells: the gap starts at 470, its middle is 472 and the column
// divider runs from 466 to 478.
TEST(CompareLayout, CellsAndDividersSitOnTheGaps) {
    const compare::GridLayout grid = compare::grid_layout(4, {960, 620}, 0.5f, 0.5f);
    const Vec2 top_left{10, 20};
    EXPECT_EQ(compare::cell_origin(grid, top_left, 0, 0), (Vec2{10, 20}));
    EXPECT_EQ(compare::cell_origin(grid, top_left, 1, 1), (Vec2{10 + 460 + 4, 20 + 308 + 4}));
    const auto column = compare::column_divider(grid, top_left);
    ASSERT_TRUE(column);
    EXPECT_EQ(column->min, (Vec2{10 + 460 + 2 - 6, 20}));
    EXPECT_EQ(column->max, (Vec2{10 + 460 + 2 + 6, 20 + 308 + 4 + 308}));
    const auto row = compare::row_divider(grid, top_left);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->min, (Vec2{10, 20 + 308 + 2 - 6}));
    EXPECT_EQ(row->max.x, 10 + 460 + 4 + 460);
    // One row, one column: no divider of that kind.
    EXPECT_FALSE(compare::row_divider(compare::grid_layout(2, {960, 620}, 0.5f, 0.5f), top_left));
    EXPECT_FALSE(compare::column_divider(compare::grid_layout(1, {960, 620}, 0.5f, 0.5f), top_left));
}

// The drag is divided by the extent less the gap of 4, so 98 / 980 moves the split by 0.1. With an
// extent of 2 that divisor would be −2 and would turn the drag towards 0.2; the expected 0.8 shows
// that it is kept positive.
TEST(CompareLayout, DividerDragMovesTheSplitWithinItsRange) {
    struct Case {
        float split, delta, extent, expected;
    };
    const Case cases[] = {
        {0.5f, 98.0f, 984.0f, 0.6f},    {0.5f, -98.0f, 984.0f, 0.4f}, {0.5f, 5000.0f, 984.0f, 0.8f},
        {0.5f, -5000.0f, 984.0f, 0.2f}, {0.5f, 1.0f, 2.0f, 0.8f},     {0.3f, 0.0f, 100.0f, 0.3f},
    };
    for (const Case& c : cases) EXPECT_NEAR(compare::dragged_split(c.split, c.delta, c.extent), c.expected, 1e-6);
}

TEST(CompareLayout, GlideEasesOutAndArrivesAfterItsDuration) {
    const kavelon_edit::Glide glide{0, {0, 0}, {100, -50}, 10.0};
    const compare::GlideStep start = compare::glide_step(glide, 10.0);
    EXPECT_EQ(start.pan, (kavelon_edit::Pan{0, 0}));
    EXPECT_FALSE(start.done);
    const compare::GlideStep half = compare::glide_step(glide, 10.09);
    EXPECT_NEAR(half.pan.x, 87.5f, 1e-3);  // 1 − 0.5³
    EXPECT_NEAR(half.pan.y, -43.75f, 1e-3);
    EXPECT_FALSE(half.done);
    const compare::GlideStep end = compare::glide_step(glide, 10.18);
    // Compared exactly, unlike the halfway point: a finished glide has no later step that could
    // correct a remainder.
    EXPECT_EQ(end.pan, (kavelon_edit::Pan{100, -50}));
    EXPECT_TRUE(end.done);
    EXPECT_TRUE(compare::glide_step(glide, 99.0).done);
    // A time before the start counts as no progress; carried on below zero, the easing curve would
    // put the pan behind its starting point.
    EXPECT_EQ(compare::glide_step(glide, 5.0).pan, (kavelon_edit::Pan{0, 0}));
}

// Each key works on the result of the one before. In the last row zoom in makes 2.0 into 2.5 and
// fit then sets 1.0; the other way round it would end at 1.25.
TEST(CompareLayout, ViewKeysInTheirOrder) {
    using compare::View;
    using compare::ViewKeys;
    struct Case {
        View start;
        // Actual size sets the zoom to 1 / fit_scale, so 0.25 gives 4.0. A scale of 0 cannot be
        // inverted, and the zoom stays as it was.
        float fit_scale;
        // The last field is a percentage: 300 gives 3.0 and 1000 is cut to 8.0. It leaves the pan
        // alone, so in the row with all keys the pan of 0, 0 comes from the fit.
        ViewKeys keys;
        View expected;
    };
    const Case cases[] = {
        {{8.0f, {3, 4}}, 1.0f, {true, false, false, false, std::nullopt}, {8.0f, {3, 4}}},
        {{0.1f, {3, 4}}, 1.0f, {false, true, false, false, std::nullopt}, {0.1f, {3, 4}}},
        {{2.0f, {3, 4}}, 1.0f, {true, false, false, false, std::nullopt}, {2.5f, {3, 4}}},
        {{2.0f, {3, 4}}, 1.0f, {false, false, true, false, std::nullopt}, {1.0f, {0, 0}}},
        {{2.0f, {3, 4}}, 0.25f, {false, false, false, true, std::nullopt}, {4.0f, {3, 4}}},
        {{2.0f, {3, 4}}, 0.0f, {false, false, false, true, std::nullopt}, {2.0f, {3, 4}}},
        {{2.0f, {3, 4}}, 1.0f, {false, false, false, false, 1000}, {8.0f, {3, 4}}},
        {{2.0f, {3, 4}}, 1.0f, {false, false, false, false, 300}, {3.0f, {3, 4}}},
        // In, out, fit, actual size, digit: the digit has the last word.
        {{2.0f, {3, 4}}, 0.5f, {true, true, true, true, 100}, {1.0f, {0, 0}}},
        {{2.0f, {3, 4}}, 0.5f, {true, false, true, false, std::nullopt}, {1.0f, {0, 0}}},
    };
    for (const Case& c : cases) {
        const View got = compare::apply_view_keys(c.start, c.fit_scale, c.keys);
        EXPECT_NEAR(got.zoom, c.expected.zoom, 1e-5);
        EXPECT_EQ(got.pan, c.expected.pan);
    }
}

// A sum close to zero becomes exactly 0: 0.5 − 0.496 = 0.004 is dropped, while 0.01, the turn for
// one wheel point with Shift, is kept.
TEST(CompareLayout, StraightenStepsStopAtTheLimitAndSnapToZero) {
    struct Case {
        float angle, delta, expected;
    };
    // Comparisons with NaN are false, so a plain range limit can let it through. It has to reset
    // the angle to 0, or it would stay in every later sum.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {44.9f, 0.5f, 45.0f}, {-44.9f, -0.5f, -45.0f}, {0.5f, -0.496f, 0.0f}, {0.0f, 0.004f, 0.0f},
        {0.0f, 0.01f, 0.01f}, {3.0f, nan, 0.0f},       {1.0f, 2.0f, 3.0f},
    };
    for (const Case& c : cases) EXPECT_NEAR(compare::straightened(c.angle, c.delta), c.expected, 1e-5);
}

kavelon_ui::FrameInput wheel_input(kavelon_ui::Modifiers held, std::vector<kavelon_ui::WheelEvent> wheel,
                                   kavelon_ui::Point smooth) {
    kavelon_ui::FrameInput input;
    input.held = held;
    input.wheel = std::move(wheel);
    input.smooth_scroll = smooth;
    return input;
}

TEST(CompareLayout, WheelStraightensWhileCroppingAndZoomsOtherwise) {
    using kavelon_ui::ScrollUnit;
    const kavelon_ui::Modifiers none{}, shift{false, true, false, false}, alt{false, false, true, false},
        shift_alt{false, true, true, false}, ctrl{true, false, false, true};
    struct Case {
        const char* name;
        // The component with the larger magnitude counts, with its sign: for Alt, −40 beats 30 and
        // gives −40 * 0.002 = −0.08 degrees.
        kavelon_ui::FrameInput input;
        bool crop_mode;
        float straighten, zoom;
    };
    const Case cases[] = {
        {"crop, Shift: 0.01 degree per point", wheel_input(shift, {}, {0, 30}), true, 0.3f, 1.0f},
        {"crop, Shift+Alt: 0.002", wheel_input(shift_alt, {}, {0, 30}), true, 0.06f, 1.0f},
        {"crop, Alt", wheel_input(alt, {}, {-40, 30}), true, -0.08f, 1.0f},
        {"crop, no modifier zooms", wheel_input(none, {}, {0, 40}), true, 0.0f, 1.1f},
        {"Shift zooms by exp(points / 200)",
         wheel_input(shift, {{ScrollUnit::Point, {0, 100}, shift}}, {0, 100}), false, 0.0f, std::exp(0.5f)},
        {"a line counts 40 points", wheel_input(shift, {{ScrollUnit::Line, {0, -1}, shift}}, {}), false, 0.0f,
         std::exp(-0.2f)},
        {"the larger component decides", wheel_input(shift, {{ScrollUnit::Point, {-60, 20}, shift}}, {}), false, 0.0f,
         std::exp(-0.3f)},
        {"Ctrl wheel is the zoom gesture", wheel_input(ctrl, {{ScrollUnit::Point, {0, 200}, ctrl}}, {0, 200}), false,
         0.0f, std::exp(1.0f)},
        {"Ctrl's smoothed remainder does not zoom again", wheel_input(ctrl, {}, {0, 20}), false, 0.0f, 1.0f},
        {"plain wheel: 1 + 0.0025 per point", wheel_input(none, {{ScrollUnit::Point, {0, 40}, none}}, {0, 40}), false,
         0.0f, 1.1f},
        {"nothing", wheel_input(none, {}, {}), false, 0.0f, 1.0f},
    };
    for (const Case& c : cases) {
        const compare::CellWheel got = compare::cell_wheel(c.input, c.crop_mode, 800.0f);
        EXPECT_NEAR(got.straighten_delta, c.straighten, 1e-5) << c.name;
        EXPECT_NEAR(got.zoom_factor, c.zoom, 1e-5) << c.name;
    }
}

}  // namespace
