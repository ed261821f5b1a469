/*
 * Checks the text that append_json_f32 and append_json_string add to a string. Tables of value and
 * expected text feed the parameterized tests, and a sweep over float bit patterns confirms that
 * the number text loses nothing. The case types print themselves through PrintTo, which GoogleTest
 * finds by argument lookup, so that their names stay readable and distinct.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <charconv>
#include <cstdint>
#include <limits>
#include <string>

#include "kavelon_domain/json_text.hpp"

namespace kavelon_domain {
namespace {

std::string f32_text(float v) {
    std::string s;
    append_json_f32(s, v);
    return s;
}

struct FloatCase {
    float value;
    const char* text;
    // The shortest round-trip digits tell every case apart; three share the
    // text "null".
    friend void PrintTo(const FloatCase& c, std::ostream* os) {
        char buf[32];
        const auto r = std::to_chars(buf, buf + sizeof buf, c.value);
        // to_chars writes no terminating zero, so the length has to come from the returned
        // pointer.
        os->write(buf, r.ptr - buf);
    }
};

class JsonF32Text : public ::testing::TestWithParam<FloatCase> {};

TEST_P(JsonF32Text, LaysOutShortestDigits) { EXPECT_EQ(f32_text(GetParam().value), GetParam().text); }

// Whole numbers keep a ".0" and negative zero keeps its sign. Plain notation still holds at
// 0.000001 and 1e12, while 1e-7 and 2e13 use an exponent, with a plus sign when positive.
// 123456789012 has the shortest digits 12345679 as a float, so zeros fill the remaining places.
// JSON has no NaN or infinity, hence "null".
INSTANTIATE_TEST_SUITE_P(
    Cases, JsonF32Text,
    ::testing::Values(FloatCase{0.0f, "0.0"}, FloatCase{-0.0f, "-0.0"}, FloatCase{1.0f, "1.0"},
                      FloatCase{0.06f, "0.06"}, FloatCase{1.2f, "1.2"}, FloatCase{45.0f, "45.0"},
                      FloatCase{0.1f, "0.1"}, FloatCase{-0.15f, "-0.15"}, FloatCase{0.000001f, "0.000001"},
                      FloatCase{0.0000015f, "0.0000015"}, FloatCase{1e-7f, "1e-7"}, FloatCase{1.5e-7f, "1.5e-7"},
                      FloatCase{-1.5e-7f, "-1.5e-7"}, FloatCase{2e13f, "2e+13"}, FloatCase{1e12f, "1000000000000.0"},
                      FloatCase{123456789012.0f, "123456790000.0"}, FloatCase{12345678.0f, "12345678.0"},
                      FloatCase{std::numeric_limits<float>::max(), "3.4028235e+38"},
                      FloatCase{std::numeric_limits<float>::denorm_min(), "1e-45"},
                      FloatCase{std::numeric_limits<float>::quiet_NaN(), "null"},
                      FloatCase{std::numeric_limits<float>::infinity(), "null"},
                      FloatCase{-std::numeric_limits<float>::infinity(), "null"}));

TEST(JsonF32Text, EveryFiniteFloatReadsBackExactly) {
    // A spread of bit patterns over the whole range, both signs.
    for (std::uint64_t bits = 0; bits <= 0xffffffffu; bits += 65521) {
        const float v = std::bit_cast<float>(static_cast<std::uint32_t>(bits));
        if (!std::isfinite(v)) continue;
        const std::string text = f32_text(v);
        float back = 0.0f;
        const auto r = std::from_chars(text.data(), text.data() + text.size(), back);
        ASSERT_EQ(r.ec, std::errc{}) << text;
        // Compared as bits, because == would treat 0.0 and -0.0 as equal.
        ASSERT_EQ(std::bit_cast<std::uint32_t>(back), std::bit_cast<std::uint32_t>(v)) << text;
    }
}

struct StringCase {
    std::string in;
    std::string out;
    // Letters, digits and plain punctuation as they are, every other byte
    // as \xNN, so test names stay one plain line.
    friend void PrintTo(const StringCase& c, std::ostream* os) {
        static constexpr char kHex[] = "0123456789abcdef";
        *os << '(';
        for (const char ch : c.in) {
            // Without the unsigned cast, bytes from 0x80 up could be negative and index outside
            // kHex.
            const auto b = static_cast<unsigned char>(ch);
            if (b > 0x20 && b < 0x7f && std::string_view("\\\"';[]").find(ch) == std::string_view::npos) {
                *os << ch;
            } else {
                *os << "\\x" << kHex[b >> 4] << kHex[b & 0xf];
            }
        }
        *os << ')';
    }
};

class JsonStringText : public ::testing::TestWithParam<StringCase> {};

TEST_P(JsonStringText, EscapesOnlyWhatJsonNeeds) {
    std::string s;
    append_json_string(s, GetParam().in);
    EXPECT_EQ(s, GetParam().out);
}

INSTANTIATE_TEST_SUITE_P(Cases, JsonStringText,
                         ::testing::Values(StringCase{"", "\"\""}, StringCase{"plain", "\"plain\""},
                                           StringCase{"a\"b\\c", "\"a\\\"b\\\\c\""},
                                           StringCase{"\b\f\n\r\t", "\"\\b\\f\\n\\r\\t\""},
                                           StringCase{std::string("\x01\x1f\0", 3), "\"\\u0001\\u001f\\u0000\""},
                                           StringCase{"/\x7f", "\"/\x7f\""},
                                           StringCase{"снимок €", "\"снимок €\""},
                                           StringCase{"a\xff" "b", "\"a\xef\xbf\xbd" "b\""}));

}  // namespace
}  // namespace kavelon_domain
