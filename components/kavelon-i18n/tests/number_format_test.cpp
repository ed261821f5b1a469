/*
 * Fixes the exact output of the integer and decimal formatters. Integers are grouped in threes,
 * with a comma in English and a no-break space in Russian; decimals are never grouped and differ
 * only in the separator. The expected strings also cover rounding, signed zero, non-finite values
 * and the largest and smallest doubles. The format_..._to functions append to a string, while the
 * short forms return a new one in the thread's current language.
 */
#include "kavelon_i18n/i18n.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

using i18n::Lang;

// Starts from an empty string because the formatter appends; the result is then the formatted
// number alone.
std::string int_in(std::int64_t value, Lang lang) {
    std::string out;
    i18n::format_int_to(out, value, lang);
    return out;
}

std::string decimal_in(double value, std::uint16_t decimals, Lang lang) {
    std::string out;
    i18n::format_decimal_to(out, value, decimals, lang);
    return out;
}

TEST(FormatInt, GroupsThreeDigitsFromTheRight) {
    struct Case {
        std::int64_t value;
        std::string_view en;
        std::string_view ru;
    };
    // The minimum has a magnitude one above the maximum, so it cannot be negated within 64 signed
    // bits. It checks that the sign is handled without doing so.
    const Case cases[] = {
        {0, "0", "0"},
        {7, "7", "7"},
        {-7, "-7", "-7"},
        {999, "999", "999"},
        {1000, "1,000", "1\u00A0000"},
        {-1000, "-1,000", "-1\u00A0000"},
        {12345, "12,345", "12\u00A0345"},
        {123456, "123,456", "123\u00A0456"},
        {-1234567, "-1,234,567", "-1\u00A0234\u00A0567"},
        {std::numeric_limits<std::int64_t>::max(), "9,223,372,036,854,775,807",
         "9\u00A0223\u00A0372\u00A0036\u00A0854\u00A0775\u00A0807"},
        {std::numeric_limits<std::int64_t>::min(), "-9,223,372,036,854,775,808",
         "-9\u00A0223\u00A0372\u00A0036\u00A0854\u00A0775\u00A0808"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(int_in(c.value, Lang::En), c.en) << c.value;
        EXPECT_EQ(int_in(c.value, Lang::Ru), c.ru) << c.value;
    }
}

TEST(FormatInt, FollowsTheThreadLanguageAndAppends) {
    EXPECT_EQ(i18n::format_int(1000), "1\u00A0000");
    i18n::set_current_lang(Lang::En);
    EXPECT_EQ(i18n::format_int(1000), "1,000");
    // set_current_lang has no scope to undo it, so Russian is put back by hand. A later test on
    // this thread expects "0,5" from format_decimal.
    i18n::set_current_lang(Lang::Ru);
    std::string out = "n=";
    i18n::format_int_to(out, 5, Lang::En);
    EXPECT_EQ(out, "n=5");
}

TEST(FormatDecimal, RoundsTheExactBinaryValueWithTiesToEven) {
    struct Case {
        double value;
        std::uint16_t decimals;
        std::string_view en;
    };
    // A tie exists only where the binary value is exactly halfway: 0.125 lies between 0.12 and
    // 0.13 and goes to the even 2. Negative values keep their sign even when they round to zero,
    // so -0.04 gives "-0.0".
    const Case cases[] = {
        {0.125, 2, "0.12"},   // exact half, down to even
        {0.375, 2, "0.38"},   // exact half, up to even
        {12.25, 1, "12.2"},
        {12.75, 1, "12.8"},
        {2.5, 0, "2"},
        {3.5, 0, "4"},
        {-2.5, 0, "-2"},
        {0.15, 1, "0.1"},     // held as 0.1499999…, not a half
        {2.675, 2, "2.67"},   // held as 2.67499999…
        {1.005, 2, "1.00"},
        {0.1, 20, "0.10000000000000000555"},
        {2.0, 1, "2.0"},
        {1234.5, 1, "1234.5"},
        {12345.5, 1, "12345.5"},
        {0.0, 0, "0"},
        {0.0, 3, "0.000"},
        {-0.04, 1, "-0.0"},
        {-0.0, 1, "-0.0"},
        {-0.0, 0, "-0"},
        {1e21, 0, "1000000000000000000000"},
        {5e-324, 3, "0.000"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(decimal_in(c.value, c.decimals, Lang::En), c.en) << c.value << " / " << c.decimals;
    }
}

TEST(FormatDecimal, UsesTheLanguageSeparatorWithoutGrouping) {
    EXPECT_EQ(decimal_in(2.0, 1, Lang::Ru), "2,0");
    EXPECT_EQ(decimal_in(12345.5, 1, Lang::Ru), "12345,5");
    EXPECT_EQ(decimal_in(-1.25, 2, Lang::Ru), "-1,25");
    // With zero decimals no separator is written, and the rounded 1235 stays ungrouped.
    EXPECT_EQ(decimal_in(1234.9, 0, Lang::Ru), "1235");
    EXPECT_EQ(i18n::format_decimal(0.5, 1), "0,5");
}

TEST(FormatDecimal, AppendsWithoutTouchingWhatIsAlreadyThere) {
    std::string out = "v1.2 ";
    // The dot in "v1.2" must survive: the Russian comma belongs to the newly added number alone.
    i18n::format_decimal_to(out, 3.25, 2, Lang::Ru);
    EXPECT_EQ(out, "v1.2 3,25");
}

TEST(FormatDecimal, SpellsNonFiniteValues) {
    for (Lang lang : {Lang::Ru, Lang::En}) {
        EXPECT_EQ(decimal_in(std::numeric_limits<double>::quiet_NaN(), 2, lang), "NaN");
        // The sign of a NaN is dropped while that of infinity is kept, and the number of decimals
        // has no effect on either.
        EXPECT_EQ(decimal_in(-std::numeric_limits<double>::quiet_NaN(), 0, lang), "NaN");
        EXPECT_EQ(decimal_in(std::numeric_limits<double>::infinity(), 2, lang), "inf");
        EXPECT_EQ(decimal_in(-std::numeric_limits<double>::infinity(), 0, lang), "-inf");
    }
}

TEST(FormatDecimal, HandlesExtremeMagnitudesAndPrecisions) {
    const std::string max = decimal_in(std::numeric_limits<double>::max(), 2, Lang::En);
    // The largest double, about 1.8e308, has 309 digits before the point; ".00" adds three
    // characters.
    EXPECT_EQ(max.size(), 309u + 3u);
    EXPECT_TRUE(max.starts_with("17976931348623157")) << max;
    EXPECT_TRUE(max.ends_with(".00")) << max;

    for (std::uint16_t decimals : {40, 41}) {
        const std::string wide = decimal_in(std::numeric_limits<double>::lowest(), decimals, Lang::En);
        // Sign, 309 digits, separator, then the decimals.
        EXPECT_EQ(wide.size(), 1u + 309u + 1u + decimals);
    }

    // 65535 is the highest precision a 16-bit count can ask for.
    const std::string lowest = decimal_in(std::numeric_limits<double>::lowest(), 65535, Lang::Ru);
    EXPECT_EQ(lowest.size(), 1u + 309u + 1u + 65535u);
    // The sign is at index 0 and the digits at 1 to 309, which puts the separator at 310.
    EXPECT_EQ(lowest[310], ',');

    // The smallest subnormal needs 1074 decimals to show its last digit.
    const std::string tiny = decimal_in(5e-324, 1074, Lang::En);
    EXPECT_EQ(tiny.size(), 2u + 1074u);
    // The value is about 4.94e-324, so after "0." come 323 zeros before the first significant
    // digit.
    EXPECT_EQ(tiny.substr(2 + 323, 10), "4940656458");
    // The value is 2 to the power -1074, whose full decimal expansion has exactly 1074 places and
    // ends in 5.
    EXPECT_TRUE(tiny.ends_with("5")) << tiny.substr(tiny.size() - 20);
}

}  // namespace
