/*
 * Formats file sizes, print sizes and publication profile names for display. frame_geometry_hint
 * combines pixel size, megapixels and an estimated print size, and gets the last from
 * print_size_label.
 */
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "format/numbers.hpp"
#include "kavelon_i18n/keys.hpp"
#include "kavelon_settings/labels.hpp"

namespace kavelon_settings::labels {

namespace {

namespace k = i18n::keys;
using i18n::Arg;

constexpr double DEFAULT_DPI = 300.0;
constexpr double CM_PER_INCH = 2.54;

}  // namespace

std::string format_size(std::uint64_t bytes) { return i18n::format_size(bytes); }

std::string print_size_label(std::uint32_t width, std::uint32_t height, bool approximate, float dpi) {
    // A zero, negative or not-a-number dpi fails this test and falls back to 300, so the divisions
    // below never divide by zero.
    const double d = dpi > 0.0f ? static_cast<double>(dpi) : DEFAULT_DPI;
    // Pixels over dpi gives inches, times 2.54 gives centimetres: 6000 px at 300 dpi is 50.8 cm.
    // The product is computed in double, so large widths cannot overflow.
    std::string text = i18n::tr_format(k::w_h_cm_dpi_dpi, {{"w", Arg::decimal(width * CM_PER_INCH / d, 1)},
                                                           {"h", Arg::decimal(height * CM_PER_INCH / d, 1)},
                                                           {"dpi", Arg::integer(detail::nearest_int(d))}});
    return approximate ? "\u2248 " + text : text;
}

std::string frame_geometry_hint(std::uint32_t width, std::uint32_t height) {
    // No resolution is known here, so the print size is marked approximate.
    return fmt::format("{}\u00D7{} px  \u00B7  {}  \u00B7  {}", width, height, detail::megapixels(width, height),
                       print_size_label(width, height, true, static_cast<float>(DEFAULT_DPI)));
}

std::string publication_profile_label(kavelon_domain::PublicationProfile profile) {
    using P = kavelon_domain::PublicationProfile;
    switch (profile) {
        case P::Instagram4x5:
            return "Instagram 4:5";
        case P::Instagram1x1:
            return "Instagram 1:1";
        case P::Instagram191x1:
            return "Instagram 1.91:1";
        case P::StoriesReels9x16:
            return "Stories/Reels 9:16";
        case P::TelegramPhoto:
            return std::string(i18n::tr(k::telegram_photo));
        case P::TelegramFile:
            return std::string(i18n::tr(k::telegram_file));
        case P::Custom:
            return std::string(i18n::tr(k::custom));
        // Values without a case of their own are shown as the original profile.
        default:
            return std::string(i18n::tr(k::original));
    }
}

}  // namespace kavelon_settings::labels
