#include "codecs/fields.hpp"

#include <cmath>

namespace kavelon_settings::fields {

std::optional<float> decimal(std::string_view raw) {
    std::string_view text = trimmed(raw);
    if (text.starts_with('+')) {
        text.remove_prefix(1);
        if (text.starts_with('-') || text.starts_with('+')) return std::nullopt;
    }
    if (text.empty()) return std::nullopt;
    const char* first = text.data();
    const char* last = first + text.size();
    float value = 0.0f;
    const auto [end, ec] = std::from_chars(first, last, value);
    if (end != last) return std::nullopt;
    if (ec == std::errc{}) return value;
    if (ec != std::errc::result_out_of_range) return std::nullopt;
    // Outside the float range: the nearest float of the double value, so a
    // huge number is infinite and a tiny one zero.
    double wide = 0.0;
    const auto [wide_end, wide_ec] = std::from_chars(first, last, wide);
    if (wide_ec == std::errc{} && wide_end == last) return static_cast<float>(wide);
    const bool negative_exponent = text.find("e-") != std::string_view::npos || text.find("E-") != std::string_view::npos;
    const float magnitude = negative_exponent ? 0.0f : INFINITY;
    return text.starts_with('-') ? -magnitude : magnitude;
}

}  // namespace kavelon_settings::fields
