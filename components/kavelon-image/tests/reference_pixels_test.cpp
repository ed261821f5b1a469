// The optimised pixel steps against their plain scalar forms: same bytes on
// frames whose widths leave vector tails and span several blur strips.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "frames.hpp"
#include "kavelon_image/curve_luts.hpp"
#include "kavelon_image/details.hpp"
#include "kavelon_image/difference.hpp"
#include "kavelon_image/effects.hpp"
#include "kavelon_image/enhance.hpp"
#include "kavelon_image/rgba8_image.hpp"
#include "support/reference_pixels.hpp"

namespace kavelon_image {
namespace {

using kavelon_domain::DifferenceMode;
using kavelon_domain::EditRecipe;
using kavelon_domain::NoiseReduction;
using kavelon_domain::SharpenSettings;

// Index of the first differing byte, or -1.
long first_difference(const Rgba8Image& a, const Rgba8Image& b) {
    // A difference in shape also returns 0, so a reported 0 means either that or a mismatch in the
    // very first byte.
    if (a.width != b.width || a.height != b.height || a.pixels.size() != b.pixels.size()) return 0;
    for (std::size_t i = 0; i < a.pixels.size(); ++i)
        if (a.pixels[i] != b.pixels[i]) return static_cast<long>(i);
    return -1;
}

// A macro rather than a function, so that a failure names the calling line and callers can stream
// details after it.
#define EXPECT_SAME_BYTES(got, want) EXPECT_EQ(first_difference((got), (want)), -1)

// Built on the first call and shared from then on as a const reference, so the tests start from
// the same pixels.
const Rgba8Image& frame() {
    static const Rgba8Image f = test::pattern(151, 37, 21);
    return f;
}

TEST(ReferencePixels, Straightened) {
    // Angles of both signs are run, including one close to zero, on frames from 2 x 2 up to one
    // much taller than wide.
    for (const Rgba8Image& img : {frame(), test::pattern(2, 2, 3), test::pattern(7, 130, 4)})
        for (float a : {-45.0f, -12.25f, -0.3f, 3.5f, 17.0f, 45.0f})
            EXPECT_SAME_BYTES(Rgba8Image::straightened(img, a), reference::straightened(img, a))
                << img.width << "x" << img.height << " by " << a;
}

TEST(ReferencePixels, Resized) {
    // Against the 151 x 37 frame these grow both sides, shrink both, cut one side to a single
    // pixel while the other stays, move each side by one in opposite directions, and shrink one
    // side while stretching the other.
    struct Size {
        std::uint32_t w, h;
    } sizes[] = {{320, 90}, {13, 5}, {1, 37}, {151, 1}, {150, 38}, {3, 200}};
    for (const auto& s : sizes)
        EXPECT_SAME_BYTES(Rgba8Image::resized(frame(), s.w, s.h), reference::resized(frame(), s.w, s.h))
            << s.w << "x" << s.h;
}

// Sets the tonal fields in mixed directions. The argument scales them and, when negative, flips
// them all: tonal(-0.7f) turns the contrast of -0.35 into 0.245.
EditRecipe tonal(float sign) {
    EditRecipe r;
    r.brightness = 0.07f * sign;
    r.contrast = -0.35f * sign;
    r.exposure = 0.45f * sign;
    r.highlights = -0.6f * sign;
    r.shadows = 0.8f * sign;
    r.white_point = 0.3f * sign;
    r.black_point = -0.25f * sign;
    r.saturation = 0.5f * sign;
    r.vibrance = -0.9f * sign;
    r.temperature = 0.4f * sign;
    r.tint = -0.2f * sign;
    return r;
}

TEST(ReferencePixels, ToneTriplesToTheLastBit) {
    // Rounding to 8 bits hides most float-order slips; the unrounded
    // triples do not.
    EditRecipe curves = tonal(-0.7f);
    // Only the shared curve and the blue one get points, so red and green are left with no points
    // of their own.
    curves.curves.rgb.insert_sorted(0.0f, 0.1f);
    curves.curves.rgb.insert_sorted(0.5f, 0.4f);
    curves.curves.rgb.insert_sorted(1.0f, 1.0f);
    curves.curves.blue.insert_sorted(0.0f, 0.2f);
    curves.curves.blue.insert_sorted(1.0f, 0.7f);
    const reference::Tables tables = reference::curve_tables(curves.curves);
    const CurveLuts luts = CurveLuts::build(curves.curves);
    ASSERT_TRUE(luts.active);
    // The tables are compared first and exactly, so a later mismatch in the mapped values points
    // to the lookup and not to the tables.
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 256; ++i) ASSERT_EQ(luts.tables[c][i], tables.t[c][i]) << c << " " << i;
    for (const EditRecipe& r : {tonal(1.0f), tonal(-1.0f), tonal(0.3f), curves})
        for (int i = 0; i < 2000; ++i) {
            // The values run slightly past both ends of 0 to 1, for instance from -0.1 to about
            // 1.06 in red. The periods 23, 31 and 37 share no factor, so no triple repeats within
            // 2000 steps.
            const float v[3] = {static_cast<float>(i % 23) / 19.0f - 0.1f, static_cast<float>(i % 31) / 29.0f,
                                static_cast<float>(i % 37) / 30.0f - 0.05f};
            const tone::Rgb got = tone::apply(r, {v[0], v[1], v[2]});
            const reference::Rgb want = reference::tone(r, {v[0], v[1], v[2]});
            ASSERT_EQ(got.r, want.r) << i;
            ASSERT_EQ(got.g, want.g) << i;
            ASSERT_EQ(got.b, want.b) << i;
            // The curve tables are applied to the output of each recipe, also to those that set no
            // curves themselves.
            const tone::Rgb mapped = CurveLuts::apply(luts, got);
            ASSERT_EQ(mapped.r, reference::through(tables.t[0], want.r)) << i;
            ASSERT_EQ(mapped.g, reference::through(tables.t[1], want.g)) << i;
            ASSERT_EQ(mapped.b, reference::through(tables.t[2], want.b)) << i;
        }
}

TEST(ReferencePixels, Adjusted) {
    std::vector<EditRecipe> recipes = {tonal(1.0f), tonal(-1.0f)};
    EditRecipe curves = tonal(0.5f);
    curves.curves.rgb.insert_sorted(0.0f, 0.08f);
    curves.curves.rgb.insert_sorted(0.3f, 0.45f);
    curves.curves.rgb.insert_sorted(1.0f, 0.9f);
    curves.curves.red.insert_sorted(0.0f, 0.0f);
    curves.curves.red.insert_sorted(0.6f, 0.8f);
    curves.curves.red.insert_sorted(1.0f, 1.0f);
    recipes.push_back(curves);
    // Several fields at 1 together drive many pixels towards the ends of the range, where a clamp
    // in the wrong place would change bytes.
    EditRecipe extreme;
    extreme.exposure = 1.0f;
    extreme.saturation = 1.0f;
    extreme.vibrance = 1.0f;
    extreme.black_point = 1.0f;
    extreme.white_point = 1.0f;
    recipes.push_back(extreme);
    EditRecipe odd;
    // The NaN and the oversized tint check that both forms treat unusual input alike, not that the
    // result has a particular look.
    odd.saturation = std::numeric_limits<float>::quiet_NaN();
    odd.tint = 5.0f;
    odd.contrast = 0.999f;
    recipes.push_back(odd);
    for (std::size_t i = 0; i < recipes.size(); ++i)
        EXPECT_SAME_BYTES(Rgba8Image::adjusted(frame(), recipes[i]), reference::adjusted(frame(), recipes[i]))
            << "recipe " << i;
}

TEST(ReferencePixels, DetailFilters) {
    // 151 wide: several strips of the blur and a partial last one.
    const Rgba8Image& img = frame();
    for (NoiseReduction level : {NoiseReduction::Weak, NoiseReduction::Medium, NoiseReduction::Strong})
        EXPECT_SAME_BYTES(details::noise_reduction(img, level), reference::noise_reduction(img, level));
    // Negative and positive amounts are both run, since clarity can go either way.
    for (float a : {-1.0f, -0.3f, 0.45f, 1.0f})
        EXPECT_SAME_BYTES(details::clarity(img, a), reference::clarity(img, a)) << a;
    const Rgba8Image big = test::pattern(420, 401, 2);  // clarity radius 48
    EXPECT_SAME_BYTES(details::clarity(big, 0.8f), reference::clarity(big, 0.8f));
    for (const SharpenSettings s : {SharpenSettings{0.4f, 0.5f, 0.0f}, SharpenSettings{1.0f, 2.5f, 0.03f},
                                    SharpenSettings{0.7f, 8.0f, 0.2f}})
        EXPECT_SAME_BYTES(details::sharpen(img, s), reference::sharpen(img, s)) << s.radius;
}

TEST(ReferencePixels, Effects) {
    // The narrow frames leave little or nothing for a vector loop, so the handling of leftover
    // pixels does the work.
    for (const Rgba8Image& img : {frame(), test::pattern(5, 3, 1), test::pattern(1, 9, 2)}) {
        for (float v : {-1.0f, -0.35f, 0.6f, 1.0f})
            EXPECT_SAME_BYTES(effects::vignette(img, v), reference::vignette(img, v)) << v;
        // Grain can be compared byte for byte only because both forms produce the same noise for
        // the same input. The negative amount must be treated alike as well.
        for (float a : {0.05f, 0.5f, 1.0f, -0.4f})
            EXPECT_SAME_BYTES(effects::grain(img, a), reference::grain(img, a)) << a;
    }
}

TEST(ReferencePixels, WholePipeline) {
    // One recipe switches on geometry, tone, curves, detail and effects together, so the order of
    // the steps is checked too: many of them give other bytes when exchanged.
    EditRecipe all = tonal(0.6f);
    all.rotation_quarters = 3;
    all.straighten = -4.5f;
    all.crop = {0.05f, 0.1f, 0.9f, 0.75f};
    all.curves.green.insert_sorted(0.0f, 0.1f);
    all.curves.green.insert_sorted(1.0f, 0.95f);
    all.noise_reduction = NoiseReduction::Strong;
    all.clarity = 0.5f;
    all.sharpen = {0.6f, 1.5f, 0.02f};
    all.vignette = -0.4f;
    all.grain = 0.3f;
    EXPECT_SAME_BYTES(Rgba8Image::apply(frame(), all), reference::apply(frame(), all));

    // With no tone, crop or detail settings, the effects must still be applied, and to the turned
    // frame, whose sides are swapped by the quarter turn.
    EditRecipe effects_only;
    effects_only.rotation_quarters = 1;
    effects_only.vignette = 0.7f;
    effects_only.grain = 0.2f;
    EXPECT_SAME_BYTES(Rgba8Image::apply(frame(), effects_only), reference::apply(frame(), effects_only));
}

TEST(ReferencePixels, Difference) {
    const Rgba8Image ref = frame();
    const Rgba8Image same_size = test::pattern(151, 37, 22);
    const Rgba8Image other_size = test::pattern(60, 90, 23);
    for (DifferenceMode mode : {DifferenceMode::Grayscale, DifferenceMode::Heatmap, DifferenceMode::Overlay})
        for (const Rgba8Image* f : {&same_size, &other_size}) {
            kavelon_domain::DifferenceSettings s;
            s.mode = mode;
            s.threshold = 0.07f;
            s.gain = 2.5f;
            s.opacity = 0.35f;
            EXPECT_SAME_BYTES(difference::difference(ref, *f, s), reference::difference(ref, *f, s))
                << static_cast<int>(mode) << " " << f->width;
        }
}

// The proposal worked out per pixel, with the mean summed pixel by pixel.
EditRecipe reference_enhance(const Rgba8Image& img) {
    // Histogram of rounded luma, from which the percentiles below are read.
    std::uint64_t luma[256] = {};
    const std::size_t n = img.pixels.size() / 4;
    double saturation = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t* p = img.pixels.data() + i * 4;
        ++luma[reference::round8(reference::luma(p[0], p[1], p[2]))];
        const int mx = std::max({p[0], p[1], p[2]}), mn = std::min({p[0], p[1], p[2]});
        // Spread over maximum: (200, 150, 100) adds 0.5. Black pixels add nothing, which avoids
        // dividing by zero, but they still count in the mean.
        if (mx > 0) saturation += static_cast<double>(mx - mn) / mx;
    }
    EditRecipe r;
    // An empty image gets the unchanged recipe, and the division by n further down is never
    // reached.
    if (n == 0) return r;
    // Returns the first level whose running count exceeds the rank, scaled to 0 to 1. With 100
    // pixels, rank 5 gives the level of the sixth darkest.
    auto percentile = [&](double rank) {
        std::uint64_t cumulative = 0;
        for (int i = 0; i < 256; ++i)
            if (static_cast<double>(cumulative += luma[i]) > rank) return static_cast<float>(i) / 255.0f;
        return 1.0f;
    };
    const float lo = percentile(std::floor(0.05 * static_cast<double>(n)));
    const float hi = percentile(std::floor(0.95 * static_cast<double>(n)));
    // Levels are left alone when the span is under 0.06, as in a nearly flat frame, or when less
    // than 0.1 of the range is unused.
    if (hi - lo >= 0.06f && 1.0f - (hi - lo) >= 0.1f) {
        // The cap keeps black_point at 1 or less and the divisor 1 - b at 0.8 or more. For lo =
        // 0.1 and hi = 0.91, b is 0.1 and black_point 0.5, and white_point is (1 - 0.81 / 0.9) /
        // 0.2 = 0.5.
        const float b = std::min(lo, 0.2f);
        r.black_point = b / 0.2f;
        r.white_point = std::clamp((1.0f - (hi - b) / (1.0f - b)) / 0.2f, -1.0f, 1.0f);
    }
    const auto mean = static_cast<float>(saturation / static_cast<double>(n));
    // Nearly grey frames and those already colourful enough get no vibrance.
    if (mean >= 0.03f && mean < 0.25f) r.vibrance = 0.15f;
    return r.normalized();
}

