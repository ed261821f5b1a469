#pragma once
// Small number helpers shared by the label formatters.

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "kavelon_i18n/i18n.hpp"
#include "kavelon_i18n/keys.hpp"

namespace kavelon_settings::labels::detail {

// The nearest integer, saturated; not-a-number gives 0.
inline std::int64_t nearest_int(double value) {
    if (std::isnan(value)) return 0;
    constexpr double LIMIT = 9.2e18;
    if (value >= LIMIT) return std::numeric_limits<std::int64_t>::max();
    if (value <= -LIMIT) return std::numeric_limits<std::int64_t>::min();
    return std::llround(value);
}

// "{arg0} MP" with one decimal.
inline std::string megapixels(std::uint32_t width, std::uint32_t height) {
    const double mp = static_cast<double>(width) * static_cast<double>(height) / 1'000'000.0;
    return i18n::tr_format(i18n::keys::arg0_mp, {{"arg0", i18n::Arg::decimal(mp, 1)}});
}

}  // namespace kavelon_settings::labels::detail
