/*
 * Turns second and day counts into display text, with day.month.year order for Russian and
 * month/day/year for other languages.
 */
#include <fmt/format.h>

#include "kavelon_domain/timestamp.hpp"
#include "kavelon_i18n/i18n.hpp"
#include "kavelon_settings/labels.hpp"

namespace kavelon_settings::labels {

namespace {

constexpr std::int64_t SECONDS_PER_DAY = 86400;

// Rounds down where C++ division rounds towards zero. For -1 second, -1 / 86400 is 0 with
// remainder -1, so the day becomes -1.
std::int64_t floor_div(std::int64_t a, std::int64_t b) {
    const std::int64_t q = a / b;
    return (a % b != 0 && (a % b < 0) != (b < 0)) ? q - 1 : q;
}

}  // namespace

std::string format_day(std::int64_t day) {
    const auto date = kavelon_domain::civil::civil_from_days(day);
    if (i18n::current_lang() == i18n::Lang::Ru) return fmt::format("{:02}.{:02}.{:04}", date.day, date.month, date.year);
    return fmt::format("{:02}/{:02}/{:04}", date.month, date.day, date.year);
}

std::string format_timestamp(std::int64_t seconds) {
    const std::int64_t day = floor_div(seconds, SECONDS_PER_DAY);
    // Within 0 to 86399 because the day was floored; -1 second gives 86399, shown as 23:59.
    const std::int64_t in_day = seconds - day * SECONDS_PER_DAY;
    return fmt::format("{} {:02}:{:02}", format_day(day), in_day / 3600, in_day % 3600 / 60);
}

}  // namespace kavelon_settings::labels