TEST(ReferencePixels, AutoEnhance) {
    // A dim, muted frame: levels and vibrance both apply.
    Rgba8Image muted = test::pattern(97, 61, 5);
    for (std::size_t i = 0; i < muted.pixels.size(); i += 4) {
        // Read before the red byte is overwritten. v / 3 is at most 85, so red ends up in 40 to
        // 125 with blue always 6 lower. Saturation is then between 6 / 125 = 0.048 and 6 / 40 =
        // 0.15, inside the range that earns vibrance.
        const std::uint8_t v = muted.pixels[i];
        muted.pixels[i] = static_cast<std::uint8_t>(40 + v / 3);
        muted.pixels[i + 1] = static_cast<std::uint8_t>(36 + v / 3);
        muted.pixels[i + 2] = static_cast<std::uint8_t>(34 + v / 3);
    }
    for (const Rgba8Image& img : {muted, frame(), test::pattern(300, 200, 9)}) {
        const EditRecipe want = reference_enhance(img);
        const EditRecipe got = enhance::auto_enhance(img);
        EXPECT_EQ(got.black_point, want.black_point);
        EXPECT_EQ(got.white_point, want.white_point);
        EXPECT_EQ(got.vibrance, want.vibrance);
        // The three fields above show which one went wrong, and this comparison covers the rest of
        // the recipe.
        EXPECT_EQ(got, want);
    }
    // Makes sure the muted frame really triggers both proposals. Otherwise the comparisons could
    // pass with zeros on both sides.
    EXPECT_NE(reference_enhance(muted).vibrance, 0.0f);
    EXPECT_NE(reference_enhance(muted).black_point, 0.0f);
}

}  // namespace
}  // namespace kavelon_image
