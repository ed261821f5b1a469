#pragma once
// Calendar arithmetic on UTC days of the proleptic Gregorian calendar and
// the whole-second timestamp. No clock and no time zones here.

#include <compare>
#include <cstdint>
#include <optional>
#include <string>

namespace kavelon_base {
class JsonReader;
}

namespace kavelon_domain {

namespace civil {

constexpr bool is_leap_year(std::int64_t year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// 1 to 31; 0 for a month outside 1 to 12.
constexpr std::uint32_t days_in_month(std::int64_t year, std::uint32_t month) {
    switch (month) {
        case 1:
        case 3:
        case 5:
        case 7:
        case 8:
        case 10:
        case 12:
            return 31;
        case 4:
        case 6:
        case 9:
        case 11:
            return 30;
        case 2:
            return is_leap_year(year) ? 29 : 28;
        default:
            return 0;
    }
}

// Day number (days since 1970-01-01) of a real date. The era is rounded
// toward negative infinity, so years before 1 give consistent numbers too.
constexpr std::int64_t days_from_civil(std::int64_t year, std::uint32_t month, std::uint32_t day) {
    const std::int64_t y = month <= 2 ? year - 1 : year;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    const std::int64_t mp = (static_cast<std::int64_t>(month) + 9) % 12;
    const std::int64_t doy = (153 * mp + 2) / 5 + static_cast<std::int64_t>(day) - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

struct CivilDate {
    std::int64_t year;
    std::uint32_t month;
    std::uint32_t day;
    friend constexpr bool operator==(const CivilDate&, const CivilDate&) = default;
};

// The date of a day number. Defined for every day number whose year fits
// in 64 bits (|day| below about 3e18).
constexpr CivilDate civil_from_days(std::int64_t days) {
    const std::int64_t z = days + 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    std::int64_t y = yoe + era * 400;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    const auto d = static_cast<std::uint32_t>(doy - (153 * mp + 2) / 5 + 1);
    const auto m = static_cast<std::uint32_t>(mp < 10 ? mp + 3 : mp - 9);
    if (m <= 2) ++y;
    return CivilDate{y, m, d};
}

}  // namespace civil

// Whole seconds since 1970-01-01 00:00:00 UTC.
struct Timestamp {
    std::int64_t seconds = 0;

    constexpr Timestamp() = default;
    constexpr explicit Timestamp(std::int64_t s) : seconds(s) {}

    // UTC day number, rounded toward negative infinity (-1 s is day -1).
    constexpr std::int64_t unix_day() const {
        const std::int64_t q = seconds / 86400;
        return (seconds % 86400 < 0) ? q - 1 : q;
    }

    friend constexpr auto operator<=>(const Timestamp&, const Timestamp&) = default;
    friend constexpr bool operator==(const Timestamp&, const Timestamp&) = default;
};

// JSON form: a bare integer; an absent optional one is null.
void append_timestamp_json(std::string& out, Timestamp ts);
void append_timestamp_json(std::string& out, const std::optional<Timestamp>& ts);
std::string timestamp_to_json(const std::optional<Timestamp>& ts);

// Reading inside a record: a JSON integer within 64 bits; null for an absent
// optional one. Anything else fails the reader.
bool read_timestamp(kavelon_base::JsonReader& reader, Timestamp& out);
bool read_timestamp(kavelon_base::JsonReader& reader, std::optional<Timestamp>& out);

}  // namespace kavelon_domain
