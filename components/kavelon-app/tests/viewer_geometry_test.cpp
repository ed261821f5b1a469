/*
 * Pins down the viewer's arithmetic with plain values, without a window or an app. Wheel events
 * become a zoom factor, and step_zoom_and_paging takes a ViewState and one frame's ZoomInput to
 * give the next state and perhaps a page turn. That state has to be passed on from frame to frame,
 * because it carries the wheel remainder and the memory of a zooming movement. The other cases
 * cover fitting, panning, the minimap and the size of a copied image, mostly as tables whose
 * numbers can be worked out by hand.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "kavelon_app/viewer/geometry.hpp"

namespace {

using namespace kavelon_app::viewer;
using kavelon_ui::ScrollUnit;
using kavelon_ui::WheelEvent;

constexpr kavelon_ui::Modifiers SHIFT{false, true, false, false};

WheelEvent wheel(ScrollUnit unit, float x, float y, kavelon_ui::Modifiers mods = SHIFT) { return {unit, {x, y}, mods}; }

// Each event contributes exp(points / 200), where a line counts as 40 points. Factors multiply, so
// 100 points and one line in the same frame give exp(0.5) * exp(0.2), about 2.01.
TEST(ViewerZoom, ShiftWheelEventsMultiplyByTheirLargerAxis) {
    struct Case {
        std::vector<WheelEvent> events;
        float expected;
    };
    const Case cases[] = {
        {{}, 1.0f},
        {{wheel(ScrollUnit::Point, 0, 100)}, std::exp(0.5f)},
        {{wheel(ScrollUnit::Line, 0, -1)}, std::exp(-40.0f / 200.0f)},
        {{wheel(ScrollUnit::Page, 0, 1)}, std::exp(600.0f / 200.0f)},  // a page is the area's height
        {{wheel(ScrollUnit::Point, -120, 30)}, std::exp(-120.0f / 200.0f)},  // x wins when larger
        {{wheel(ScrollUnit::Point, 30, 30)}, std::exp(30.0f / 200.0f)},      // a tie takes y
        {{wheel(ScrollUnit::Point, 0, 100, {})}, 1.0f},                      // plain wheel pages instead
        {{wheel(ScrollUnit::Point, 0, 100), wheel(ScrollUnit::Line, 0, 1)}, std::exp(0.5f) * std::exp(0.2f)},
    };
    for (const Case& c : cases) EXPECT_FLOAT_EQ(wheel_zoom_factor(c.events, 600.0f), c.expected);
}

// One frame with the pointer over the image. A factor of 1 means no wheel zoom, and scrolling set
// to false marks the end of a wheel movement.
ZoomInput hovering(float factor, float scroll, bool scrolling = true) {
    ZoomInput in;
    in.factor = factor;
    in.scroll_y = scroll;
    in.hovered = true;
    in.scrolling = scrolling;
    return in;
}

// A page turn costs 30 points of wheel and at most one happens per frame. From -20, a scroll of
// -100 makes -120, so one page is taken and -90 stays for later frames.
TEST(ViewerPaging, PlainWheelAccumulatesAndPagesOncePerFrame) {
    struct Case {
        float before;
        ZoomInput input;
        float wheel_after;
        std::optional<PageDirection> page;
    };
    // Away from the image the scroll is neither added nor used to clear the sum, so the 10 points
    // already held stay as they are.
    ZoomInput outside = hovering(1.0f, -45.0f);
    outside.hovered = false;
    const Case cases[] = {
        {0.0f, hovering(1.0f, -45.0f), -15.0f, PageDirection::Next},      // towards the user: forward
        {0.0f, hovering(1.0f, 30.0f), 0.0f, PageDirection::Previous},     // exactly the threshold
        {0.0f, hovering(1.0f, 29.0f), 29.0f, std::nullopt},
        {-20.0f, hovering(1.0f, -100.0f), -90.0f, PageDirection::Next},   // the rest waits
        {0.0f, hovering(1.0f, -45.0f, false), 0.0f, PageDirection::Next}, // movement ended: rest dropped
        {10.0f, outside, 10.0f, std::nullopt},                            // not over the image
        {0.0f, hovering(std::exp(0.5f), -45.0f), 0.0f, std::nullopt},     // a zooming frame does not page
    };
    for (const Case& c : cases) {
        const auto [state, page] = step_zoom_and_paging({1.0f, {}, c.before, false}, c.input);
        EXPECT_FLOAT_EQ(state.wheel, c.wheel_after) << c.before << " " << c.input.scroll_y;
        EXPECT_EQ(page, c.page) << c.before << " " << c.input.scroll_y;
    }
}

// Eight frames of -5 add up to -40. The sixth reaches -30 and turns the page, and the last two
// leave -10, too little for another turn.
TEST(ViewerPaging, OneWheelStepSpreadOverFramesPagesExactlyOnce) {
    ViewState state;
    int pages = 0;
    for (int frame = 0; frame < 8; ++frame) {
        auto [next, page] = step_zoom_and_paging(state, hovering(1.0f, -5.0f));
        pages += page ? 1 : 0;
        state = next;
    }
    EXPECT_EQ(pages, 1);
    // The end of the movement drops those -10 points, so the next wheel movement does not start
    // with a head start.
    auto [ended, page] = step_zoom_and_paging(state, hovering(1.0f, 0.0f, false));
    EXPECT_FALSE(page);
    EXPECT_EQ(ended.wheel, 0.0f);
}

TEST(ViewerPaging, TheRestOfAZoomingWheelMovementDoesNotPage) {
    // The -20 held plus this -10 would reach the threshold exactly. Because the frame also zooms,
    // it must not page.
    auto [zoomed, none] = step_zoom_and_paging({1.0f, {}, -20.0f, false}, hovering(std::exp(0.25f), -10.0f));
    EXPECT_FALSE(none);
    EXPECT_FLOAT_EQ(zoomed.zoom, std::exp(0.25f));
    ViewState state = zoomed;
    // Six frames of -20 would be enough for several pages. The state returned by the zooming frame
    // holds them back until the movement ends.
    for (int frame = 0; frame < 6; ++frame) {  // its smoothed remainder
        auto [next, page] = step_zoom_and_paging(state, hovering(1.0f, -20.0f));
        EXPECT_FALSE(page);
        state = next;
    }
    // Only after a frame without scrolling does the wheel page again, and then -30 is enough at
    // once.
    state = step_zoom_and_paging(state, hovering(1.0f, 0.0f, false)).first;  // the movement ends
    EXPECT_EQ(step_zoom_and_paging(state, hovering(1.0f, -30.0f)).second, PageDirection::Next);
}

TEST(ViewerZoom, KeysApplyInOrderAndStayInRange) {
    struct Case {
        float zoom;
        bool in, out, actual, fit;
        std::optional<std::uint32_t> digit;
        float fit_scale;
        float expected;
    };
    const Case cases[] = {
        {1.0f, true, false, false, false, {}, 1.0f, 1.25f},
        {8.0f, true, false, false, false, {}, 1.0f, 8.0f},
        {0.1f, false, true, false, false, {}, 1.0f, 0.1f},
        {1.0f, false, true, false, false, {}, 1.0f, 0.8f},
        {3.0f, false, false, false, true, {}, 1.0f, 1.0f},
        {1.0f, false, false, true, false, {}, 0.25f, 4.0f},  // one texel per point
        {1.0f, false, false, true, false, {}, 0.05f, 8.0f},  // clamped
        {1.0f, false, false, true, false, {}, 0.0f, 1.0f},   // no fit scale: unchanged
        {2.0f, false, false, false, false, 100, 0.25f, 1.0f},  // relative to the fit, not the pixels
        {1.0f, false, false, false, false, 900, 1.0f, 8.0f},
        {1.0f, false, false, false, false, 1000, 1.0f, 8.0f},
        // several in one frame: in, out, fit, actual size, digit
        {1.0f, true, false, false, true, {}, 1.0f, 1.0f},
        {1.0f, true, true, false, false, {}, 1.0f, 1.0f},
        {1.0f, false, false, true, true, {}, 0.5f, 2.0f},
        {1.0f, false, false, true, false, 300, 0.5f, 3.0f},
    };
    for (const Case& c : cases) {
        ZoomInput input;
        input.keys.zoom_in = c.in;
        input.keys.zoom_out = c.out;
        input.keys.actual_size = c.actual;
        input.keys.fit = c.fit;
        input.keys.digit_percent = c.digit;
        input.fit_scale = c.fit_scale;
        const auto [state, page] = step_zoom_and_paging({c.zoom, {5.0f, 5.0f}, 0.0f, false}, input);
        EXPECT_FLOAT_EQ(state.zoom, c.expected) << c.zoom;
        EXPECT_FALSE(page);
    }
}

TEST(ViewerZoom, FitAlsoCentresAndWheelZoomIsClamped) {
    ZoomInput fit;
    fit.keys.fit = true;
    EXPECT_EQ(step_zoom_and_paging({2.0f, {40.0f, -3.0f}, 0.0f, false}, fit).first.pan, (Vec2{0.0f, 0.0f}));
    EXPECT_FLOAT_EQ(step_zoom_and_paging({7.0f, {}, 0.0f, false}, hovering(2.0f, 0.0f)).first.zoom, 8.0f);
    EXPECT_FLOAT_EQ(step_zoom_and_paging({0.2f, {}, 0.0f, false}, hovering(0.25f, 0.0f)).first.zoom, 0.1f);
}

// The smaller of the two side ratios wins. For 4000 by 3000 in 1000 by 500 these are 1/4 and 1/6,
// so 1/6 keeps the whole frame visible. An unknown size or a zero side falls back to 1 instead of
// dividing by zero.
TEST(ViewerGeometry, FitScaleEnlargesSmallFramesAndDefaultsToOne) {
    EXPECT_FLOAT_EQ(fit_scale({1000, 500}, Vec2{4000, 3000}), 1.0f / 6.0f);
    EXPECT_FLOAT_EQ(fit_scale({1000, 800}, Vec2{100, 50}), 10.0f);
    EXPECT_FLOAT_EQ(fit_scale({1000, 800}, std::nullopt), 1.0f);
    EXPECT_FLOAT_EQ(fit_scale({1000, 800}, Vec2{0, 50}), 1.0f);
    // The image area is 22 points lower than the space given, but never under 64: 700 gives 678,
    // while 70 would give 48 and is raised to 64.
    EXPECT_EQ(image_area_size({1280, 700}), (Vec2{1280, 678}));
    EXPECT_EQ(image_area_size({1280, 70}), (Vec2{1280, 64}));
}

// Each axis is limited on its own to half the overhang. A 2000 by 1000 image in 1000 by 800 may
// move 500 sideways and 100 up or down. An axis that fits has no slack and is forced to 0.
TEST(ViewerGeometry, PanStaysInsideTheSlack) {
    struct Case {
        Vec2 pan, shown, area, expected;
    };
    const Case cases[] = {
        {{50, 50}, {800, 600}, {1000, 800}, {0, 0}},          // smaller: centred
        {{500, -500}, {2000, 1000}, {1000, 800}, {500, -100}},  // larger: no empty strip
        {{-900, 20}, {2000, 600}, {1000, 800}, {-500, 0}},
        {{10, 10}, {1000, 800}, {1000, 800}, {0, 0}},
    };
    for (const Case& c : cases) EXPECT_EQ(clamp_pan(c.pan, c.shown, c.area), c.expected);
}

// In the worked sum below, 220 and 176 are 22 % of the area's sides. The area starts at y = 40, so
// the bottom edge of 826 is 840 less a 14-point margin, not a figure taken from the height alone.
TEST(ViewerMinimap, ShownOnlyWhenTheImageOutgrowsTheArea) {
    const Rect area{{0, 40}, {1000, 840}};
    EXPECT_FALSE(minimap_rect(area, {1000, 800}));
    EXPECT_FALSE(minimap_rect(area, {1001, 801}));  // exactly a point larger
    EXPECT_FALSE(minimap_rect(area, {0, 2000}));
    const auto map = minimap_rect(area, {2000, 1000});
    ASSERT_TRUE(map);
    // k = min(220 / 2000, 176 / 1000) = 0.11: 220 × 110 in the bottom-left.
    EXPECT_NEAR(map->width(), 220.0f, 1e-3f);
    EXPECT_NEAR(map->height(), 110.0f, 1e-3f);
    EXPECT_FLOAT_EQ(map->min.x, 14.0f);
    EXPECT_FLOAT_EQ(map->max.y, 826.0f);
    // A small area takes the 56-point floor, a huge one the 340 ceiling.
    EXPECT_NEAR(minimap_rect({{0, 0}, {100, 100}}, {1000, 1000})->width(), 56.0f, 1e-3f);
    EXPECT_NEAR(minimap_rect({{0, 0}, {3000, 3000}}, {6000, 6000})->width(), 340.0f, 1e-3f);
}

// The pan is how far the image centre lies from the view centre. To bring the image's top-left
// corner to the middle, the image moves right and down by half its shown size, 1000 and 500. The
// area is not a parameter, so no slack is applied here.
TEST(ViewerMinimap, PressCentresOnThePointedPlace) {
    const Rect map{{14, 600}, {234, 710}};
    const Vec2 shown{2000, 1000};
    EXPECT_EQ(minimap_pan(map, map.centre(), shown), (Vec2{0, 0}));
    EXPECT_EQ(minimap_pan(map, map.min, shown), (Vec2{1000, 500}));
    EXPECT_EQ(minimap_pan(map, {1000, 1000}, shown), (Vec2{-1000, -500}));  // outside: clamped to the edge
}

// The image spans 2000 by 1000 and the view shows x from 500 to 1500 of it and y from 100 to 900.
// As fractions these are 0.25 to 0.75 and 0.1 to 0.9, which on a 200 by 100 map gives the
// rectangle below.
TEST(ViewerMinimap, OutlineIsTheVisiblePartMapped) {
    const Rect map{{0, 0}, {200, 100}};
    const Rect view{{0, 0}, {1000, 800}};
    const auto part = minimap_view_outline(map, {{-500, -100}, {1500, 900}}, view);
    ASSERT_TRUE(part);
    EXPECT_EQ(*part, (Rect{{50, 10}, {150, 90}}));
    EXPECT_FALSE(minimap_view_outline(map, {{1200, 0}, {3200, 1000}}, view));  // off the view
    EXPECT_FALSE(minimap_view_outline(map, {{10, 0}, {10, 100}}, view));      // no width
}

// The area's centre (500, 400) moved by the pan is (550, 380). Half the size, 200 by 100, on
// either side gives the edges.
TEST(ViewerGeometry, ImageRectFollowsThePan) {
    EXPECT_EQ(image_rect({{0, 0}, {1000, 800}}, {400, 200}, {50, -20}), (Rect{{350, 280}, {750, 480}}));
}

// The short side is rounded and never falls below one pixel: 4000 * 2048 / 6000 = 1365.3 gives
// 1365, 1000 * 2048 / 2049 = 999.5 gives 1000, and 100000 by 1 keeps a height of 1. Smaller images
// are not enlarged.
TEST(ViewerCopy, LongSideIsLimitedTo2048) {
    struct Case {
        std::uint32_t w, h, ew, eh;
    };
    const Case cases[] = {
        {6000, 4000, 2048, 1365}, {2048, 1000, 2048, 1000}, {2049, 1000, 2048, 1000},
        {4000, 6000, 1365, 2048}, {100000, 1, 2048, 1},      {1, 1, 1, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(clipboard_size(c.w, c.h), (std::pair{c.ew, c.eh})) << c.w << "x" << c.h;
    }
}

}  // namespace
