/*
 * Pins down the calendar arithmetic and the text forms built on it: day numbers counted from
 * 1970-01-01, timestamps floored to days, seconds in JSON, and periods of a year, month or day.
 * Conversions that have an inverse are checked both ways. Periods cover the years 1 to 9999, which
 * is why the day numbers -719162 and 2932896 return as limits.
 */
#include <gtest/gtest.h>

#include <limits>

#include "kavelon_base/json_reader.hpp"
#include "kavelon_domain/date_period.hpp"
#include "kavelon_domain/timestamp.hpp"

namespace kavelon_domain {
namespace {

// The rows sit around the leap rules. 2000-02-29 and 2000-03-01 are days 11016 and 11017, while
// 1900 and 2100 are tested on 1 March because neither year has a 29 February.
TEST(Civil, DaysFromCivil) {
    const struct {
        std::int64_t y;
        std::uint32_t m, d;
        std::int64_t days;
    } cases[] = {
        {1970, 1, 1, 0},      {1969, 12, 31, -1},  {2000, 3, 1, 11017},     {2024, 2, 29, 19782},
        {2024, 5, 6, 19849},  {1, 1, 1, -719162},  {9999, 12, 31, 2932896}, {2000, 2, 29, 11016},
        {1900, 3, 1, -25508}, {2100, 3, 1, 47541},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(civil::days_from_civil(c.y, c.m, c.d), c.days) << c.y << "-" << c.m << "-" << c.d;
        EXPECT_EQ(civil::civil_from_days(c.days), (civil::CivilDate{c.y, c.m, c.d}));
    }
    // Round trip over a span that crosses eras and leap rules.
    for (std::int64_t day = -800000; day <= 3000000; day += 997) {
        // A step of 997 days is no multiple of a 365-day year, so the samples drift through
        // different months and days.
        const auto date = civil::civil_from_days(day);
        // ASSERT ends the loop at the first mismatch, since one broken rule could otherwise report
        // thousands of days.
        ASSERT_EQ(civil::days_from_civil(date.year, date.month, date.day), day);
    }
}

TEST(Civil, DaysInMonthAndLeapYears) {
    EXPECT_EQ(civil::days_in_month(2024, 2), 29u);
    EXPECT_EQ(civil::days_in_month(2023, 2), 28u);
    // 1900 divides by 100 but not by 400, so its February is short; 2000 divides by 400 and keeps
    // the 29th.
    EXPECT_EQ(civil::days_in_month(1900, 2), 28u);
    EXPECT_EQ(civil::days_in_month(2000, 2), 29u);
    EXPECT_EQ(civil::days_in_month(2023, 4), 30u);
    EXPECT_EQ(civil::days_in_month(2023, 12), 31u);
    // A month outside 1 to 12 has length 0, so no day number fits in it.
    EXPECT_EQ(civil::days_in_month(2023, 13), 0u);
    EXPECT_EQ(civil::days_in_month(2023, 0), 0u);
}

// Plain integer division truncates toward zero and would put second -1 on day 0, but it belongs to
// day -1. Exact multiples must not shift: -86400 is day -1 and -86401 is day -2. The two int64
// limits check that the rounding itself does not overflow.
TEST(TimestampDay, RoundsTowardNegativeInfinity) {
    const struct {
        std::int64_t s, day;
    } cases[] = {
        {-1, -1},
        {0, 0},
        {86399, 0},
        {86400, 1},
        {-86400, -1},
        {-86401, -2},
        {std::numeric_limits<std::int64_t>::min(), -106751991167301},
        {std::numeric_limits<std::int64_t>::max(), 106751991167300},
    };
    for (const auto& c : cases) EXPECT_EQ(Timestamp(c.s).unix_day(), c.day) << c.s;
}

TEST(TimestampJson, WriteAndRead) {
    EXPECT_EQ(timestamp_to_json(Timestamp(-5)), "-5");
    EXPECT_EQ(timestamp_to_json(std::nullopt), "null");
    std::string out;
    append_timestamp_json(out, Timestamp(std::numeric_limits<std::int64_t>::max()));
    EXPECT_EQ(out, "9223372036854775807");

    // Only an integer within the signed 64-bit range, or null, is accepted. 9223372036854775808 is
    // one above the maximum, and 1e3 is refused although its value is whole.
    const struct {
        std::string text;
        bool ok;
        std::optional<Timestamp> value;
    } cases[] = {
        {"1700000000", true, Timestamp(1700000000)},
        {" \t\r\n-1 ", true, Timestamp(-1)},
        {"null", true, std::nullopt},
        {"-9223372036854775808", true, Timestamp(std::numeric_limits<std::int64_t>::min())},
        {"9223372036854775808", false, std::nullopt},
        {"1.0", false, std::nullopt},
        {"1e3", false, std::nullopt},
        {"\"1\"", false, std::nullopt},
        {"nul", false, std::nullopt},
        {"true", false, std::nullopt},
        {"", false, std::nullopt},
        {"[1]", false, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        kavelon_base::JsonReader reader(c.text);
        // Starts from a value that no row expects, so the null row passes only if the read really
        // resets it.
        std::optional<Timestamp> value = Timestamp(42);
        const bool ok = read_timestamp(reader, value) && reader.finish();
        EXPECT_EQ(ok, c.ok);
        EXPECT_EQ(reader.ok(), c.ok);
        if (c.ok) {
            EXPECT_EQ(value, c.value);
        }
    }
    // A plain Timestamp cannot hold an absent value, so null is an error for this overload.
    kavelon_base::JsonReader required("null");
    Timestamp ts;
    EXPECT_FALSE(read_timestamp(required, ts));
}

// Whitespace is trimmed around the whole text, including the ideographic space U+3000, but refused
// inside it. Each part may lack leading zeros and may carry one plus sign; to_string then restores
// the padding, so "987" becomes "0987".
TEST(DatePeriodParse, ReadsAndRefuses) {
    // 4294967297 is 2^32 + 1. Cut to 32 bits it would become 1 and pass as January or as the first
    // day, so those rows catch a narrowing done before the range check.
    const struct {
        std::string text;
        std::optional<std::string> canonical;
    } cases[] = {
        {" 2024-02 ", "2024-02"},
        {"2024", "2024"},
        {"2024-1-5", "2024-01-05"},
        {"+2024-+1-+5", "2024-01-05"},
        {"0987", "0987"},
        {"987", "0987"},
        {"1", "0001"},
        {"9999-12-31", "9999-12-31"},
        {"\u30002024-02-29\u3000", "2024-02-29"},
        {"2023-02-29", std::nullopt},
        {"2024-13", std::nullopt},
        {"2024-00", std::nullopt},
        {"2024-", std::nullopt},
        {"-2024", std::nullopt},
        {"0", std::nullopt},
        {"10000", std::nullopt},
        {"2024-01-01-01", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"2024--01", std::nullopt},
        {"2024-01-", std::nullopt},
        {"2024- 01", std::nullopt},
        {"20 24", std::nullopt},
        {"++2024", std::nullopt},
        {"+", std::nullopt},
        {"2024-01-00", std::nullopt},
        {"2024-01-32", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"2024-4294967297", std::nullopt},
        {"2024-01-4294967297", std::nullopt},
        {"0x7E8", std::nullopt},
        {"2024\xFF", std::nullopt},
        {"２０２４", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto p = DatePeriod::parse(c.text);
        ASSERT_EQ(p.has_value(), c.canonical.has_value());
        if (p) {
            EXPECT_EQ(p->to_string(), *c.canonical);
            // Parsing the canonical text must give an equal period, so a year stays a year and
            // does not turn into its first day.
            EXPECT_EQ(DatePeriod::parse(p->to_string()), p);
        }
    }
}

TEST(DatePeriodBounds, YearMonthDay) {
    // Both bounds are inclusive: February 2024 runs from 19754 to 19782, a difference of 28 for 29
    // days. A single day therefore has two equal bounds.
    EXPECT_EQ(DatePeriod::parse("2024-02")->day_bounds(),
              std::make_pair(std::int64_t{19754}, std::int64_t{19782}));
    EXPECT_EQ(DatePeriod::parse("2024")->day_bounds(),
              std::make_pair(std::int64_t{19723}, std::int64_t{20088}));
    EXPECT_EQ(DatePeriod::parse("2024-02-29")->day_bounds(),
              std::make_pair(std::int64_t{19782}, std::int64_t{19782}));
    EXPECT_EQ(DatePeriod::parse("0001")->day_bounds().first, -719162);
    EXPECT_EQ(DatePeriod::parse("9999-12")->day_bounds().second, 2932896);
    EXPECT_EQ(
        DatePeriod::parse("2023-02")->day_bounds().second - DatePeriod::parse("2023-02")->day_bounds().first,
        27);
}

TEST(DatePeriodFromDay, RangeOfYears) {
    EXPECT_EQ(DatePeriod::from_unix_day(0)->to_string(), "1970-01-01");
    EXPECT_EQ(DatePeriod::from_unix_day(-719162)->to_string(), "0001-01-01");
    // One day before 0001-01-01 gives no period, just as one day after 9999-12-31 does below.
    EXPECT_FALSE(DatePeriod::from_unix_day(-719163));
    EXPECT_EQ(DatePeriod::from_unix_day(2932896)->to_string(), "9999-12-31");
    EXPECT_FALSE(DatePeriod::from_unix_day(2932897));
    EXPECT_FALSE(DatePeriod::from_unix_day(std::numeric_limits<std::int64_t>::min()));
    EXPECT_FALSE(DatePeriod::from_unix_day(std::numeric_limits<std::int64_t>::max()));
    const auto p = DatePeriod::from_unix_day(19849);
    EXPECT_EQ(p->year(), 2024);
    EXPECT_EQ(p->month(), 5u);
    EXPECT_EQ(p->day(), 6u);
}

// Impossible dates are refused, not moved to a near one: 2024-02-30 does not become 29 February or
// 1 March.
TEST(DatePeriodConstructors, Ranges) {
    EXPECT_FALSE(DatePeriod::for_day(0, 1, 1));
    EXPECT_FALSE(DatePeriod::for_day(10000, 1, 1));
    EXPECT_FALSE(DatePeriod::for_day(2024, 0, 1));
    EXPECT_FALSE(DatePeriod::for_day(2024, 2, 30));
    EXPECT_TRUE(DatePeriod::for_day(2024, 2, 29));
    EXPECT_FALSE(DatePeriod::month_period(2024, 13));
    EXPECT_EQ(DatePeriod::month_period(2024, 5)->to_string(), "2024-05");
    EXPECT_FALSE(DatePeriod::month_period(2024, 5)->day());
    EXPECT_FALSE(DatePeriod::year_period(-1));
}

}  // namespace
}  // namespace kavelon_domain
