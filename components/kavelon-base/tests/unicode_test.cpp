#include "kavelon_base/unicode.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "kavelon_base/utf8.hpp"

namespace kavelon_base {
namespace {

std::string u8(char32_t c) {
    std::string s;
    append_utf8(s, c);
    return s;
}

// The code points that a property file of the Unicode data lists under
// `property`; empty when the file is missing.
std::vector<bool> read_property(const char* file, std::string_view property) {
    std::ifstream in(std::string("/usr/share/unicode/") + file);
    if (!in) return {};
    std::vector<bool> set(0x110000, false);
    std::string line;
    while (std::getline(in, line)) {
        line = line.substr(0, line.find('#'));
        const auto semi = line.find(';');
        if (semi == std::string::npos) continue;
        std::string name = line.substr(semi + 1);
        name.erase(0, name.find_first_not_of(' '));
        name.erase(name.find_last_not_of(' ') + 1);
        if (name != property) continue;
        const std::string range = line.substr(0, line.find(' '));
        const auto dots = range.find("..");
        const unsigned long a = std::stoul(range.substr(0, dots), nullptr, 16);
        const unsigned long b =
            dots == std::string::npos ? a : std::stoul(range.substr(dots + 2), nullptr, 16);
        for (unsigned long c = a; c <= b; ++c) set[c] = true;
    }
    return set;
}

TEST(Unicode, LowerCharSamples) {
    struct Case {
        char32_t in;
        char32_t out;
    };
    const Case cases[] = {
        {U'A', U'a'},
        {U'z', U'z'},
        {U'0', U'0'},
        {U'\u00C0', U'\u00E0'},
        {U'\u0100', U'\u0101'},
        {U'\u0101', U'\u0101'},
        {U'\u0178', U'\u00FF'},
        {U'\u0410', U'\u0430'},
        {U'\u0401', U'\u0451'},
        {U'\u03A3', U'\u03C3'},
        {U'\u1E9E', U'\u00DF'},
        {U'\u2C6F', U'\u0250'},
        {U'\uFF21', U'\uFF41'},
        {U'\U00010400', U'\U00010428'},
        {U'\U0001E900', U'\U0001E922'},
        {U'\u212A', U'k'},
        {U'\u00DF', U'\u00DF'},
        {U'\U0010FFFF', U'\U0010FFFF'},
    };
    for (const auto& c : cases) {
        const LowerChars l = lower_char(c.in);
        ASSERT_EQ(l.count, 1u) << std::hex << static_cast<std::uint32_t>(c.in);
        EXPECT_EQ(l.chars[0], c.out) << std::hex << static_cast<std::uint32_t>(c.in);
    }
    // The one unconditional mapping to two characters.
    const LowerChars dotted = lower_char(U'\u0130');
    ASSERT_EQ(dotted.count, 2u);
    EXPECT_EQ(dotted.chars[0], U'i');
    EXPECT_EQ(dotted.chars[1], U'\u0307');
    EXPECT_EQ(simple_lower(U'\u0130'), U'i');
}

// Every code point's simple mapping against the data the tables came from.
TEST(Unicode, SimpleLowerMatchesUnicodeData) {
    const std::filesystem::path data = "/usr/share/unicode/UnicodeData.txt";
    std::ifstream in(data);
    if (!in) GTEST_SKIP() << "no Unicode data installed";
    std::vector<char32_t> expected(0x110000);
    for (char32_t c = 0; c < 0x110000; ++c) expected[c] = c;
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> f;
        std::stringstream ss(line);
        std::string field;
        while (std::getline(ss, field, ';')) f.push_back(field);
        if (f.size() > 13 && !f[13].empty()) {
            expected[std::stoul(f[0], nullptr, 16)] = static_cast<char32_t>(std::stoul(f[13], nullptr, 16));
        }
    }
    int mismatches = 0;
    for (char32_t c = 0; c < 0x110000 && mismatches < 5; ++c) {
        if (simple_lower(c) != expected[c]) {
            ++mismatches;
            ADD_FAILURE() << std::hex << static_cast<std::uint32_t>(c);
        }
    }
}

TEST(Unicode, WhiteSpaceMatchesPropList) {
    const std::vector<bool> expected = read_property("PropList.txt", "White_Space");
    if (expected.empty()) GTEST_SKIP() << "no Unicode data installed";
    for (char32_t c = 0; c < 0x110000; ++c) {
        ASSERT_EQ(is_white_space(c), expected[c]) << std::hex << static_cast<std::uint32_t>(c);
    }
    // Spot checks that do not depend on the installed data.
    EXPECT_TRUE(is_white_space(U'\u0085'));
    EXPECT_TRUE(is_white_space(U'\u3000'));
    EXPECT_FALSE(is_white_space(U'\u200B'));
    EXPECT_FALSE(is_white_space(U'\uFEFF'));
}

// The Cased and Case_Ignorable tables are only reachable through the
// final-sigma rule, so they are checked through it: "Α" c "Σ" keeps σ only
// when c is neither, "ΑΣ" c gives σ only when c is cased and not ignorable.
TEST(Unicode, FinalSigmaContextMatchesDerivedProperties) {
    const std::vector<bool> cased = read_property("DerivedCoreProperties.txt", "Cased");
    const std::vector<bool> ignorable = read_property("DerivedCoreProperties.txt", "Case_Ignorable");
    if (cased.empty() || ignorable.empty()) GTEST_SKIP() << "no Unicode data installed";
    // Both properties live in planes 0 and 1 and among the tag and
    // variation-selector characters; the loop covers those with their
    // unassigned neighbours and makes sure nothing lies elsewhere.
    const auto covered = [](char32_t c) { return c < 0x20000 || (c >= 0xE0000 && c < 0xE1000); };
    for (char32_t c = 0; c < 0x110000; ++c) {
        ASSERT_TRUE(covered(c) || (!cased[c] && !ignorable[c])) << std::hex << static_cast<std::uint32_t>(c);
    }
    const std::string alpha = u8(U'\u0391');
    const std::string sigma = u8(U'\u03A3');
    const std::string small = u8(U'\u03C3');
    std::string text;
    std::string lowered;
    int mismatches = 0;
    for (char32_t c = 0; c < 0x110000 && mismatches < 5; ++c) {
        if ((c >= 0xD800 && c <= 0xDFFF) || c == 0x03A3 || !covered(c)) continue;
        const std::string ch = u8(c);

        text = alpha + ch + sigma;
        to_lower_into(text, lowered);
        const bool before_keeps_sigma = lowered.ends_with(small);
        if (before_keeps_sigma != (!ignorable[c] && !cased[c])) {
            ++mismatches;
            ADD_FAILURE() << "before " << std::hex << static_cast<std::uint32_t>(c);
        }

        text = alpha + sigma + ch;
        to_lower_into(text, lowered);
        const bool after_keeps_sigma = lowered.find(small) != std::string::npos;
        if (after_keeps_sigma != (!ignorable[c] && cased[c])) {
            ++mismatches;
            ADD_FAILURE() << "after " << std::hex << static_cast<std::uint32_t>(c);
        }
    }
}

// to_lower_into sizes its buffer for half again the input: no character
// may grow by more than that.
TEST(Unicode, NoLowerCaseMappingGrowsByMoreThanHalf) {
    for (char32_t c = 0x80; c < 0x110000; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        std::string lowered;
        for (char32_t l : lower_char(c)) append_utf8(lowered, l);
        ASSERT_LE(2 * lowered.size(), 3 * u8(c).size()) << std::hex << static_cast<std::uint32_t>(c);
    }
}

TEST(Unicode, WholeTextLowerCase) {
    struct Case {
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {"", ""},
        {"IMG_0001.JPG", "img_0001.jpg"},
        {"ФОТО Лето", "фото лето"},
        {"ΟΔΟΣ", "οδος"},  // final sigma
        {"Σ", "σ"},        // no letter before: not final
        {"ΑΣ ΑΣ.", "ας ας."},
        {"ΑΣΑ", "ασα"},  // letter after: not final
        {"Α'Σ", "α'ς"},  // case-ignorable between
        {"ΑΣ'Α", "ασ'α"},
        {"İx", "i\xCC\x87x"},
        {"a\xFF"
         "B",
         "a\xFF"
         "b"},  // invalid bytes are kept
        {"\xFF\xCE\xA3", "\xFF\xCF\x83"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(to_lower(c.in), c.out) << c.in;
    }
    std::string buffer = "stale";
    to_lower_into("ABC", buffer);
    EXPECT_EQ(buffer, "abc");
}

// The fast paths of the whole-text form agree with the per-character
// mapping for every character, and the characters that grow the most
// (two bytes to three) fit the output.
TEST(Unicode, WholeTextAgreesWithPerCharacterMapping) {
    std::string text;
    std::string expected;
    for (char32_t c = 0; c < 0x110000; ++c) {
        if ((c >= 0xD800 && c <= 0xDFFF) || c == 0x03A3) continue;
        append_utf8(text, c);
        for (char32_t l : lower_char(c)) append_utf8(expected, l);
    }
    EXPECT_EQ(to_lower(text), expected);

    std::string growing;
    std::string grown;
    for (int i = 0; i < 1000; ++i) {
        growing += (i % 3 == 0) ? "\u0130" : (i % 3 == 1 ? "\u023A" : "\u023E");
        grown += (i % 3 == 0) ? "i\u0307" : (i % 3 == 1 ? "\u2C65" : "\u2C66");
    }
    EXPECT_EQ(to_lower(growing), grown);
    EXPECT_EQ(to_lower("ABCDEFGHIJKLMNOPQRSTUVWXYZ@[`{ 0123456789"),
              "abcdefghijklmnopqrstuvwxyz@[`{ 0123456789");
}

TEST(Unicode, TrimAndSplitWhiteSpace) {
    const std::string ideographic = u8(U'\u3000');
    const std::string nbsp = u8(U'\u00A0');
    const std::string padded = ideographic + " a  b\t" + nbsp;
    EXPECT_EQ(trim_white_space(padded), "a  b");
    EXPECT_EQ(trim_white_space(" \n\t "), "");
    EXPECT_EQ(trim_white_space(""), "");
    EXPECT_EQ(trim_white_space("\xFF a \xFF"), "\xFF a \xFF");
    // A zero-width space is not White_Space.
    const std::string zwsp = u8(U'\u200B') + "x";
    EXPECT_EQ(trim_white_space(zwsp), zwsp);

    const std::string text = nbsp + "img  .JPG" + ideographic + "x\xFF" + "y ";
    const auto words = split_white_space(text);
    ASSERT_EQ(words.size(), 3u);
    EXPECT_EQ(words[0], "img");
    EXPECT_EQ(words[1], ".JPG");
    EXPECT_EQ(words[2], "x\xFFy");
    EXPECT_TRUE(split_white_space("   ").empty());
}

TEST(Unicode, ControlCharacters) {
    EXPECT_TRUE(is_control_char(U'\0'));
    EXPECT_TRUE(is_control_char(U'\x1F'));
    EXPECT_TRUE(is_control_char(U'\x7F'));
    EXPECT_TRUE(is_control_char(U'\u0085'));
    EXPECT_TRUE(is_control_char(U'\u009F'));
    EXPECT_FALSE(is_control_char(U' '));
    EXPECT_FALSE(is_control_char(U'\u00A0'));
}

}  // namespace
}  // namespace kavelon_base
