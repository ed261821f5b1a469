/*
 * Checks the UTF-8 helpers for validation, lossy conversion, valid prefix, decoding at a position
 * and appending a code point. The helpers are also checked against each other: lossy output has to
 * validate, and appended bytes have to decode to the same character and length.
 */
#include "kavelon_base/utf8.hpp"

#include <gtest/gtest.h>

#include <string>

namespace kavelon_base {
namespace {

const std::string R = "\xEF\xBF\xBD";  // U+FFFD

struct LossyCase {
    std::string input;
    std::string expected;
    bool valid;
};

TEST(Utf8, ValidationAndLossyConversion) {
    // The number of R in an expected value follows the maximal subparts. E2 82 could still have
    // become a character, so both bytes share one R; in ED A0 80 the A0 can never follow ED, so
    // each of the three bytes gets its own.
    const LossyCase cases[] = {
        {"", "", true},
        {"plain.jpg", "plain.jpg", true},
        {"\xD0\xA4\xD0\xBE\xD1\x82\xD0\xBE", "\xD0\xA4\xD0\xBE\xD1\x82\xD0\xBE", true},  // Фото
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80", true},                                  // U+1F600
        {"\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF", true},                                  // U+10FFFF
        {std::string("a\0b", 3), std::string("a\0b", 3), true},
        {"\xFF", R, false},
        {"a\xFF"
         "b",
         "a" + R + "b", false},
        {"\x80", R, false},          // lone continuation
        {"\xC0\xAF", R + R, false},  // overlong '/'
        {"\xC1\xBF", R + R, false},
        {"\xE0\x80\x80", R + R + R, false},          // overlong
        {"\xED\xA0\x80", R + R + R, false},          // surrogate
        {"\xF4\x90\x80\x80", R + R + R + R, false},  // above U+10FFFF
        {"\xF5\x80", R + R, false},
        {"\xE2\x82", R, false},  // truncated: one maximal subpart
        {"a\xF0\x9F\x98", "a" + R, false},
        {"\xF0\x9F\x98z", R + "z", false},
        {"\xE2\x82\xAC\xE2", "\xE2\x82\xAC" + R, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.input));
        EXPECT_EQ(is_valid_utf8(c.input), c.valid);
        EXPECT_EQ(utf8_lossy(c.input), c.expected);
        EXPECT_TRUE(is_valid_utf8(utf8_lossy(c.input)));
    }
}

TEST(Utf8, ValidPrefixStopsAtFirstFault) {
    // Two ASCII bytes plus the pair D0 A4 put the fault at offset 4. The literal is split because
    // c and d are hex digits and would extend the \xFF escape.
    EXPECT_EQ(valid_utf8_prefix("ab\xD0\xA4\xFF"
                                "cd"),
              4u);
    EXPECT_EQ(valid_utf8_prefix("\xE2\x82"), 0u);
    EXPECT_EQ(valid_utf8_prefix("abc"), 3u);
}

TEST(Utf8, DecodeReportsCharacterAndLength) {
    const std::string s = "a\xD0\xA4\xE2\x82\xAC\xF0\x9F\x98\x80\xFF";
    std::size_t pos = 0;
    const char32_t expected[] = {U'a', U'\u0424', U'\u20AC', U'\U0001F600', kReplacementChar};
    const std::size_t lengths[] = {1, 2, 3, 4, 1};
    for (int i = 0; i < 5; ++i) {
        const Utf8Step step = decode_utf8(s, pos);
        EXPECT_EQ(step.ch, expected[i]);
        EXPECT_EQ(step.length, lengths[i]);
        EXPECT_EQ(step.valid, i < 4);
        // The offsets run 0, 1, 3, 6, 10 and end at 11; the invalid byte still has length 1, so
        // the walk moves past it.
        pos += step.length;
    }
    EXPECT_EQ(pos, s.size());
    EXPECT_EQ(utf8_char_count(s), 5u);
}

TEST(Utf8, AppendRoundTripsAndReplacesNonCharacters) {
    // Values at the edges of the encoded lengths; U+FFFF is kept, not replaced.
    for (char32_t c : {U'\0', U'a', U'\u07FF', U'\u0800', U'\uFFFF', U'\U00010000', U'\U0010FFFF'}) {
        std::string out;
        append_utf8(out, c);
        ASSERT_TRUE(is_valid_utf8(out));
        EXPECT_EQ(decode_utf8(out, 0).ch, c);
        EXPECT_EQ(decode_utf8(out, 0).length, out.size());
    }
    std::string out;
    append_utf8(out, 0xD800);
    append_utf8(out, 0x110000);
    EXPECT_EQ(out, R + R);
}

}  // namespace
}  // namespace kavelon_base
