/*
 * Keeps the values of an edit recipe within their ranges and combines, resets and compares
 * recipes. The setters clamp a single value on entry, and normalized applies the same rules to a
 * whole recipe whose fields were filled directly. with_look joins the geometry of one recipe with
 * the look of another, and recipe(preset) starts from the default and fills in a few values.
 * is_identity rests on operator==, so a recipe counts as untouched only when it equals the default
 * exactly.
 */
#include "kavelon_domain/edits/recipe.hpp"

#include <cmath>

namespace kavelon_domain {
namespace {

// Clamps into lo … hi (infinities included); NaN becomes `nan_value`.
float clamp_or(float v, float lo, float hi, float nan_value) {
    if (std::isnan(v)) return nan_value;
    if (v < lo) return lo;
    if (v > hi) return hi;
    return v;
}

// Range shared by the two-sided adjustments: -1 to 1, with NaN falling back to the neutral 0.
float slider(float v) { return clamp_or(v, -1.0f, 1.0f, 0.0f); }

float normalized_straighten(float v) {
    // Infinities become 0 here, whereas clamp_or alone would turn them into the largest angle.
    if (!std::isfinite(v)) return 0.0f;
    v = clamp_or(v, -STRAIGHTEN_MAX, STRAIGHTEN_MAX, 0.0f);
    // Angles under 0.01 either way snap to exactly 0, so a leftover such as 0.004 still compares
    // equal to an unstraightened recipe.
    return std::fabs(v) < 0.01f ? 0.0f : v;
}

}  // namespace

NormalizedCrop NormalizedCrop::make(float x, float y, float width, float height) {
    // The size is settled first because the allowed origin depends on it. With width 0.3, an x of
    // 0.9 is pulled back to 0.7, so the rectangle ends at the right edge instead of passing it.
    const float w = clamp_or(width, 0.01f, 1.0f, 0.01f);
    const float h = clamp_or(height, 0.01f, 1.0f, 0.01f);
    return NormalizedCrop{clamp_or(x, 0.0f, 1.0f - w, 0.0f), clamp_or(y, 0.0f, 1.0f - h, 0.0f), w, h};
}

// Works on a copy and leaves this recipe alone. noise_reduction is carried over unchanged.
EditRecipe EditRecipe::normalized() const {
    EditRecipe r = *this;
    // Four quarter turns make a full one, so 5 becomes 1.
    r.rotation_quarters = static_cast<std::uint8_t>(rotation_quarters % 4);
    r.crop = NormalizedCrop::make(crop.x, crop.y, crop.width, crop.height);
    r.straighten = normalized_straighten(straighten);
    for (float* f : {&r.brightness, &r.contrast, &r.exposure, &r.highlights, &r.shadows, &r.white_point,
                     &r.black_point, &r.saturation, &r.vibrance, &r.temperature, &r.tint, &r.clarity,
                     &r.vignette}) {
        *f = slider(*f);
    }
    // Grain and sharpening have one-sided ranges, so they go through their own setters and not the
    // slider loop.
    r.set_grain(grain);
    r.set_sharpen(sharpen);
    // Drops near-diagonal curves to the default, so that they do not defeat the exact comparison
    // in is_identity.
    r.curves = curves.normalized();
    return r;
}

// Compares without normalizing first: a rotation of 4 differs from the default here, but becomes 0
// after normalized().
bool EditRecipe::is_identity() const { return *this == EditRecipe{}; }

// Crop and straighten come from framing and replace those of look; the adjustments come from look
// as they are, without clamping.
EditRecipe EditRecipe::with_look(const EditRecipe& framing, const EditRecipe& look) {
    EditRecipe r = look;
    r.crop = framing.crop;
    r.straighten = normalized_straighten(framing.straighten);
    // Rotations add up instead of replacing each other: 3 quarters in look and 2 in framing give 5
    // % 4 = 1.
    r.rotation_quarters = static_cast<std::uint8_t>(
        (static_cast<unsigned>(look.rotation_quarters) + static_cast<unsigned>(framing.rotation_quarters)) % 4);
    return r;
}

void EditRecipe::set_exposure(float value) { exposure = slider(value); }
void EditRecipe::set_brightness(float value) { brightness = slider(value); }
void EditRecipe::set_contrast(float value) { contrast = slider(value); }
void EditRecipe::set_highlights(float value) { highlights = slider(value); }
void EditRecipe::set_shadows(float value) { shadows = slider(value); }
void EditRecipe::set_white_point(float value) { white_point = slider(value); }
void EditRecipe::set_black_point(float value) { black_point = slider(value); }
void EditRecipe::set_saturation(float value) { saturation = slider(value); }
void EditRecipe::set_vibrance(float value) { vibrance = slider(value); }
void EditRecipe::set_temperature(float value) { temperature = slider(value); }
void EditRecipe::set_tint(float value) { tint = slider(value); }
void EditRecipe::set_clarity(float value) { clarity = slider(value); }
void EditRecipe::set_vignette(float value) { vignette = slider(value); }
void EditRecipe::set_grain(float value) { grain = clamp_or(value, 0.0f, 1.0f, 0.0f); }

// The radius has a floor of 0.5, which is also its value for NaN, so it never becomes zero.
void EditRecipe::set_sharpen(const SharpenSettings& value) {
    sharpen = SharpenSettings{clamp_or(value.amount, 0.0f, 1.0f, 0.0f), clamp_or(value.radius, 0.5f, 8.0f, 0.5f),
                              clamp_or(value.threshold, 0.0f, 0.5f, 0.0f)};
}

void EditRecipe::set_straighten(float degrees) { straighten = normalized_straighten(degrees); }

void EditRecipe::reset_light() {
    brightness = contrast = exposure = highlights = shadows = white_point = black_point = 0.0f;
}

void EditRecipe::reset_color() { saturation = vibrance = temperature = tint = 0.0f; }

// Sharpening returns to its own default and not to zeros, so that it matches a fresh recipe.
void EditRecipe::reset_details() {
    clarity = 0.0f;
    sharpen = SharpenSettings{};
    noise_reduction = NoiseReduction::Off;
}

void EditRecipe::reset_effects() { vignette = grain = 0.0f; }

// Fields are listed by hand. A new field must be added here, or is_identity will overlook changes
// to it.
bool operator==(const EditRecipe& a, const EditRecipe& b) {
    return a.rotation_quarters == b.rotation_quarters && a.crop == b.crop && a.straighten == b.straighten &&
           a.brightness == b.brightness && a.contrast == b.contrast && a.exposure == b.exposure &&
           a.highlights == b.highlights && a.shadows == b.shadows && a.white_point == b.white_point &&
           a.black_point == b.black_point && a.saturation == b.saturation && a.vibrance == b.vibrance &&
           a.temperature == b.temperature && a.tint == b.tint && a.clarity == b.clarity &&
           a.noise_reduction == b.noise_reduction && a.sharpen == b.sharpen && a.vignette == b.vignette &&
           a.grain == b.grain && a.curves == b.curves;
}

// Assigns fields directly, without the setters, so the constants must already lie within the
// setters' ranges. An unlisted preset yields the default recipe.
EditRecipe recipe(BuiltinPreset preset) {
    EditRecipe r;
    switch (preset) {
        case BuiltinPreset::Natural:
            r.contrast = 0.06f;
            r.exposure = 0.05f;
            r.vibrance = 0.12f;
            r.clarity = 0.08f;
            break;
        case BuiltinPreset::Contrast:
            r.contrast = 0.22f;
            r.black_point = -0.06f;
            r.saturation = 0.12f;
            r.clarity = 0.18f;
            r.vignette = -0.15f;
            break;
        case BuiltinPreset::Soft:
            r.brightness = 0.04f;
            r.contrast = -0.12f;
            r.temperature = 0.05f;
            r.clarity = -0.12f;
            r.grain = 0.15f;
            break;
        case BuiltinPreset::PublishingSharpness:
            r.contrast = 0.08f;
            r.saturation = 0.06f;
            r.clarity = 0.12f;
            r.sharpen = SharpenSettings{0.55f, 1.2f, 0.02f};
            break;
    }
    return r;
}

}  // namespace kavelon_domain
