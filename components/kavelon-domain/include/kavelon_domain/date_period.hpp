#pragma once
// A capture period: a year, a month of a year or one day, years 1 to 9999.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace kavelon_domain {

class DatePeriod {
public:
    static std::optional<DatePeriod> year_period(std::int64_t year);
    static std::optional<DatePeriod> month_period(std::int64_t year, std::uint32_t month);
    static std::optional<DatePeriod> for_day(std::int64_t year, std::uint32_t month, std::uint32_t day);
    static std::optional<DatePeriod> from_unix_day(std::int64_t day_number);
    // Reads "2024", "2024-05", "2024-05-06" (padding optional, '+' allowed).
    static std::optional<DatePeriod> parse(std::string_view text);

    std::int64_t year() const { return year_; }
    std::optional<std::uint32_t> month() const { return month_; }
    std::optional<std::uint32_t> day() const { return day_; }

    // First and last day number, both inclusive.
    std::pair<std::int64_t, std::int64_t> day_bounds() const;
    // "0987", "2024-05", "2024-05-06".
    std::string to_string() const;

    friend bool operator==(const DatePeriod&, const DatePeriod&) = default;

private:
    DatePeriod(std::int64_t year, std::optional<std::uint32_t> month, std::optional<std::uint32_t> day)
        : year_(year), month_(month), day_(day) {}
    std::int64_t year_;
    std::optional<std::uint32_t> month_;
    std::optional<std::uint32_t> day_;
};

}  // namespace kavelon_domain
