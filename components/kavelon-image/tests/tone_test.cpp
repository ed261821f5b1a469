/*
 * Checks the tone sliders and curve tables on single colours whose results can be worked out by
 * hand. The Tone tests set one slider at a time on a default recipe, then compare the row form
 * with the pixel form with all sliders in use. The CurveLuts tests build tables from two-point
 * curves and read their end entries. Exact comparison is used where the arithmetic should give
 * identical floats, and a tolerance where rounding may differ.
 */
#include <gtest/gtest.h>

#include <limits>

#include "kavelon_image/curve_luts.hpp"
#include "kavelon_image/tone.hpp"
#include "tone/tone_rows.hpp"

namespace kavelon_image {
namespace {

using kavelon_domain::EditRecipe;
using tone::Rgb;

// EXPECT_FLOAT_EQ allows four units in the last place, for results such as 0.5 + 0.15 that need
// not equal the literal.
void expect_rgb(Rgb got, Rgb want) {
    EXPECT_FLOAT_EQ(got.r, want.r);
    EXPECT_FLOAT_EQ(got.g, want.g);
    EXPECT_FLOAT_EQ(got.b, want.b);
}

TEST(Tone, NeutralRecipeLeavesEveryTripleAlone) {
    // The third triple lies outside 0..1 on purpose: tone must not clamp when it has nothing to
    // do.
    const Rgb samples[] = {{0, 0, 0}, {1, 1, 1}, {-0.5f, 1.7f, 0.3f}, {0.25f, 0.5f, 0.75f}};
    for (const Rgb& s : samples) EXPECT_EQ(tone::apply(EditRecipe{}, s), s);
}

TEST(Tone, Exposure) {
    struct Case {
        // Gain is 2 to the power of twice the slider. 3.0 is limited to 1 and so gives 4, and NaN
        // counts as neutral.
        float exposure;
        float gain;
    } cases[] = {{0.5f, 2.0f}, {-1.0f, 0.25f}, {3.0f, 4.0f}, {std::numeric_limits<float>::quiet_NaN(), 1.0f}};
    for (const auto& c : cases) {
        EditRecipe r;
        r.exposure = c.exposure;
        EXPECT_EQ(tone::apply(r, {0.1f, 0.2f, 0.3f}), (Rgb{0.1f * c.gain, 0.2f * c.gain, 0.3f * c.gain})) << c.exposure;
    }
}

TEST(Tone, HighlightsAndShadows) {
    EditRecipe hi;
    hi.highlights = 1;
    expect_rgb(tone::apply(hi, {1, 1, 1}), {1.35f, 1.35f, 1.35f});
    EXPECT_EQ(tone::apply(hi, {0, 0, 0}), (Rgb{0, 0, 0}));
    EditRecipe sh;
    sh.shadows = 1;
    EXPECT_EQ(tone::apply(sh, {0, 0, 0}), (Rgb{0.35f, 0.35f, 0.35f}));
    // White has luma 1, where the shadow weight is 0. The luma weights may not sum to exactly 1 in
    // float, hence the tolerance.
    const Rgb white = tone::apply(sh, {1, 1, 1});
    EXPECT_NEAR(white.r, 1.0f, 1e-6f);
    EXPECT_NEAR(white.b, 1.0f, 1e-6f);
}

TEST(Tone, WhiteAndBlackPoint) {
    EditRecipe bp;
    bp.black_point = 1;
    // A full black point sits at 0.2, so that input lands on 0. The full white point below divides
    // by 0.8, taking 0.4 to 0.5.
    EXPECT_EQ(tone::apply(bp, {0.2f, 0.2f, 0.2f}).r, 0.0f);
    EditRecipe wp;
    wp.white_point = 1;
    EXPECT_FLOAT_EQ(tone::apply(wp, {0.8f, 0.8f, 0.8f}).g, 1.0f);
    EXPECT_FLOAT_EQ(tone::apply(wp, {0.4f, 0.4f, 0.4f}).b, 0.5f);
}

TEST(Tone, SaturationAndVibrance) {
    EditRecipe grey;
    grey.saturation = -1;
    const Rgb in{0.9f, 0.3f, 0.1f};
    // Grouped like luma in the reference code, because the next comparison is exact and another
    // grouping could differ in the last bit.
    const float l = (0.2126f * in.r + 0.7152f * in.g) + 0.0722f * in.b;
    EXPECT_EQ(tone::apply(grey, in), (Rgb{l, l, l}));
    for (float s : {-0.7f, 0.5f, 1.0f}) {
        EditRecipe r;
        r.saturation = s;
        r.vibrance = -s;
        // Grey has no spread between channels, so they must stay equal to each other whatever the
        // sliders do.
        const Rgb g = tone::apply(r, {0.4f, 0.4f, 0.4f});
        EXPECT_EQ(g.r, g.g);
        EXPECT_EQ(g.g, g.b);
    }
    // Vibrance lifts a muted colour more than a saturated one.
    EditRecipe vib;
    vib.vibrance = 1;
    const Rgb muted = tone::apply(vib, {0.6f, 0.5f, 0.5f});
    const Rgb vivid = tone::apply(vib, {0.9f, 0.1f, 0.1f});
    // Dividing by the original gaps of 0.1 and 0.8 leaves the colour gain alone: about 1.83 for
    // the muted colour and 1.11 for the vivid one.
    EXPECT_GT((muted.r - muted.g) / 0.1f, (vivid.r - vivid.g) / 0.8f);
}

TEST(Tone, TemperatureAndTint) {
    EditRecipe warm;
    warm.temperature = 1;
    expect_rgb(tone::apply(warm, {0.5f, 0.5f, 0.5f}), {0.65f, 0.5f, 0.35f});
    EditRecipe tint;
    tint.tint = 1;
    expect_rgb(tone::apply(tint, {0.5f, 0.5f, 0.5f}), {0.575f, 0.35f, 0.575f});
    EditRecipe clamped;
    // Out of range, so it must act exactly like a tint of 1.
    clamped.tint = 8;
    EXPECT_EQ(tone::apply(clamped, {0.5f, 0.5f, 0.5f}), tone::apply(tint, {0.5f, 0.5f, 0.5f}));
}

TEST(Tone, RowFormMatchesThePixelForm) {
    EditRecipe r;
    // No slider is zero, so no step can be skipped in either form.
    r.exposure = 0.3f;
    r.highlights = -0.4f;
    r.shadows = 0.6f;
    r.black_point = 0.2f;
    r.white_point = -0.3f;
    r.saturation = 0.4f;
    r.vibrance = -0.2f;
    r.temperature = 0.3f;
    r.tint = -0.6f;
    float red[64], green[64], blue[64];
    for (int i = 0; i < 64; ++i) {
        red[i] = static_cast<float>(i) / 63.0f;
        // 7 and 13 share no factor with 64, so each channel takes all 64 levels in its own order,
        // mixing hues and saturations.
        green[i] = static_cast<float>((i * 7) % 64) / 63.0f;
        blue[i] = static_cast<float>((i * 13) % 64) / 63.0f;
    }
    Rgb expected[64];
    // Must run before apply_rows, which overwrites the three input arrays.
    for (int i = 0; i < 64; ++i) expected[i] = tone::apply(r, {red[i], green[i], blue[i]});
    tone::apply_rows(tone::Params::from(r), red, green, blue, 64);
    for (int i = 0; i < 64; ++i) EXPECT_EQ((Rgb{red[i], green[i], blue[i]}), expected[i]) << i;
}

// A straight curve through two end points, so expected values are y0 + (y1 - y0) * x.
kavelon_domain::ToneCurve line(float y0, float y1) {
    kavelon_domain::ToneCurve c;
    c.insert_sorted(0.0f, y0);
    c.insert_sorted(1.0f, y1);
    return c;
}

TEST(CurveLuts, IdentityCurvesAreInactive) {
    kavelon_domain::ToneCurves curves;
    EXPECT_FALSE(CurveLuts::build(curves).active);
    curves.green = line(0, 1);  // on the diagonal
    EXPECT_FALSE(CurveLuts::build(curves).active);
}

TEST(CurveLuts, CompositeCurveFillsAllThreeTables) {
    kavelon_domain::ToneCurves curves;
    curves.rgb = line(0.2f, 1.0f);
    const CurveLuts luts = CurveLuts::build(curves);
    ASSERT_TRUE(luts.active);
    EXPECT_FLOAT_EQ(luts.tables[0][0], 0.2f);
    EXPECT_FLOAT_EQ(luts.tables[0][255], 1.0f);
    EXPECT_EQ(luts.tables[0], luts.tables[1]);
    EXPECT_EQ(luts.tables[1], luts.tables[2]);
    // Red falls between two entries at 0.2 + 0.8 * 0.5 = 0.6. Blue is below the range and takes
    // entry 0.
    const Rgb mid = CurveLuts::apply(luts, {0.5f, 1.5f, -1.0f});
    EXPECT_NEAR(mid.r, 0.6f, 1e-6f);
    EXPECT_FLOAT_EQ(mid.g, 1.0f);  // clamped, entry 255 itself
    EXPECT_FLOAT_EQ(mid.b, 0.2f);
}

TEST(CurveLuts, ChannelCurveActsOnTheCompositeResult) {
    kavelon_domain::ToneCurves curves;
    curves.rgb = line(0.0f, 0.5f);  // halves
    curves.red = line(1.0f, 0.0f);  // inverts
    const CurveLuts luts = CurveLuts::build(curves);
    EXPECT_FLOAT_EQ(luts.tables[0][255], 0.5f);
    // This entry shows the order: composite 0 is then inverted to 1, whereas inverting first and
    // halving afterwards would give 0.5.
    EXPECT_FLOAT_EQ(luts.tables[0][0], 1.0f);
    EXPECT_FLOAT_EQ(luts.tables[1][255], 0.5f);
    EXPECT_FLOAT_EQ(luts.tables[2][0], 0.0f);
}

}  // namespace
}  // namespace kavelon_image
