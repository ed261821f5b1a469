#pragma once
// The non-destructive edit of one frame: a plain value of twenty fields,
// copied by value between threads. It owns no heap memory.

#include <cstdint>
#include <string>
#include <type_traits>

#include "kavelon_domain/edits/curves.hpp"

namespace kavelon_domain {

// Bound of `straighten` in both directions, in degrees.
inline constexpr float STRAIGHTEN_MAX = 45.0f;

// Crop rectangle as fractions of the frame being cropped.
struct NormalizedCrop {
    float x = 0.0f;
    float y = 0.0f;
    float width = 1.0f;
    float height = 1.0f;

    // The rectangle brought inside the frame: width and height in 0.01 … 1,
    // x in 0 … 1 - width, y in 0 … 1 - height; NaN sizes give 0.01, NaN
    // edges 0.
    static NormalizedCrop make(float x, float y, float width, float height);

    friend constexpr bool operator==(const NormalizedCrop& a, const NormalizedCrop& b) {
        return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
    }
};

struct SharpenSettings {
    float amount = 0.0f;     // 0 … 1
    float radius = 1.0f;     // 0.5 … 8
    float threshold = 0.0f;  // 0 … 0.5

    friend constexpr bool operator==(const SharpenSettings& a, const SharpenSettings& b) {
        return a.amount == b.amount && a.radius == b.radius && a.threshold == b.threshold;
    }
};

// Stored by name ("Off", "Weak", "Medium", "Strong").
enum class NoiseReduction : std::uint8_t { Off = 0, Weak = 1, Medium = 2, Strong = 3 };

struct EditRecipe {
    std::uint8_t rotation_quarters = 0;  // clockwise quarter turns
    NormalizedCrop crop{};
    float straighten = 0.0f;  // degrees, positive turns clockwise
    float brightness = 0.0f;
    float contrast = 0.0f;
    float exposure = 0.0f;
    float highlights = 0.0f;
    float shadows = 0.0f;
    float white_point = 0.0f;
    float black_point = 0.0f;
    float saturation = 0.0f;
    float vibrance = 0.0f;
    float temperature = 0.0f;
    float tint = 0.0f;
    float clarity = 0.0f;
    NoiseReduction noise_reduction = NoiseReduction::Off;
    SharpenSettings sharpen{};
    float vignette = 0.0f;
    float grain = 0.0f;
    ToneCurves curves{};

    // Every field brought into its range; NaN values get fixed replacements.
    EditRecipe normalized() const;

    // Exactly the identity (default) recipe, without tolerance.
    bool is_identity() const;

    // `look` on the geometry of `framing`: crop and straighten from
    // `framing`, rotations added, everything else from `look`.
    static EditRecipe with_look(const EditRecipe& framing, const EditRecipe& look);

    // One slider each: NaN becomes 0, anything else is clamped to -1 … 1.
    void set_exposure(float value);
    void set_brightness(float value);
    void set_contrast(float value);
    void set_highlights(float value);
    void set_shadows(float value);
    void set_white_point(float value);
    void set_black_point(float value);
    void set_saturation(float value);
    void set_vibrance(float value);
    void set_temperature(float value);
    void set_tint(float value);
    void set_clarity(float value);
    void set_vignette(float value);
    // NaN becomes 0, anything else is clamped to 0 … 1.
    void set_grain(float value);
    // Amount 0 … 1 (NaN 0), radius 0.5 … 8 (NaN 0.5), threshold 0 … 0.5
    // (NaN 0).
    void set_sharpen(const SharpenSettings& value);
    // Clamped to ±45; non-finite angles and magnitudes below 0.01 give 0.
    void set_straighten(float degrees);

    // Block resets; none touches the crop, straighten, rotation or curves.
    void reset_light();    // brightness, contrast, exposure, highlights, shadows, white and black point
    void reset_color();    // saturation, vibrance, temperature, tint
    void reset_details();  // clarity, sharpening, noise reduction
    void reset_effects();  // vignette, grain

    // Compact, deterministic JSON of the recipe alone (hash input of preview
    // keys). Cannot fail.
    std::string to_json() const;
    void append_json(std::string& out) const;

    // Field by field with floating-point comparison (-0 equals 0, NaN
    // equals nothing, so a recipe holding NaN differs from its copy).
    friend bool operator==(const EditRecipe& a, const EditRecipe& b);
};

// Copied into messages and between threads by value; it must stay free of
// owned memory.
static_assert(std::is_trivially_copyable_v<EditRecipe>);

// Built-in looks, in the order the edit panel shows them.
enum class BuiltinPreset : std::uint8_t { Natural = 0, Contrast = 1, Soft = 2, PublishingSharpness = 3 };

inline constexpr BuiltinPreset kBuiltinPresets[] = {BuiltinPreset::Natural, BuiltinPreset::Contrast,
                                                    BuiltinPreset::Soft, BuiltinPreset::PublishingSharpness};

// The preset's full recipe (already normalized, never the identity).
EditRecipe recipe(BuiltinPreset preset);

}  // namespace kavelon_domain
