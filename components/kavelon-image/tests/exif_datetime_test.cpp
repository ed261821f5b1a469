/*
 * Checks the EXIF date parser against texts and the seconds since 1970-01-01 each must give, or no
 * value when the text is refused. The grammar table feeds one parameterised test, while the
 * calendar test pins the day count that the negative-year entry of the table relies on. Expected
 * values are days times 86400 plus the time of day, with no time zone applied.
 */
#include <gtest/gtest.h>

#include <string>

#include "kavelon_image/metadata.hpp"

namespace {

using kavelon_image::datetime::days_from_civil;
using kavelon_image::datetime::parse_exif_datetime;

struct DateCase {
    std::string text;
    std::optional<std::int64_t> seconds;
};

// Prints the text quoted and escaped, so NULs and newlines stay visible in a failing case.
void PrintTo(const DateCase& c, std::ostream* os) { *os << testing::PrintToString(c.text); }

class ExifDateTime : public testing::TestWithParam<DateCase> {};

TEST_P(ExifDateTime, ParsesOnlyTheExactGrammar) {
    const auto& c = GetParam();
    EXPECT_EQ(parse_exif_datetime(c.text), c.seconds) << "text: " << c.text;
}

// 2024-05-06 is day 19849: 19723 days to 2024-01-01, 121 for January to April of a leap year, and
// 5 more.
constexpr std::int64_t kMay6Noon = 19849LL * 86400 + 12 * 3600;

// Second 60 is accepted and simply added, 61 is refused. Trailing NULs are dropped, but a space
// before them is an error. Texts with NULs need an explicit length, here 19 characters plus two.
// Single digits count: 1:2:3 is 3600 + 120 + 3 = 3723 seconds.
INSTANTIATE_TEST_SUITE_P(
    Grammar, ExifDateTime,
    testing::Values(DateCase{"1970:01:01 00:00:00", 0}, DateCase{"2024:05:06 12:00:00", kMay6Noon},
                    DateCase{"2024:02:29 10:00:00", 19782LL * 86400 + 36000},
                    DateCase{"2023:02:29 10:00:00", std::nullopt},
                    DateCase{"2024:05:06 12:00:60", kMay6Noon + 60},
                    DateCase{"2024:05:06 12:00:61", std::nullopt},
                    DateCase{std::string("2024:05:06 12:00:00\0\0", 21), kMay6Noon},
                    DateCase{"  2024:05:06 12:00:00\n", kMay6Noon},
                    DateCase{std::string("2024:05:06 12:00:00 \0", 21), std::nullopt},
                    DateCase{"2024-05-06 12:00:00", std::nullopt}, DateCase{"2024:05:06T12:00:00", std::nullopt},
                    DateCase{"2024:05:06  12:00:00", std::nullopt}, DateCase{"2024:05:06", std::nullopt},
                    DateCase{"0000:00:00 00:00:00", std::nullopt}, DateCase{"2024:05:06 24:00:00", std::nullopt},
                    DateCase{"2024:05:06 12:60:00", std::nullopt}, DateCase{"2024:04:31 12:00:00", std::nullopt},
                    DateCase{"2024:05:06 12:00", std::nullopt}, DateCase{"2024:05:06 12:00:00:00", std::nullopt},
                    DateCase{"2024:05::06 12:00:00", std::nullopt}, DateCase{"2024:5:6 1:2:3", 19849LL * 86400 + 3723},
                    DateCase{"+2024:+05:+06 +12:00:00", kMay6Noon}, DateCase{"2024:-5:06 12:00:00", std::nullopt},
                    DateCase{"-0001:12:31 00:00:00", days_from_civil(-1, 12, 31) * 86400},
                    DateCase{"2024:05:06 12:00:0x", std::nullopt}, DateCase{"", std::nullopt},
                    DateCase{"99999999999999999999:01:01 00:00:00", std::nullopt}));

TEST(ExifDays, MatchesTheCalendar) {
    EXPECT_EQ(days_from_civil(1970, 1, 1), 0);
    EXPECT_EQ(days_from_civil(1969, 12, 31), -1);
    EXPECT_EQ(days_from_civil(2000, 3, 1), 11017);
    EXPECT_EQ(days_from_civil(1, 1, 1), -719162);
    // Years before 1 keep counting one day at a time.
    EXPECT_EQ(days_from_civil(0, 12, 31), -719163);
    // Year 0 exists and -400 is a leap year: 146097 days before 0001-01-01 is -399-01-01, and 366
    // more reach -400-01-01.
    EXPECT_EQ(days_from_civil(-400, 1, 1), -719162 - 146097 - 366);
}

}  // namespace
