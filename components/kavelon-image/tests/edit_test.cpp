/*
 * Tests the editing steps one by one and then Rgba8Image::apply, which chains them: quarter turns,
 * straightening, crop, tone with curves and brightness, detail steps, then vignette and grain. The
 * single-step tests rely mainly on hand-worked pixels; the tests of apply compare it with the same
 * public steps run in sequence. edited_size is held to the size apply really makes. Frames without
 * pixels and requests too large to allocate have rules of their own, and the last tests demand
 * equal bytes from one thread, several threads and several callers at once.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

#include "frames.hpp"
#include "kavelon_base/log.hpp"
#include "kavelon_image/curve_luts.hpp"
#include "kavelon_image/details.hpp"
#include "kavelon_image/edited_size.hpp"
#include "kavelon_image/effects.hpp"
#include "kavelon_image/rgba8_image.hpp"

namespace kavelon_image {
namespace {

using kavelon_domain::EditRecipe;
using kavelon_domain::NoiseReduction;
using test::at;
using test::Px;

// Red counts the pixels from 1 to 6 in row order and alpha is ten times red, so a misplaced pixel,
// or an alpha that did not travel with it, shows at once.
const Rgba8Image k3x2 = test::from_pixels(3, 2, {{1, 0, 0, 10}, {2, 0, 0, 20}, {3, 0, 0, 30},
                                                 {4, 0, 0, 40}, {5, 0, 0, 50}, {6, 0, 0, 60}});

TEST(RotatedQuarters, OneTurnMovesTopLeftToTopRight) {
    const Rgba8Image r = Rgba8Image::rotated_quarters(k3x2, 1);
    ASSERT_EQ(r.width, 2u);
    ASSERT_EQ(r.height, 3u);
    // (x, y) -> (h - 1 - y, x)
    EXPECT_EQ(at(r, 1, 0), (Px{1, 0, 0, 10}));
    EXPECT_EQ(at(r, 0, 0), (Px{4, 0, 0, 40}));
    EXPECT_EQ(at(r, 0, 2), (Px{6, 0, 0, 60}));
}

TEST(RotatedQuarters, HalfAndCounterClockwiseTurns) {
    const Rgba8Image half = Rgba8Image::rotated_quarters(k3x2, 2);
    ASSERT_EQ(half.width, 3u);
    EXPECT_EQ(at(half, 0, 0), (Px{6, 0, 0, 60}));
    EXPECT_EQ(at(half, 2, 1), (Px{1, 0, 0, 10}));
    const Rgba8Image ccw = Rgba8Image::rotated_quarters(k3x2, 3);
    ASSERT_EQ(ccw.width, 2u);
    ASSERT_EQ(ccw.height, 3u);
    // (x, y) -> (y, w - 1 - x)
    EXPECT_EQ(at(ccw, 0, 2), (Px{1, 0, 0, 10}));
    // Here w = 3, so pixel 6 goes from (2, 1) to (1, 3 - 1 - 2) = (1, 0).
    EXPECT_EQ(at(ccw, 1, 0), (Px{6, 0, 0, 60}));
}

TEST(RotatedQuarters, FullTurnsGiveTheInput) {
    EXPECT_EQ(Rgba8Image::rotated_quarters(k3x2, 4), k3x2);
    Rgba8Image r = k3x2;
    for (int i = 0; i < 4; ++i) r = Rgba8Image::rotated_quarters(r, 1);
    EXPECT_EQ(r, k3x2);
    EditRecipe recipe;
    recipe.rotation_quarters = 4;
    EXPECT_EQ(Rgba8Image::apply(k3x2, recipe), k3x2);
}

TEST(RotatedQuarters, EmptyFrameKeepsItsSize) {
    Rgba8Image empty;
    empty.width = 5;
    empty.height = 2;
    const Rgba8Image r = Rgba8Image::rotated_quarters(empty, 1);
    EXPECT_TRUE(r.pixels.empty());
    // With no pixels to move, the sides are not swapped: 5 x 2 stays 5 x 2 even for an odd number
    // of turns.
    EXPECT_EQ(r.width, 5u);
    EXPECT_EQ(r.height, 2u);
}

TEST(Straightened, DegenerateInputsGiveACopy) {
    const Rgba8Image img = test::pattern(6, 5);
    // An angle of zero, or one that is not finite, leaves the frame alone. So does a frame one
    // pixel wide, even with a usable angle.
    for (float a : {0.0f, std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()})
        EXPECT_EQ(Rgba8Image::straightened(img, a), img) << a;
    const Rgba8Image column = test::pattern(1, 7);
    EXPECT_EQ(Rgba8Image::straightened(column, 10.0f), column);
}

TEST(Straightened, TurnsClockwiseAndFillsTheCorners) {
    // Top half white, bottom half black, 41 x 41: row 20 is the first black one.
    Rgba8Image img = test::solid(41, 41, {255, 255, 255, 255});
    // The first byte of row 20 is 41 * 20 * 4 = 3280; from there only the colours are cleared, so
    // alpha stays 255 for the check at the end.
    for (std::size_t i = 41 * 20 * 4; i < img.pixels.size(); i += 4) img.pixels[i] = img.pixels[i + 1] = img.pixels[i + 2] = 0;
    const Rgba8Image r = Rgba8Image::straightened(img, 10.0f);
    ASSERT_EQ(r.width, 41u);
    ASSERT_EQ(r.height, 41u);
    // A clockwise turn lowers the edge on the right and raises it on the left.
    EXPECT_GT(at(r, 38, 22).r, 200);
    // At 18 columns from the centre a turn of 10 degrees moves the edge by 18 * tan(10) = 3.2
    // rows. Row 22 on the right, only 2 below the centre, is therefore still white, and row 18 on
    // the left is already black.
    EXPECT_LT(at(r, 2, 18).r, 50);
    // The centre maps onto itself.
    EXPECT_EQ(at(r, 20, 20), at(img, 20, 20));
    // The frame keeps its size, so the turned picture is enlarged to cover the corners;
    // transparent ones would show here.
    for (std::size_t i = 3; i < r.pixels.size(); i += 4) ASSERT_EQ(r.pixels[i], 255);

    const Rgba8Image grey = test::solid(9, 6, {90, 90, 90, 255});
    EXPECT_EQ(Rgba8Image::straightened(grey, -30.0f), grey);
}

TEST(Straightened, FortyFiveDegreesOnThreeByThree) {
    // R = 10 x index, row-major.
    Rgba8Image img = test::solid(3, 3, {0, 0, 0, 255});
    for (std::size_t i = 0; i < 9; ++i) img.pixels[i * 4] = static_cast<std::uint8_t>(10 * i);
    const Rgba8Image r = Rgba8Image::straightened(img, 45.0f);
    // Zoom (3 cos + 3 sin) / 2 = 2.1213: the top-left corner samples a third of
    // the way from the left-middle pixel (30) to the centre (40), the
    // top-right corner a third of the way from the top-middle (10) to it.
    EXPECT_EQ(at(r, 0, 0).r, 33);
    // The corner offset sqrt(2) divided by the zoom is 1.4142 / 2.1213 = 2/3, measured from the
    // centre. That gives 40 - 30 * 2/3 = 20 here and 40 - 10 * 2/3 = 33.3 for the corner above.
    EXPECT_EQ(at(r, 2, 0).r, 20);
    EXPECT_EQ(at(r, 1, 1).r, 40);
    EXPECT_EQ(at(r, 2, 2).r, 47);  // from the right-middle (50) towards the centre
}

TEST(Resized, BilinearTwoToFour) {
    const Rgba8Image img = test::from_pixels(2, 1, {{0, 0, 0, 255}, {255, 255, 255, 255}});
    const Rgba8Image r = Rgba8Image::resized(img, 4, 1);
    ASSERT_EQ(r.width, 4u);
    // Pixel centres are aligned: output x samples the source at (x + 0.5) / 2 - 0.5, which is
    // -0.25, 0.25, 0.75 and 1.25. The outer two are held at the borders; the inner two give 63.75
    // and 191.25.
    const std::uint8_t expected[] = {0, 64, 191, 255};
    for (std::uint32_t x = 0; x < 4; ++x) {
        EXPECT_EQ(at(r, x, 0).r, expected[x]);
        EXPECT_EQ(at(r, x, 0).a, 255);
    }
}

TEST(Resized, InterpolatesAlphaAndHandlesDegenerateSizes) {
    const Rgba8Image img = test::from_pixels(2, 1, {{0, 0, 0, 0}, {0, 0, 0, 200}});
    EXPECT_EQ(at(Rgba8Image::resized(img, 4, 1), 1, 0).a, 50);

    const Rgba8Image p = test::pattern(7, 3);
    // A requested side of 0 is raised to 1. An input without pixels, further down, keeps its own
    // size instead of taking the requested one.
    const Rgba8Image one = Rgba8Image::resized(p, 0, 0);
    EXPECT_EQ(one.width, 1u);
    EXPECT_EQ(one.height, 1u);
    EXPECT_EQ(one.pixels.size(), 4u);
    EXPECT_EQ(Rgba8Image::resized(p, 7, 3), p);

    Rgba8Image empty;
    empty.width = 3;
    empty.height = 3;
    const Rgba8Image e = Rgba8Image::resized(empty, 10, 10);
    EXPECT_TRUE(e.pixels.empty());
    EXPECT_EQ(e.width, 3u);
}

// Counts the warnings logged while it lives.
class WarningCount {
public:
    // Installs a counting logger for the whole process. set_logger takes the sink over, so its
    // address is kept in sink_ before the move; that pointer owns nothing. Two counters must not
    // live at the same time, since the logger they replace is shared.
    WarningCount() {
        kavelon_log::detail::reset_for_tests();
        auto sink = std::make_unique<Sink>();
        sink_ = sink.get();
        kavelon_log::set_logger(std::move(sink));
        kavelon_log::set_max_level(kavelon_log::Level::Warn);
    }
    ~WarningCount() { kavelon_log::detail::reset_for_tests(); }
    int count() const { return sink_->warnings; }

private:
    struct Sink : kavelon_log::Logger {
        bool enabled(kavelon_log::Level, std::string_view) const override { return true; }
        void log(const kavelon_log::Record& r) override { warnings += r.level == kavelon_log::Level::Warn; }
        void flush() override {}
        std::atomic<int> warnings{0};
    };
    Sink* sink_;
};

TEST(Resized, RequestsPastTheBufferCapGiveTheEmptyFrame) {
    // None of these may reach the allocator: each would need gigabytes for
    // the frame or for its column table.
    const Rgba8Image p = test::pattern(7, 3);
    // Held in 32 bits, 100000 x 100000 would wrap to 1410065408 pixels, so the product has to be
    // formed in a wider type. The last pair is the smallest request: 16384 x 8193 x 4 is 536936448
    // bytes, one row above 2 to the power 29.
    const std::pair<std::uint32_t, std::uint32_t> too_large[] = {
        {100000, 100000}, {4294967295u, 4}, {4294967295u, 1}, {1, 4294967295u}, {16384, 8193}};
    for (const auto& [w, h] : too_large) {
        // Made anew for each size and destroyed before the next, so every request has to log
        // exactly one warning of its own.
        WarningCount warnings;
        const Rgba8Image r = Rgba8Image::resized(p, w, h);
        EXPECT_EQ(r, Rgba8Image{}) << w << " x " << h;
        EXPECT_EQ(warnings.count(), 1) << w << " x " << h;
    }
    // A wide strip well inside the cap is still made.
    WarningCount warnings;
    const Rgba8Image strip = Rgba8Image::resized(test::from_pixels(2, 1, {{0, 0, 0, 255}, {255, 0, 0, 255}}),
                                                 4'000'000, 1);
    ASSERT_EQ(strip.pixels.size(), 16'000'000u);
    EXPECT_EQ(at(strip, 0, 0).r, 0);
    EXPECT_EQ(at(strip, 3'999'999, 0).r, 255);
    EXPECT_EQ(warnings.count(), 0);
}

// A crop rectangle in fractions of the frame, followed by the pixel rectangle expected from it on
// 100 x 50: x = 0.25 and w = 0.5 give left 25 and width 50, and a width of 0.001, a tenth of a
// column, still gives 1.
struct CropCase {
    float x, y, w, h;
    std::uint32_t left, top, width, height;
};

TEST(Cropped, RectangleRules) {
    const Rgba8Image img = test::pattern(100, 50);
    const CropCase cases[] = {
        {0, 0, 1, 1, 0, 0, 100, 50},
        {0.999f, 0.999f, 0.01f, 0.01f, 99, 49, 1, 1},
        {0.5f, 0.2f, 0.001f, 0.5f, 50, 10, 1, 25},
        {0.25f, 0.5f, 0.5f, 0.5f, 25, 25, 50, 25},
        {0.9f, 0.0f, 0.5f, 1.0f, 90, 0, 10, 50},  // far edge kept inside the frame
    };
    for (const auto& c : cases) {
        EditRecipe recipe;
        recipe.crop = {c.x, c.y, c.w, c.h};
        const Rgba8Image r = Rgba8Image::cropped(img, recipe);
        ASSERT_EQ(r.width, c.width) << c.x << "," << c.y;
        ASSERT_EQ(r.height, c.height) << c.x << "," << c.y;
        EXPECT_EQ(at(r, 0, 0), at(img, c.left, c.top));
        EXPECT_EQ(at(r, c.width - 1, c.height - 1), at(img, c.left + c.width - 1, c.top + c.height - 1));
    }
}

TEST(Cropped, NaNAndNegativeExtentsStillGiveOnePixel) {
    const Rgba8Image img = test::pattern(10, 10);
    EditRecipe recipe;
    // A NaN position counts as 0, and a negative or NaN extent is raised to one pixel. With y =
    // 0.5 on ten rows, that leaves pixel (0, 5).
    recipe.crop = {std::numeric_limits<float>::quiet_NaN(), 0.5f, -2.0f, std::numeric_limits<float>::quiet_NaN()};
    const Rgba8Image r = Rgba8Image::cropped(img, recipe);
    EXPECT_EQ(r.width, 1u);
    EXPECT_EQ(r.height, 1u);
    EXPECT_EQ(at(r, 0, 0), at(img, 0, 5));
}

TEST(Adjusted, NeutralRecipeAndRoundTripOfEveryLevel) {
    Rgba8Image levels;
    levels.width = 256;
    levels.height = 1;
    // Each colour channel runs through all 256 levels, green in reverse, so a byte that does not
    // survive the trip to float and back is found.
    for (int v = 0; v < 256; ++v)
        levels.pixels.insert(levels.pixels.end(), {std::uint8_t(v), std::uint8_t(255 - v), std::uint8_t(v), std::uint8_t(v / 2)});
    EXPECT_EQ(Rgba8Image::adjusted(levels, EditRecipe{}), levels);
    // A brightness too small to move a level still runs the whole stage.
    EditRecipe tiny;
    // 1e-9 * 255 is far below half a level, so rounding must return each byte to where it was.
    tiny.brightness = 1e-9f;
    EXPECT_EQ(Rgba8Image::adjusted(levels, tiny), levels);
}

TEST(Adjusted, BrightnessContrastAndExposure) {
    const Rgba8Image img = test::from_pixels(2, 1, {{0, 100, 200, 7}, {30, 60, 250, 99}});
    EditRecipe white;
    white.brightness = 1;
    EXPECT_EQ(Rgba8Image::adjusted(img, white), test::from_pixels(2, 1, {{255, 255, 255, 7}, {255, 255, 255, 99}}));
    EditRecipe flat;
    // Contrast scales the distance from 128 by contrast + 1, so -1 makes that factor 0 and puts
    // each colour on 128.
    flat.contrast = -1;
    EXPECT_EQ(Rgba8Image::adjusted(img, flat), test::from_pixels(2, 1, {{128, 128, 128, 7}, {128, 128, 128, 99}}));
    EditRecipe nan;
    nan.brightness = std::numeric_limits<float>::quiet_NaN();
    nan.contrast = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(Rgba8Image::adjusted(img, nan), img);
    EditRecipe stop;
    stop.exposure = 0.5f;  // doubles, then clamps
    EXPECT_EQ(Rgba8Image::adjusted(img, stop), test::from_pixels(2, 1, {{0, 200, 255, 7}, {60, 120, 255, 99}}));
    // Contrast 0.5 around 128: 100 -> 86, 200 -> 236 (half away from zero).
    EditRecipe contrast;
    contrast.contrast = 0.5f;
    EXPECT_EQ(at(Rgba8Image::adjusted(img, contrast), 0, 0), (Px{0, 86, 236, 7}));
}

TEST(Adjusted, EveryPixelFollowsTheTripleInterface) {
    const Rgba8Image img = test::pattern(37, 11, 5);
    EditRecipe r;
    r.brightness = -0.1f;
    r.contrast = 0.3f;
    r.exposure = 0.2f;
    r.highlights = 0.4f;
    r.shadows = -0.2f;
    r.white_point = -0.3f;
    r.black_point = 0.15f;
    r.saturation = -0.4f;
    r.vibrance = 0.7f;
    r.temperature = 0.2f;
    r.tint = -0.3f;
    r.curves.rgb.insert_sorted(0.0f, 0.1f);
    r.curves.rgb.insert_sorted(0.4f, 0.5f);
    r.curves.rgb.insert_sorted(1.0f, 0.95f);
    r.curves.green.insert_sorted(0.0f, 0.05f);
    r.curves.green.insert_sorted(1.0f, 1.0f);
    const CurveLuts luts = CurveLuts::build(r.curves);
    const Rgba8Image out = Rgba8Image::adjusted(img, r);
    // The last part of the stage for one channel: clamp, scale to 255, add brightness, then apply
    // contrast around 128. The order matters: with these settings 0.5 gives 127.5 - 25.5 = 102 and
    // then -26 * 1.3 + 128 = 94.2, while contrast first would give 101.85.
    auto finish = [&](float c) {
        float v = std::clamp(c, 0.0f, 1.0f) * 255.0f + r.brightness * 255.0f;
        v = (v - 128.0f) * (r.contrast + 1.0f) + 128.0f;
        return static_cast<std::uint8_t>(std::round(std::clamp(v, 0.0f, 255.0f)));
    };
    for (std::size_t i = 0; i < img.pixels.size(); i += 4) {
        const std::uint8_t* p = img.pixels.data() + i;
        // Tone works on all three channels together, the curves come after it, and finish is last.
        // The lookup tables are built once, since they depend on the recipe alone.
        tone::Rgb t = tone::apply(r, {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f});
        t = CurveLuts::apply(luts, t);
        ASSERT_EQ(out.pixels[i + 0], finish(t.r)) << i / 4;
        ASSERT_EQ(out.pixels[i + 1], finish(t.g)) << i / 4;
        ASSERT_EQ(out.pixels[i + 2], finish(t.b)) << i / 4;
        ASSERT_EQ(out.pixels[i + 3], p[3]);
    }
}

TEST(Adjusted, CurvesActAfterTone) {
    const Rgba8Image img = test::from_pixels(1, 1, {{0, 0, 0, 1}});
    EditRecipe recipe;
    recipe.curves.rgb.insert_sorted(0.0f, 0.2f);
    recipe.curves.rgb.insert_sorted(1.0f, 1.0f);
    EXPECT_EQ(at(Rgba8Image::adjusted(img, recipe), 0, 0), (Px{51, 51, 51, 1}));
}

// Puts work into each stage of apply at once, for the tests of step order, alpha and threads. The
// quarter turn is odd, so width and height are swapped before the crop fractions are applied.
EditRecipe everything() {
    EditRecipe r;
    r.rotation_quarters = 1;
    r.straighten = 3.5f;
    r.crop = {0.1f, 0.05f, 0.8f, 0.9f};
    r.brightness = 0.05f;
    r.contrast = 0.2f;
    r.exposure = 0.1f;
    r.highlights = -0.3f;
    r.shadows = 0.4f;
    r.white_point = 0.1f;
    r.black_point = 0.05f;
    r.saturation = 0.2f;
    r.vibrance = 0.3f;
    r.temperature = -0.1f;
    r.tint = 0.05f;
    r.clarity = 0.4f;
    r.noise_reduction = NoiseReduction::Strong;
    r.sharpen = {0.6f, 1.5f, 0.02f};
    r.vignette = -0.4f;
    r.grain = 0.3f;
    r.curves.rgb.insert_sorted(0.0f, 0.05f);
    r.curves.rgb.insert_sorted(0.5f, 0.55f);
    r.curves.rgb.insert_sorted(1.0f, 1.0f);
    r.curves.blue.insert_sorted(0.0f, 0.0f);
    r.curves.blue.insert_sorted(1.0f, 0.9f);
    return r;
}

TEST(Apply, RunsTheStepsInOrder) {
    const Rgba8Image img = test::pattern(64, 48);
    const EditRecipe r = everything();
    // Each call takes the previous result, so this sequence is the contract for apply. The crop,
    // for one, is measured on the turned and straightened frame; taken earlier, it would cut
    // another region.
    Rgba8Image expected = Rgba8Image::rotated_quarters(img, r.rotation_quarters);
    expected = Rgba8Image::straightened(expected, r.straighten);
    expected = Rgba8Image::cropped(expected, r);
    expected = Rgba8Image::adjusted(expected, r);
    expected = details::noise_reduction(expected, r.noise_reduction);
    expected = details::clarity(expected, r.clarity);
    expected = details::sharpen(expected, r.sharpen);
    expected = effects::vignette(expected, r.vignette);
    expected = effects::grain(expected, r.grain);
    EXPECT_EQ(Rgba8Image::apply(img, r), expected);
}

TEST(Apply, StepsThatChangeNothingAreSkippedWithoutChangingTheResult) {
    // The first step that makes a frame of its own writes it; every other
    // step works on that frame. Each case is checked against the public
    // steps run one after another, on a small frame and on one large
    // enough for the buffers of preview-sized frames.
    EditRecipe tone;
    tone.exposure = 0.3f;
    tone.contrast = 0.2f;
    tone.curves.rgb.insert_sorted(0.0f, 0.1f);
    tone.curves.rgb.insert_sorted(1.0f, 0.9f);
    EditRecipe turned = tone;
    turned.rotation_quarters = 3;
    EditRecipe cut = tone;
    cut.crop = {0.25f, 0.1f, 0.5f, 0.7f};
    EditRecipe straight;
    straight.straighten = -2.0f;
    EditRecipe crop_only;
    crop_only.crop = {0.0f, 0.5f, 1.0f, 0.5f};
    EditRecipe four_turns = tone;
    four_turns.rotation_quarters = 4;
    const std::pair<const char*, EditRecipe> recipes[] = {
        {"tone", tone},       {"turned", turned}, {"cut", cut},        {"straightened", straight},
        {"crop", crop_only},  {"identity", {}},   {"four turns", four_turns},
    };
    for (const Rgba8Image& img : {test::pattern(31, 17, 3), test::pattern(600, 480, 4)}) {
        for (const auto& [name, r] : recipes) {
            // None of these recipes asks for a detail step or an effect, so the comparison ends
            // with the adjustment.
            Rgba8Image expected = Rgba8Image::rotated_quarters(img, r.rotation_quarters);
            expected = Rgba8Image::straightened(expected, r.straighten);
            expected = Rgba8Image::cropped(expected, r);
            expected = Rgba8Image::adjusted(expected, r);
            const Rgba8Image got = Rgba8Image::apply(img, r);
            EXPECT_EQ(got, expected) << name << " on " << img.width << " x " << img.height;
        }
    }
    // A trailing incomplete pixel is carried over as it is.
    Rgba8Image odd = test::pattern(3, 2, 5);
    odd.pixels.insert(odd.pixels.end(), {7, 8});
    // Six pixels take 24 bytes, so the two spare ones sit at 24 and 25. The inequality at the end
    // shows that the complete pixels were edited all the same.
    const Rgba8Image out = Rgba8Image::apply(odd, tone);
    ASSERT_EQ(out.pixels.size(), odd.pixels.size());
    EXPECT_EQ(out.pixels[24], 7);
    EXPECT_EQ(out.pixels[25], 8);
    EXPECT_NE(out, odd);
}

TEST(EditedSize, MatchesTheSizeApplyMakes) {
    struct Case {
        const char* name;
        std::uint8_t quarters;
        float straighten;
        kavelon_domain::NormalizedCrop crop;
    };
    const Case cases[] = {
        {"neutral", 0, 0.0f, {}},
        {"quarter_turn_swaps", 1, 0.0f, {}},
        {"half_turn_keeps", 2, 0.0f, {}},
        {"crop_rounds_outwards", 0, 0.0f, {0.13f, 0.27f, 0.41f, 0.33f}},
        {"turn_then_crop", 3, 0.0f, {0.5f, 0.0f, 0.5f, 0.25f}},
        {"straighten_keeps_size", 1, 7.5f, {0.1f, 0.1f, 0.8f, 0.3f}},
        {"tiny_crop_one_pixel", 0, 0.0f, {0.99f, 0.99f, 0.01f, 0.01f}},
    };
    // Both sides are odd and unequal, so halves do not divide evenly and a forgotten swap after a
    // quarter turn shows.
    const Rgba8Image frame = test::solid(17, 11, Px{9, 9, 9, 255});
    for (const Case& c : cases) {
        EditRecipe recipe;
        recipe.rotation_quarters = c.quarters;
        recipe.straighten = c.straighten;
        recipe.crop = c.crop;
        const Rgba8Image edited = Rgba8Image::apply(frame, recipe);
        EXPECT_EQ(edited_size(17, 11, recipe), (ImageSize{edited.width, edited.height})) << c.name;
    }
    EditRecipe cropped;
    cropped.crop = {0.5f, 0.5f, 0.5f, 0.5f};
    // A frame with a side of 0 keeps its size; the one-pixel minimum of a crop does not apply to
    // it.
    EXPECT_EQ(edited_size(0, 40, cropped), (ImageSize{0, 40}));
    cropped.rotation_quarters = 1;
    // The turn comes first: 6000 x 4000 becomes 4000 x 6000, and half of each side is 2000 x 3000.
    EXPECT_EQ(edited_size(6000, 4000, cropped), (ImageSize{2000, 3000}));
}

TEST(Apply, IdentityRecipeReturnsTheFrame) {
    const Rgba8Image img = test::pattern(33, 17);
    EXPECT_EQ(Rgba8Image::apply(img, EditRecipe{}), img);
}

TEST(Apply, EffectStageRunsWithoutDetailStage) {
    const Rgba8Image img = test::solid(9, 9, {200, 200, 200, 255});
    EditRecipe vignette;
    vignette.vignette = 0.5f;
    const Rgba8Image r = Rgba8Image::apply(img, vignette);
    EXPECT_EQ(r, effects::vignette(img, 0.5f));
    // The vignette leaves the centre alone, and a positive value brightens the corners.
    EXPECT_EQ(at(r, 4, 4).r, 200);
    EXPECT_GT(at(r, 0, 0).r, 200);
}

TEST(Apply, SkipsEffectsWhenNothingAsksForThem) {
    const Rgba8Image img = test::pattern(12, 12);
    // A negative grain is not above 0 and there is no detail step: no effect runs.
    EditRecipe negative;
    negative.grain = -0.5f;
    EXPECT_EQ(Rgba8Image::apply(img, negative), img);
    // With a detail step the effect stage runs whole, grain included.
    EditRecipe with_detail = negative;
    with_detail.noise_reduction = NoiseReduction::Weak;
    EXPECT_EQ(Rgba8Image::apply(img, with_detail),
              effects::grain(details::noise_reduction(img, NoiseReduction::Weak), -0.5f));
    // NaN sharpening is not above 0: still skipped.
    EditRecipe nan_sharpen;
    nan_sharpen.sharpen.amount = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(Rgba8Image::apply(img, nan_sharpen), img);
}

TEST(Apply, AlphaNeverChangesWithoutGeometry) {
    const Rgba8Image img = test::pattern(40, 30);
    EditRecipe r = everything();
    // Turning, straightening and cropping move or drop pixels, so they are switched off before
    // alpha is compared place by place.
    r.rotation_quarters = 0;
    r.straighten = 0;
    r.crop = {};
    const Rgba8Image out = Rgba8Image::apply(img, r);
    EXPECT_TRUE(test::alpha_equal(out, img));
    EXPECT_NE(out, img);
}

TEST(Apply, ParallelRunGivesTheSameBytes) {
    const Rgba8Image img = test::pattern(331, 257, 7);
    const EditRecipe r = everything();
    const auto [single, parallel] = test::single_and_parallel([&] { return Rgba8Image::apply(img, r); });
    EXPECT_EQ(single, parallel);
    const auto [s2, p2] = test::single_and_parallel([&] { return Rgba8Image::resized(img, 500, 123); });
    EXPECT_EQ(s2, p2);
    const auto [s3, p3] = test::single_and_parallel([&] { return Rgba8Image::rotated_quarters(img, 3); });
    EXPECT_EQ(s3, p3);
}

}  // namespace
}  // namespace kavelon_image

namespace kavelon_image {
namespace {

TEST(Apply, ConcurrentCallersShareThePool) {
    // The compare view renders several frames at once.
    const Rgba8Image img = test::pattern(257, 193, 9);
    const EditRecipe r = everything();
    const Rgba8Image expected = Rgba8Image::apply(img, r);
    // Sized up front, so the references handed to the threads stay valid and each thread writes an
    // element of its own. The frame and the recipe are only read.
    std::vector<Rgba8Image> results(4);
    {
        // Leaving this block joins the threads, so all four results are complete before they are
        // compared.
        std::vector<std::jthread> callers;
        for (auto& out : results) callers.emplace_back([&] { out = Rgba8Image::apply(img, r); });
    }
    for (const auto& out : results) EXPECT_EQ(out, expected);
}

}  // namespace
}  // namespace kavelon_image
