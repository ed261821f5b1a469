#pragma once
// Settings of the composition guide, the publication profile and the
// difference view: plain values read by the views and the image code.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace kavelon_domain {

enum class OverlayKind : std::uint8_t { RuleOfThirds = 0, Diagonal = 1, Center = 2, GoldenRatio = 3 };

inline constexpr OverlayKind kOverlayKinds[] = {OverlayKind::RuleOfThirds, OverlayKind::Diagonal,
                                                OverlayKind::Center, OverlayKind::GoldenRatio};

// "rule_of_thirds", "diagonal", "center", "golden_ratio": the stored id.
std::string_view overlay_kind_id(OverlayKind kind);

// The kind whose id equals the whole text exactly (no trimming, case
// matters).
std::optional<OverlayKind> overlay_kind_from_id(std::string_view text);

struct OverlaySettings {
    bool visible = false;
    OverlayKind kind = OverlayKind::RuleOfThirds;
    std::array<std::uint8_t, 4> color{255, 255, 255, 255};  // R, G, B, A of the lines
    float opacity = 0.6f;
    bool safe_areas = false;  // 9:16 story safe zones, independent of `visible`

    friend bool operator==(const OverlaySettings&, const OverlaySettings&) = default;
};

enum class PublicationProfile : std::uint8_t {
    Original = 0,
    Instagram4x5 = 1,
    Instagram1x1 = 2,
    Instagram191x1 = 3,
    StoriesReels9x16 = 4,
    TelegramPhoto = 5,
    TelegramFile = 6,
    Custom = 7,
};

// Output format of the custom profile; PNG is lossless and has no quality.
enum class PublicationFormat : std::uint8_t { Jpeg = 0, Webp = 1, Png = 2 };

struct OutputSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    friend bool operator==(const OutputSize&, const OutputSize&) = default;
};

struct PublicationSettings {
    PublicationProfile profile = PublicationProfile::Original;
    float aspect_width = 1.0f;  // custom ratio, width to height
    float aspect_height = 1.0f;
    std::uint32_t long_side = 2048;  // custom long-side limit in pixels
    PublicationFormat format = PublicationFormat::Jpeg;
    float quality = 0.9f;  // custom JPEG/WebP quality 0 … 1

    // Size of a width × height frame under the profile: the largest part
    // with the target ratio, then the long side limited. Never grows a
    // frame; a zero side is returned unchanged.
    OutputSize output_size(std::uint32_t width, std::uint32_t height) const;

    // The profile's target width ÷ height; none for the profiles that never
    // cut (and a custom ratio that is not a positive finite number).
    std::optional<float> target_ratio() const;

    // How the profile encodes: the custom profile by its own format and
    // quality, Telegram (photo) as JPEG at 0.85, every other as JPEG at 0.9.
    struct Encoding {
        PublicationFormat format = PublicationFormat::Jpeg;
        float quality = 0.9f;
    };
    Encoding encoding() const;

    friend bool operator==(const PublicationSettings&, const PublicationSettings&) = default;
};

// The estimated file size of a width × height output under the profile's
// encoding: pixels × bytes per pixel (JPEG 0.25 + 0.75 q, WebP
// 0.7 (0.2 + 0.6 q), PNG 1.6), counted in 32-bit floats and truncated.
std::uint64_t estimate_bytes(const PublicationSettings& settings, std::uint32_t width, std::uint32_t height);

enum class DifferenceMode : std::uint8_t { Grayscale = 0, Heatmap = 1, Overlay = 2 };

// Lasts while the program runs; never stored.
struct DifferenceSettings {
    float threshold = 0.04f;  // part of the difference counted as noise, 0 … 0.95
    float gain = 4.0f;        // 1 … 16
    float opacity = 0.6f;     // heat map opacity in the overlay mode, 0 … 1
    DifferenceMode mode = DifferenceMode::Grayscale;
    bool enabled = false;    // "Show difference"
    bool originals = false;  // compare without the frames' edits

    // Setters keep the ranges; NaN gives 0, 4 and 0 respectively.
    void set_threshold(float value);
    void set_gain(float value);
    void set_opacity(float value);

    friend bool operator==(const DifferenceSettings&, const DifferenceSettings&) = default;
};

}  // namespace kavelon_domain
