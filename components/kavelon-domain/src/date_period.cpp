/*
 * Builds a period that is a whole year, a month or a single day, and converts it to day numbers
 * and text. Parsed text and day numbers both end in the same three checked factories, which accept
 * years 1 to 9999 and set a day only together with a month. The later methods rely on that to tell
 * the three kinds apart.
 */
#include "kavelon_domain/date_period.hpp"

#include <fmt/format.h>

#include "date_parts.hpp"
#include "kavelon_domain/timestamp.hpp"

namespace kavelon_domain {

namespace {

constexpr bool valid_year(std::int64_t year) { return year >= 1 && year <= 9999; }

}  // namespace

std::optional<DatePeriod> DatePeriod::year_period(std::int64_t year) {
    if (!valid_year(year)) return std::nullopt;
    return DatePeriod(year, std::nullopt, std::nullopt);
}

std::optional<DatePeriod> DatePeriod::month_period(std::int64_t year, std::uint32_t month) {
    if (!valid_year(year) || month < 1 || month > 12) return std::nullopt;
    return DatePeriod(year, month, std::nullopt);
}

std::optional<DatePeriod> DatePeriod::for_day(std::int64_t year, std::uint32_t month, std::uint32_t day) {
    // The month is checked before its length is looked up. 29 February passes for 2024, where the
    // month has 29 days, and gives nothing for 2023, where it has 28.
    if (!valid_year(year) || month < 1 || month > 12 || day < 1 || day > civil::days_in_month(year, month)) {
        return std::nullopt;
    }
    return DatePeriod(year, month, day);
}

std::optional<DatePeriod> DatePeriod::from_unix_day(std::int64_t day_number) {
    // Beyond this the date arithmetic would overflow; such days are far
    // outside years 1 to 9999 anyway.
    constexpr std::int64_t kLimit = 1'000'000'000'000'000;
    if (day_number < -kLimit || day_number > kLimit) return std::nullopt;
    const civil::CivilDate date = civil::civil_from_days(day_number);
    return for_day(date.year, date.month, date.day);
}

// The number of parts picks the kind of period. Zero padding is not needed, so "2024-3-5" reads as
// 5 March 2024; more than three parts or a part that is not a number gives nothing.
std::optional<DatePeriod> DatePeriod::parse(std::string_view text) {
    const std::vector<std::string_view> parts = detail::split_date(text);
    if (parts.size() > 3 || parts[0].empty()) return std::nullopt;
    const auto year = detail::read_decimal<std::int64_t>(parts[0]);
    if (!year) return std::nullopt;
    if (parts.size() == 1) return year_period(*year);
    const auto month = detail::read_decimal<std::uint32_t>(parts[1]);
    if (!month) return std::nullopt;
    if (parts.size() == 2) return month_period(*year, *month);
    const auto day = detail::read_decimal<std::uint32_t>(parts[2]);
    if (!day) return std::nullopt;
    return for_day(*year, *month, *day);
}

// Both ends are inclusive. The year 1970 gives 0 and 364, February 1970 gives 31 and 58, and a
// single day gives the same number twice.
std::pair<std::int64_t, std::int64_t> DatePeriod::day_bounds() const {
    if (!month_) return {civil::days_from_civil(year_, 1, 1), civil::days_from_civil(year_, 12, 31)};
    if (!day_) {
        return {civil::days_from_civil(year_, *month_, 1),
                civil::days_from_civil(year_, *month_, civil::days_in_month(year_, *month_))};
    }
    const std::int64_t d = civil::days_from_civil(year_, *month_, *day_);
    return {d, d};
}

std::string DatePeriod::to_string() const {
    std::string out = fmt::format("{:04}", year_);
    if (month_) fmt::format_to(std::back_inserter(out), "-{:02}", *month_);
    if (day_) fmt::format_to(std::back_inserter(out), "-{:02}", *day_);
    return out;
}

}  // namespace kavelon_domain
