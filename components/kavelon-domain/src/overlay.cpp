/*
 * Maps overlay kinds to and from text ids, works out the size, encoding and estimated bytes of a
 * published image, and clamps the settings of the difference view. The size is found in two steps:
 * target_ratio gives the crop, then the profile's limit on the long side shrinks what is left. The
 * byte estimate takes its format and quality from encoding, and its width and height from the
 * caller.
 */
#include "kavelon_domain/overlay.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kavelon_domain {
namespace {

// The index is the numeric value of OverlayKind, so the order here must follow the enum.
constexpr std::string_view kOverlayIds[] = {"rule_of_thirds", "diagonal", "center", "golden_ratio"};

// Half away from zero; negative and NaN give 0, too large the largest
// value; never below 1.
std::uint32_t rounded_side(float v) {
    const float r = std::round(v);
    std::uint32_t out;
    // Written as a negation so that NaN lands here too; r <= 0 would be false for NaN and let it
    // reach the cast, which is undefined for it.
    if (!(r > 0.0f)) {
        out = 0;
    } else if (r >= 4294967296.0f) {
        out = std::numeric_limits<std::uint32_t>::max();
    } else {
        out = static_cast<std::uint32_t>(r);
    }
    // A side of 0.3 rounds to 0 and comes out as 1, so a very thin crop still has a pixel.
    return std::max<std::uint32_t>(out, 1);
}

float clamp_or(float v, float lo, float hi, float nan_value) {
    // Tested first because std::clamp compares, and every comparison with NaN is false, so NaN
    // would pass through it.
    if (std::isnan(v)) return nan_value;
    return std::clamp(v, lo, hi);
}

}  // namespace

std::string_view overlay_kind_id(OverlayKind kind) {
    const auto i = static_cast<std::size_t>(kind);
    return i < std::size(kOverlayIds) ? kOverlayIds[i] : kOverlayIds[0];
}

std::optional<OverlayKind> overlay_kind_from_id(std::string_view text) {
    for (std::size_t i = 0; i < std::size(kOverlayIds); ++i) {
        if (kOverlayIds[i] == text) return static_cast<OverlayKind>(i);
    }
    return std::nullopt;
}

std::optional<float> PublicationSettings::target_ratio() const {
    switch (profile) {
        case PublicationProfile::Instagram4x5: return 0.8f;
        case PublicationProfile::Instagram1x1: return 1.0f;
        case PublicationProfile::Instagram191x1: return 1.91f;
        case PublicationProfile::StoriesReels9x16: return 0.5625f;
        case PublicationProfile::Custom: {
            // A zero height gives infinity or NaN here; both fail the next test, and the picture
            // then keeps its own ratio.
            const float q = aspect_width / aspect_height;
            if (q > 0.0f && std::isfinite(q)) return q;
            return std::nullopt;
        }
        default: return std::nullopt;
    }
}

PublicationSettings::Encoding PublicationSettings::encoding() const {
    switch (profile) {
        case PublicationProfile::Custom: return {format, quality};
        case PublicationProfile::TelegramPhoto: return {PublicationFormat::Jpeg, 0.85f};
        default: return {PublicationFormat::Jpeg, 0.9f};
    }
}

std::uint64_t estimate_bytes(const PublicationSettings& settings, std::uint32_t width, std::uint32_t height) {
    const auto [format, q] = settings.encoding();
    float per_pixel = 1.6f;
    if (format == PublicationFormat::Jpeg) per_pixel = 0.25f + 0.75f * q;
    if (format == PublicationFormat::Webp) per_pixel = 0.7f * (0.2f + 0.6f * q);
    // Widened before multiplying: 65536 x 65536 would wrap to 0 in 32 bits. A 1000 x 1000 JPEG at
    // quality 0.9 costs 0.925 bytes a pixel, about 925000 in all.
    const float bytes = static_cast<float>(std::uint64_t{width} * height) * per_pixel;
    if (!(bytes > 0.0f)) return 0;
    if (bytes >= 18446744073709551616.0f) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(bytes);
}

// For Instagram4x5, 4000 x 3000 is wider than 0.8, so it is cropped to 2400 x 3000; the limit of
// 1440 then scales by 0.48 to 1152 x 1440.
OutputSize PublicationSettings::output_size(std::uint32_t width, std::uint32_t height) const {
    // An empty side is handed back as it is; further on it would divide by zero or be raised to 1.
    if (width == 0 || height == 0) return {width, height};
    std::optional<std::uint32_t> limit;
    switch (profile) {
        case PublicationProfile::Original:
        case PublicationProfile::TelegramFile: return {width, height};
        case PublicationProfile::Instagram4x5:
        case PublicationProfile::Instagram1x1:
        case PublicationProfile::Instagram191x1:
        case PublicationProfile::StoriesReels9x16: limit = 1440; break;
        case PublicationProfile::TelegramPhoto: limit = 2560; break;
        case PublicationProfile::Custom: limit = long_side; break;
        default: return {width, height};
    }
    const std::optional<float> ratio = target_ratio();
    if (ratio) {
        const float w = static_cast<float>(width);
        const float h = static_cast<float>(height);
        if (w / h > *ratio) {
            width = rounded_side(*ratio * h);
        } else {
            height = rounded_side(w / *ratio);
        }
    }
    if (limit) {
        const std::uint32_t m = std::max(width, height);
        // Only shrinks: a picture already within the limit keeps its size.
        if (m > *limit) {
            const float s = static_cast<float>(*limit) / static_cast<float>(m);
            width = rounded_side(static_cast<float>(width) * s);
            height = rounded_side(static_cast<float>(height) * s);
        }
    }
    return {width, height};
}

void DifferenceSettings::set_threshold(float value) {
    // NaN becomes 0, and anything above 0.95 ends at 0.95.
    threshold = std::min(clamp_or(value, 0.0f, 1.0f, 0.0f), 0.95f);
}

void DifferenceSettings::set_gain(float value) { gain = clamp_or(value, 1.0f, 16.0f, 4.0f); }

void DifferenceSettings::set_opacity(float value) { opacity = clamp_or(value, 0.0f, 1.0f, 0.0f); }

}  // namespace kavelon_domain
