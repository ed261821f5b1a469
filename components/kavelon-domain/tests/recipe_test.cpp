/*
 * Checks how an EditRecipe is brought into range, compared, reset and combined with another
 * recipe. Most tests follow one path: start from a default recipe, change a few fields, then
 * compare the result of normalized(), a setter, a block reset or with_look with exact values. The
 * range rules are tested twice, once for fields written directly and then normalized, once for the
 * setters, which have to apply the limits as they store. Each test builds its own recipes, so no
 * state passes between them and their order does not matter.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "kavelon_domain/edits/recipe.hpp"

namespace kavelon_domain {
namespace {

// NaN is unequal even to itself, so the tests use it only as input and expect a definite number,
// or an inequality, as the result.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

struct NormalizeCase {
    // Becomes the suffix of the generated test name, so it must be unique within the suite and
    // hold only letters, digits and underscores.
    const char* name;
    // The generic lambdas in the case list are turned into this fixed signature, which lets cases
    // that touch fields of different types share one list.
    std::function<void(EditRecipe&)> set;
    std::function<void(const EditRecipe&)> check;
    // GoogleTest finds this by argument-dependent lookup. Without it a failing case would be
    // printed as the raw bytes of the struct.
    friend void PrintTo(const NormalizeCase& c, std::ostream* os) { *os << c.name; }
};

class RecipeNormalized : public ::testing::TestWithParam<NormalizeCase> {};

// Only the recipe returned by normalized() is checked. Starting from a default recipe means the
// field under test is the only one that differs from neutral.
TEST_P(RecipeNormalized, BringsFieldIntoRange) {
    EditRecipe r;
    GetParam().set(r);
    GetParam().check(r.normalized());
}

// Rotation wraps modulo 4: 5 gives 1 and 255 gives 3. A straighten angle smaller than 0.01 in size
// becomes 0, while 0.01 itself is kept and 60 stops at 45. Infinity is treated in two ways: as an
// angle it gives 0, as a slider it stops at the limit, 1. NaN gives 0, except for the sharpen
// radius, where 0 is out of range and the lower limit 0.5 is used instead.
INSTANTIATE_TEST_SUITE_P(
    Cases, RecipeNormalized,
    ::testing::Values(
        NormalizeCase{"rotation_5", [](auto& r) { r.rotation_quarters = 5; },
                      [](const auto& r) { EXPECT_EQ(r.rotation_quarters, 1); }},
        NormalizeCase{"rotation_255", [](auto& r) { r.rotation_quarters = 255; },
                      [](const auto& r) { EXPECT_EQ(r.rotation_quarters, 3); }},
        NormalizeCase{"straighten_below_threshold", [](auto& r) { r.straighten = 0.009f; },
                      [](const auto& r) { EXPECT_EQ(r.straighten, 0.0f); }},
        NormalizeCase{"straighten_at_threshold", [](auto& r) { r.straighten = 0.01f; },
                      [](const auto& r) { EXPECT_EQ(r.straighten, 0.01f); }},
        NormalizeCase{"straighten_negative_small", [](auto& r) { r.straighten = -0.005f; },
                      [](const auto& r) { EXPECT_EQ(r.straighten, 0.0f); }},
        NormalizeCase{"straighten_60", [](auto& r) { r.straighten = 60.0f; },
                      [](const auto& r) { EXPECT_EQ(r.straighten, 45.0f); }},
        NormalizeCase{"straighten_minus_inf", [](auto& r) { r.straighten = -kInf; },
                      [](const auto& r) { EXPECT_EQ(r.straighten, 0.0f); }},
        NormalizeCase{"straighten_nan", [](auto& r) { r.straighten = kNaN; },
                      [](const auto& r) { EXPECT_EQ(r.straighten, 0.0f); }},
        NormalizeCase{"slider_plus_inf", [](auto& r) { r.exposure = kInf; },
                      [](const auto& r) { EXPECT_EQ(r.exposure, 1.0f); }},
        NormalizeCase{"slider_nan", [](auto& r) { r.clarity = kNaN; },
                      [](const auto& r) { EXPECT_EQ(r.clarity, 0.0f); }},
        NormalizeCase{"slider_below", [](auto& r) { r.tint = -3.0f; },
                      [](const auto& r) { EXPECT_EQ(r.tint, -1.0f); }},
        NormalizeCase{"vignette_above", [](auto& r) { r.vignette = 2.0f; },
                      [](const auto& r) { EXPECT_EQ(r.vignette, 1.0f); }},
        NormalizeCase{"grain_negative", [](auto& r) { r.grain = -0.5f; },
                      [](const auto& r) { EXPECT_EQ(r.grain, 0.0f); }},
        NormalizeCase{"grain_nan", [](auto& r) { r.grain = kNaN; },
                      [](const auto& r) { EXPECT_EQ(r.grain, 0.0f); }},
        NormalizeCase{"sharpen_radius_nan", [](auto& r) { r.sharpen.radius = kNaN; },
                      [](const auto& r) { EXPECT_EQ(r.sharpen.radius, 0.5f); }},
        NormalizeCase{"sharpen_radius_20", [](auto& r) { r.sharpen.radius = 20.0f; },
                      [](const auto& r) { EXPECT_EQ(r.sharpen.radius, 8.0f); }},
        NormalizeCase{"sharpen_threshold_09", [](auto& r) { r.sharpen.threshold = 0.9f; },
                      [](const auto& r) { EXPECT_EQ(r.sharpen.threshold, 0.5f); }},
        NormalizeCase{"sharpen_amount_nan", [](auto& r) { r.sharpen.amount = kNaN; },
                      [](const auto& r) { EXPECT_EQ(r.sharpen.amount, 0.0f); }},
        NormalizeCase{"noise_reduction_kept", [](auto& r) { r.noise_reduction = NoiseReduction::Strong; },
                      [](const auto& r) { EXPECT_EQ(r.noise_reduction, NoiseReduction::Strong); }},
        NormalizeCase{"diagonal_curve_emptied",
                      [](auto& r) {
                          // Points (0, 0) and (1, 1) describe the straight line that changes
                          // nothing. normalized() must drop them, because is_identity() does not
                          // accept a curve that still holds points.
                          r.curves.rgb.insert_sorted(0, 0);
                          r.curves.rgb.insert_sorted(1, 1);
                      },
                      [](const auto& r) { EXPECT_TRUE(r.is_identity()); }},
        NormalizeCase{"crop_repaired", [](auto& r) { r.crop = {-1, 2, 2, 2}; },
                      [](const auto& r) { EXPECT_EQ(r.crop, (NormalizedCrop{0, 0, 1, 1})); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RecipeNormalized, EverySliderIsClamped) {
    EditRecipe r;
    // Pointers to members let one loop cover fields of the same type. A slider added to the recipe
    // is not covered until it is listed here. Grain is tested apart because its lower limit is 0,
    // not -1.
    float EditRecipe::*sliders[] = {&EditRecipe::brightness, &EditRecipe::contrast,    &EditRecipe::exposure,
                                    &EditRecipe::highlights, &EditRecipe::shadows,     &EditRecipe::white_point,
                                    &EditRecipe::black_point, &EditRecipe::saturation, &EditRecipe::vibrance,
                                    &EditRecipe::temperature, &EditRecipe::tint,       &EditRecipe::clarity,
                                    &EditRecipe::vignette};
    // All the sliders are out of range at once, so the single normalized() call below must clamp
    // each one whatever the others hold.
    for (auto s : sliders) r.*s = 5.0f;
    const EditRecipe n = r.normalized();
    for (auto s : sliders) EXPECT_EQ(n.*s, 1.0f);
}

TEST(RecipeSetters, StoreWithinRangeAndNanAsNeutral) {
    using Setter = void (EditRecipe::*)(float);
    // Pairs each setter with the field it must write. A wrong pair would fail at the first value
    // check in the loop.
    const std::pair<Setter, float EditRecipe::*> sliders[] = {
        {&EditRecipe::set_exposure, &EditRecipe::exposure},       {&EditRecipe::set_brightness, &EditRecipe::brightness},
        {&EditRecipe::set_contrast, &EditRecipe::contrast},       {&EditRecipe::set_highlights, &EditRecipe::highlights},
        {&EditRecipe::set_shadows, &EditRecipe::shadows},         {&EditRecipe::set_white_point, &EditRecipe::white_point},
        {&EditRecipe::set_black_point, &EditRecipe::black_point}, {&EditRecipe::set_saturation, &EditRecipe::saturation},
        {&EditRecipe::set_vibrance, &EditRecipe::vibrance},       {&EditRecipe::set_temperature, &EditRecipe::temperature},
        {&EditRecipe::set_tint, &EditRecipe::tint},               {&EditRecipe::set_clarity, &EditRecipe::clarity},
        {&EditRecipe::set_vignette, &EditRecipe::vignette}};
    for (const auto& [set, field] : sliders) {
        // A fresh recipe for each setter, so the identity check at the end of the round can only
        // be upset by that setter.
        EditRecipe r;
        (r.*set)(-0.25f);
        // A value inside the range is stored exactly; -0.25 has an exact float form, so no
        // tolerance is needed.
        EXPECT_EQ(r.*field, -0.25f);
        (r.*set)(3.0f);
        EXPECT_EQ(r.*field, 1.0f);
        (r.*set)(-kInf);
        // Infinity is clamped like any large number, here to the lower limit, while NaN below has
        // no side to clamp to and becomes neutral.
        EXPECT_EQ(r.*field, -1.0f);
        (r.*set)(kNaN);
        EXPECT_EQ(r.*field, 0.0f);
        // Puts the tested field back to neutral even if the check above failed, so that the
        // identity check speaks only for the other fields.
        r.*field = 0.0f;
        EXPECT_TRUE(r.is_identity()) << "a setter wrote another field";
    }
    EditRecipe r;
    r.set_grain(-0.5f);
    EXPECT_EQ(r.grain, 0.0f);
    r.set_grain(0.7f);
    EXPECT_EQ(r.grain, 0.7f);
    r.set_sharpen({kNaN, kNaN, kNaN});
    // The three values are amount, radius and threshold. NaN falls to the lower limit of each, so
    // the radius becomes 0.5 and not its neutral value 1.
    EXPECT_EQ(r.sharpen, (SharpenSettings{0.0f, 0.5f, 0.0f}));
    r.set_sharpen({2.0f, 0.1f, 0.9f});
    // Each value leaves its range on one side: amount 2 drops to 1, radius 0.1 rises to 0.5 and
    // threshold 0.9 drops to 0.5.
    EXPECT_EQ(r.sharpen, (SharpenSettings{1.0f, 0.5f, 0.5f}));
    // The dead zone around 0 applies to both signs, as -0.009 is smaller in size than 0.01.
    r.set_straighten(-0.009f);
    EXPECT_EQ(r.straighten, 0.0f);
    r.set_straighten(-50.0f);
    EXPECT_EQ(r.straighten, -45.0f);
    // An infinite angle is not clamped as -50 is. It counts as no angle at all.
    r.set_straighten(kInf);
    EXPECT_EQ(r.straighten, 0.0f);
}

// Every field set away from neutral, geometry and curves included.
EditRecipe everything_moved() {
    EditRecipe r;
    r.rotation_quarters = 1;
    r.crop = {0.1f, 0.1f, 0.5f, 0.5f};
    r.straighten = 3.0f;
    // The fields share the type float, so their addresses can go in one list. A new float field
    // has to be added here, or the reset tests would not notice a reset that clears it by mistake.
    for (float* f : {&r.brightness, &r.contrast, &r.exposure, &r.highlights, &r.shadows, &r.white_point,
                     &r.black_point, &r.saturation, &r.vibrance, &r.temperature, &r.tint, &r.clarity, &r.vignette,
                     &r.grain})
        *f = 0.3f;
    r.noise_reduction = NoiseReduction::Medium;
    r.sharpen = {0.4f, 2.0f, 0.1f};
    r.curves.red.insert_sorted(0.0f, 0.0f);
    // The middle point lies off the diagonal (0.5 goes to 0.7), so the curve has a real effect and
    // cannot pass for neutral.
    r.curves.red.insert_sorted(0.5f, 0.7f);
    r.curves.red.insert_sorted(1.0f, 1.0f);
    return r;
}

// Builds the expected recipe by hand from a second everything_moved() and compares whole recipes.
// This catches a field the reset forgot as well as a field of another block that it cleared.
TEST(RecipeBlockResets, EachClearsOnlyItsBlock) {
    struct Case {
        const char* name;
        void (EditRecipe::*reset)();
        std::function<void(EditRecipe&)> expected_change;
    };
    const Case cases[] = {
        {"light", &EditRecipe::reset_light,
         [](EditRecipe& r) {
             r.brightness = r.contrast = r.exposure = r.highlights = r.shadows = r.white_point = r.black_point = 0;
         }},
        {"color", &EditRecipe::reset_color, [](EditRecipe& r) { r.saturation = r.vibrance = r.temperature = r.tint = 0; }},
        {"details", &EditRecipe::reset_details,
         [](EditRecipe& r) {
             r.clarity = 0;
             // Neutral for the radius is 1, since its range starts at 0.5. Only the amount and the
             // threshold go back to 0.
             r.sharpen = {0.0f, 1.0f, 0.0f};
             r.noise_reduction = NoiseReduction::Off;
         }},
        {"effects", &EditRecipe::reset_effects, [](EditRecipe& r) { r.vignette = r.grain = 0; }},
    };
    for (const Case& c : cases) {
        EditRecipe reset = everything_moved();
        (reset.*c.reset)();
        EditRecipe expected = everything_moved();
        c.expected_change(expected);
        // Works only because everything_moved() holds no NaN: one NaN field would make even two
        // identical recipes unequal.
        EXPECT_EQ(reset, expected) << c.name;
    }
}

struct CropCase {
    const char* name;
    NormalizedCrop in;
    NormalizedCrop out;
    friend void PrintTo(const CropCase& c, std::ostream* os) { *os << c.name; }
};

class CropMake : public ::testing::TestWithParam<CropCase> {};

// Passes the raw rectangle through make() and compares all four numbers exactly.
TEST_P(CropMake, KeepsRectangleInsideFrame) {
    const auto& c = GetParam();
    EXPECT_EQ(NormalizedCrop::make(c.in.x, c.in.y, c.in.width, c.in.height), c.out) << c.name;
}

// The size is settled first, since it limits the position. In shifted_left 0.9 + 0.5 passes the
// edge, so x moves back to 1 - 0.5 = 0.5 and the width is kept. In all_outside the width and
// height 2 shrink to 1, which leaves 0 as the only place for x and y. A zero or NaN width becomes
// the minimum 0.01, and a NaN x becomes 0.
INSTANTIATE_TEST_SUITE_P(Cases, CropMake,
                         ::testing::Values(CropCase{"shifted_left", {0.9f, 0.2f, 0.5f, 0.5f}, {0.5f, 0.2f, 0.5f, 0.5f}},
                                           CropCase{"zero_width", {0, 0, 0, 1}, {0, 0, 0.01f, 1}},
                                           CropCase{"nan_width", {0, 0, kNaN, 1}, {0, 0, 0.01f, 1}},
                                           CropCase{"nan_x", {kNaN, 0, 0.5f, 0.5f}, {0, 0, 0.5f, 0.5f}},
                                           CropCase{"all_outside", {-1, 2, 2, 2}, {0, 0, 1, 1}},
                                           CropCase{"full_frame", {0, 0, 1, 1}, {0, 0, 1, 1}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RecipeIdentity, DefaultIsIdentityAndAnyTraceIsNot) {
    EXPECT_TRUE(EditRecipe{}.is_identity());
    EditRecipe s;
    // The angle is below the 0.01 threshold, yet is_identity() judges the stored value as it is.
    // Only normalized() turns it into 0, so callers that want tiny traces ignored must normalize
    // first.
    s.straighten = 0.001f;
    EXPECT_FALSE(s.is_identity());
    EXPECT_TRUE(s.normalized().is_identity());

    EditRecipe c;
    c.curves.rgb.insert_sorted(0, 0);
    c.curves.rgb.insert_sorted(1, 1);
    EXPECT_FALSE(c.is_identity());
    EXPECT_TRUE(c.normalized().is_identity());

    EditRecipe z;
    // Negative zero equals zero in floating-point comparison, so it still counts as neutral.
    z.contrast = -0.0f;
    EXPECT_TRUE(z.is_identity());

    EditRecipe n;
    // NaN equals nothing, the neutral value included, so a recipe holding it is not an identity.
    n.grain = kNaN;
    EXPECT_FALSE(n.is_identity());

    EditRecipe radius;
    // The radius counts even though the amount is 0 and no sharpening would be applied.
    radius.sharpen.radius = 0.5f;
    EXPECT_FALSE(radius.is_identity());
}

TEST(RecipeEquality, NanDiffersFromItselfAndNegativeZeroEqualsZero) {
    EditRecipe a;
    a.contrast = kNaN;
    // A plain copy is unequal to its source once a NaN is inside, so equality cannot be used to
    // detect changes on recipes that were not normalized.
    const EditRecipe copy = a;
    EXPECT_FALSE(a == copy);

    EditRecipe p, m;
    p.brightness = 0.0f;
    m.brightness = -0.0f;
    // The sign of zero is ignored inside the nested crop as well as in the direct fields.
    m.crop.x = -0.0f;
    EXPECT_TRUE(p == m);

    EditRecipe r1, r2;
    r2.noise_reduction = NoiseReduction::Weak;
    EXPECT_FALSE(r1 == r2);
    r2 = r1;
    // It follows that code which shortens a curve must also restore the freed slots, or two curves
    // with the same visible points would compare unequal.
    r2.curves.blue.points[15].y = 0.5f;  // a slot beyond len is compared too
    EXPECT_FALSE(r1 == r2);
}

TEST(RecipeWithLook, KeepsFramingTakesLook) {
    EditRecipe framing;
    framing.rotation_quarters = 3;
    framing.crop = {0.1f, 0.1f, 0.5f, 0.5f};
    framing.straighten = 2.0f;
    // The framing recipe gets a contrast and a curve of its own, which must both be replaced by
    // those of the look.
    framing.contrast = 0.9f;
    framing.curves.rgb.add_point(0.5f, 0.8f);

    const EditRecipe soft = recipe(BuiltinPreset::Soft);
    const EditRecipe r = EditRecipe::with_look(framing, soft);
    EXPECT_EQ(r.rotation_quarters, 3);
    EXPECT_EQ(r.crop, framing.crop);
    EXPECT_EQ(r.straighten, 2.0f);
    EXPECT_EQ(r.grain, 0.15f);
    EXPECT_EQ(r.contrast, soft.contrast);
    // Equality covers unused slots too, so this shows that nothing of the framing curve is left
    // behind.
    EXPECT_EQ(r.curves, ToneCurves{});
}

// Quarter turns are added and wrapped: 3 + 1 = 4 gives 0. The angle comes from the framing and
// passes the same cleaning as in normalized(), so 0.004 becomes 0.
TEST(RecipeWithLook, RotationsAddAndStraightenIsCleaned) {
    EditRecipe framing;
    framing.rotation_quarters = 3;
    framing.straighten = 0.004f;
    EditRecipe look;
    look.rotation_quarters = 1;
    const EditRecipe r = EditRecipe::with_look(framing, look);
    EXPECT_EQ(r.rotation_quarters, 0);
    EXPECT_EQ(r.straighten, 0.0f);

    framing.rotation_quarters = 255;
    look.rotation_quarters = 255;
    // Neither input is reduced beforehand: 255 + 255 = 510, which leaves 2 after division by 4.
    EXPECT_EQ(EditRecipe::with_look(framing, look).rotation_quarters, (255 + 255) % 4);
    framing.straighten = kNaN;
    EXPECT_EQ(EditRecipe::with_look(framing, look).straighten, 0.0f);
}

TEST(BuiltinPresets, AreNormalizedNotIdentityAndStable) {
    for (BuiltinPreset p : kBuiltinPresets) {
        const EditRecipe r = recipe(p);
        // Normalizing must change nothing, so every preset value has to lie inside its range
        // already. The number printed on failure is the enum value of the preset.
        EXPECT_EQ(r.normalized(), r) << static_cast<int>(p);
        EXPECT_FALSE(r.is_identity()) << static_cast<int>(p);
        EXPECT_EQ(recipe(p), r);
        // A preset must leave the crop alone, and these fields are neutral in each of the presets.
        // Giving one of them a value in a preset means changing this test.
        EXPECT_EQ(r.crop, NormalizedCrop{});
        EXPECT_EQ(r.highlights, 0.0f);
        EXPECT_EQ(r.shadows, 0.0f);
        EXPECT_EQ(r.white_point, 0.0f);
        EXPECT_EQ(r.tint, 0.0f);
    }
}

// Pins the preset numbers. Exact comparison works because both sides are expected to come from the
// same float value without arithmetic.
TEST(BuiltinPresets, TableValues) {
    const EditRecipe ps = recipe(BuiltinPreset::PublishingSharpness);
    EXPECT_EQ(ps.sharpen, (SharpenSettings{0.55f, 1.2f, 0.02f}));
    EXPECT_EQ(ps.contrast, 0.08f);
    EXPECT_EQ(ps.saturation, 0.06f);
    EXPECT_EQ(ps.clarity, 0.12f);
    const EditRecipe c = recipe(BuiltinPreset::Contrast);
    EXPECT_EQ(c.contrast, 0.22f);
    EXPECT_EQ(c.black_point, -0.06f);
    EXPECT_EQ(c.vignette, -0.15f);
    EXPECT_EQ(c.sharpen, SharpenSettings{});
    const EditRecipe n = recipe(BuiltinPreset::Natural);
    EXPECT_EQ(n.exposure, 0.05f);
    EXPECT_EQ(n.vibrance, 0.12f);
    const EditRecipe s = recipe(BuiltinPreset::Soft);
    EXPECT_EQ(s.brightness, 0.04f);
    EXPECT_EQ(s.temperature, 0.05f);
    EXPECT_EQ(s.clarity, -0.12f);
}

}  // namespace
}  // namespace kavelon_domain
