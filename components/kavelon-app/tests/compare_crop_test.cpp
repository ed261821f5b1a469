/*
 * Checks the geometry behind the compare view as plain calculations, with no window. The magnet
 * tests cover where a panned picture snaps against a frame. The fixed-frame tests go from the
 * largest frame of a ratio, through the zoom that covers it, to fixed_frame_view, which combines
 * both with a drag and a zoom step. The free-crop tests turn drags in screen pixels into fractions
 * of the picture.
 */
#include <gtest/gtest.h>

#include <limits>

#include "kavelon_app/compare/crop_geometry.hpp"
#include "kavelon_app/compare/frame_align.hpp"

namespace {

namespace crop = kavelon_app::compare::crop;
namespace align = kavelon_app::compare::frame_align;
using align::Magnet;
using align::MagnetKind;
using kavelon_app::compare::Rect;
using kavelon_app::compare::Vec2;
using kavelon_app::compare::View;
using kavelon_domain::NormalizedCrop;

// Compares within 1e-5, since the fractions come from float divisions; the label tells which case
// failed.
void expect_crop(const NormalizedCrop& got, const NormalizedCrop& want, const char* what) {
    EXPECT_NEAR(got.x, want.x, 1e-5) << what;
    EXPECT_NEAR(got.y, want.y, 1e-5) << what;
    EXPECT_NEAR(got.width, want.width, 1e-5) << what;
    EXPECT_NEAR(got.height, want.height, 1e-5) << what;
}

TEST(CompareMagnets, OneAxisInOffsetOrderWithoutNearDuplicates) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float low, high, middle, origin;
        std::vector<Magnet> expected;
    };
    // A magnet's offset is its position minus the origin: 100, 200 and 300 from an origin of 150
    // give -50, 50 and 150. The low bound is End and the high one Start. Any value that is not
    // finite yields no magnets.
    const Case cases[] = {
        {100, 300, 200, 150, {{-50, MagnetKind::End}, {50, MagnetKind::Centre}, {150, MagnetKind::Start}}},
        // The picture exactly fills the frame: it cannot move.
        {200, 200, 200, 0, {}},
        {nan, 300, 200, 0, {}},
        {100, inf, 200, 0, {}},
        {100, 300, nan, 0, {}},
        // The frame's centre on a bound collapses into the first of them.
        {100, 300, 100, 0, {{100, MagnetKind::End}, {300, MagnetKind::Start}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(align::axis_magnets(c.low, c.high, c.middle, c.origin), c.expected) << c.low << " " << c.high;
    }
}

TEST(CompareMagnets, SnapTakesTheNearestMagnetWithinTheDistance) {
    // Cell centred on (500, 300); frame 400 × 200 around it; a picture
    // 600 × 200 can slide 100 either way on x and not at all on y.
    const Rect cell{{0, 0}, {1000, 600}};
    const Rect frame{{300, 200}, {700, 400}};
    const Vec2 picture{600, 200};
    struct Case {
        Vec2 pan;
        std::optional<align::AxisSnap> x;
    };
    // Each result holds the pan to snap to, the distance to it and the kind. The limit of 8 is
    // inclusive: -8 snaps to 0, while 9 is too far from 0 and from 100. A pan of 95 is 5 away from
    // 100 and goes there.
    const Case cases[] = {
        {{0, 0}, align::AxisSnap{0, 0, MagnetKind::Centre}},
        {{6, 0}, align::AxisSnap{0, 6, MagnetKind::Centre}},
        {{-8, 0}, align::AxisSnap{0, 8, MagnetKind::Centre}},
        {{9, 0}, std::nullopt},
        {{95, 0}, align::AxisSnap{100, 5, MagnetKind::Start}},
        {{-97, 0}, align::AxisSnap{-100, 3, MagnetKind::End}},
    };
    for (const Case& c : cases) {
        const align::FrameSnap snap = align::align_snap(cell, frame, picture, c.pan, 8.0f);
        EXPECT_EQ(snap.x, c.x) << c.pan.x;
        EXPECT_FALSE(snap.y) << "a picture as high as the frame has no y magnets";
    }
}

TEST(CompareFixedFrame, LargestFrameOfTheRatioInsideTheInset) {
    struct Case {
        Rect area;
        float ratio;
        Rect expected;
    };
    // The inset is 8 on each side, so 416 × 216 leaves 400 × 200. Ratio 2 fills that; ratio 1 is
    // limited by the height to 200 × 200 and centred at x = 208, giving 108 to 308. In the third
    // case the width of 100 is the limit, and ratio 0.5 makes the height 200.
    const Case cases[] = {
        {{{0, 0}, {416, 216}}, 2.0f, {{8, 8}, {408, 208}}},
        {{{0, 0}, {416, 216}}, 1.0f, {{108, 8}, {308, 208}}},
        {{{0, 0}, {116, 516}}, 0.5f, {{8, 158}, {108, 358}}},
        // No room left inside the inset: an empty frame at the centre.
        {{{0, 0}, {16, 100}}, 1.0f, {{8, 50}, {8, 50}}},
    };
    for (const Case& c : cases) EXPECT_EQ(crop::fixed_frame(c.area, c.ratio), c.expected) << c.ratio;
}

TEST(CompareFixedFrame, CoverZoomAndCropUnderTheFrame) {
    const Rect frame{{100, 100}, {300, 300}};
    // At fit 0.5 the texture is 200 × 100 and the frame 200 × 200, so the height needs a zoom of
    // 2. The result is held between 0.1 and 8: a zero side or a zero fit gives 0.1, and a 1 × 1
    // texture, which would need 200, gives 8.
    EXPECT_FLOAT_EQ(crop::cover_zoom(frame, 0.5f, {400, 200}), 2.0f);
    EXPECT_FLOAT_EQ(crop::cover_zoom(frame, 0.5f, {800, 800}), 0.5f);
    EXPECT_FLOAT_EQ(crop::cover_zoom(frame, 0.5f, {0, 200}), 0.1f);
    EXPECT_FLOAT_EQ(crop::cover_zoom(frame, 0.0f, {400, 200}), 0.1f);
    EXPECT_FLOAT_EQ(crop::cover_zoom(frame, 1.0f, {1, 1}), 8.0f);
    expect_crop(crop::crop_of_frame(frame, {{0, 0}, {400, 400}}), {0.25f, 0.25f, 0.5f, 0.5f}, "inside");
    // The picture starts 100 to the right of the frame's left edge. The crop keeps its width of
    // 200 / 400 = 0.5 and its x is held at 0 instead of going negative.
    expect_crop(crop::crop_of_frame(frame, {{200, 0}, {400, 400}}), {0.0f, 0.25f, 0.5f, 0.5f}, "overhanging");
    expect_crop(crop::crop_of_frame(frame, {{0, 0}, {0, 400}}), {0, 0, 1, 1}, "no picture");
}

TEST(CompareFixedFrame, PictureAlwaysCoversTheFrame) {
    const Rect area{{0, 0}, {416, 216}};
    const Vec2 texture{800, 400};
    const float fit = 0.5f;  // the texture fits as 400 × 200
    const float wide = 2.0f, square = 1.0f;
    // Zoomed out by the wheel below the cover zoom: held at it.
    const crop::FixedView out = crop::fixed_frame_view(area, wide, fit, texture, {1.0f, {0, 0}}, {}, 0.5f);
    EXPECT_FLOAT_EQ(out.view.zoom, 1.0f);
    EXPECT_EQ(out.view.pan, (kavelon_edit::Pan{0, 0}));
    expect_crop(out.crop, {0, 0, 1, 1}, "the whole picture under a frame of its ratio");
    // Dragged far to the left: the picture's right edge stops on the frame's.
    const crop::FixedView dragged = crop::fixed_frame_view(area, square, fit, texture, {1.0f, {0, 0}}, {-500, 30}, 1.0f);
    EXPECT_FLOAT_EQ(dragged.view.pan.x, -100.0f);
    EXPECT_FLOAT_EQ(dragged.view.pan.y, 0.0f);
    EXPECT_FLOAT_EQ(dragged.picture.max.x, dragged.frame.max.x);
    expect_crop(dragged.crop, {0.5f, 0, 0.5f, 1}, "the right half");
    // A picture exactly as wide as the frame has nothing to snap to on x.
    EXPECT_FALSE(align::align_snap(area, out.frame, out.picture.size(), {0, 0}, 8.0f).x);
    // A zero-sided texture leaves the minimum zoom and the frame empty of it.
    const crop::FixedView empty = crop::fixed_frame_view(area, wide, fit, {0, 0}, {1.0f, {0, 0}}, {}, 1.0f);
    EXPECT_FLOAT_EQ(empty.view.zoom, 1.0f);
    expect_crop(empty.crop, {0, 0, 1, 1}, "no picture");
}

TEST(CompareFreeCrop, MoveAndCornersStayInsideTheFrame) {
    const Rect picture{{100, 100}, {500, 300}};  // 400 × 200
    const NormalizedCrop start{0.25f, 0.25f, 0.5f, 0.5f};
    struct Case {
        const char* name;
        NormalizedCrop got, expected;
    };
    // The drag is divided by the picture's size: 40 of 400 and 20 of 200 are both 0.1. A move
    // keeps the size and stops at x = 1 - 0.5 = 0.5. A corner drag holds the opposite corner, so
    // TopLeft moves x and y by 0.1 and shrinks both sides by 0.1. With a picture of zero size the
    // offset is added as it stands, which avoids a division by zero.
    const Case cases[] = {
        {"move", crop::moved_crop(start, picture, {40, -20}), {0.35f, 0.15f, 0.5f, 0.5f}},
        {"move past the edge", crop::moved_crop(start, picture, {400, 0}), {0.5f, 0.25f, 0.5f, 0.5f}},
        {"top left", crop::dragged_corner(start, picture, crop::Corner::TopLeft, {40, 20}), {0.35f, 0.35f, 0.4f, 0.4f}},
        {"top right", crop::dragged_corner(start, picture, crop::Corner::TopRight, {40, 20}), {0.25f, 0.35f, 0.6f, 0.4f}},
        {"bottom left", crop::dragged_corner(start, picture, crop::Corner::BottomLeft, {40, 20}),
         {0.35f, 0.25f, 0.4f, 0.6f}},
        {"bottom right", crop::dragged_corner(start, picture, crop::Corner::BottomRight, {40, 20}),
         {0.25f, 0.25f, 0.6f, 0.6f}},
        // Inwards past 1 %: the size stays at 0.01 and the edge moves on.
        {"past the minimum", crop::dragged_corner(start, picture, crop::Corner::TopLeft, {300, 0}),
         {0.99f, 0.25f, 0.01f, 0.5f}},
        {"no picture size", crop::moved_crop(start, {{0, 0}, {0, 0}}, {0.1f, 0}), {0.35f, 0.25f, 0.5f, 0.5f}},
    };
    for (const Case& c : cases) expect_crop(c.got, c.expected, c.name);
    // 0.25 of 400 and of 200 are added to the picture's origin (100, 100), giving (200, 150). The
    // handle is a 14 × 14 square centred on the corner, here (200, 250).
    EXPECT_EQ(crop::crop_rect(picture, start), (Rect{{200, 150}, {400, 250}}));
    EXPECT_EQ(crop::handle_rect({{200, 150}, {400, 250}}, crop::Corner::BottomLeft), (Rect{{193, 243}, {207, 257}}));
}

}  // namespace
