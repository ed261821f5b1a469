/*
 * Checks that the ASCII helpers fold A to Z alone, for single characters, whole strings, equality
 * and prefixes.
 */
#include "kavelon_base/ascii.hpp"

#include <gtest/gtest.h>

namespace {

using kavelon_base::ascii_iequals;
using kavelon_base::ascii_istarts_with;
using kavelon_base::ascii_lower;

TEST(Ascii, FoldsOnlyLatinCapitals) {
    // '@', '[', '`' and '{' sit directly beside the letter ranges, so a bound that is off by one
    // would show here.
    EXPECT_EQ(ascii_lower(std::string_view("AZaz@[`{09.JPG")), "azaz@[`{09.jpg");
    // Cyrillic and other UTF-8 bytes keep their case.
    EXPECT_EQ(ascii_lower(std::string_view("ФОТО.Jpg")), "ФОТО.jpg");
    EXPECT_EQ(ascii_lower(static_cast<char>(0xC0)), static_cast<char>(0xC0));
}

TEST(Ascii, ComparesIgnoringLatinCaseOnly) {
    EXPECT_TRUE(ascii_iequals("HTTPS", "https"));
    EXPECT_TRUE(ascii_iequals("", ""));
    EXPECT_FALSE(ascii_iequals("https", "http"));
    EXPECT_FALSE(ascii_iequals("Ф", "ф"));
    EXPECT_TRUE(ascii_istarts_with("HTTP://x", "http://"));
    EXPECT_TRUE(ascii_istarts_with("x", ""));
    // A text shorter than the prefix must fail even though all its characters match.
    EXPECT_FALSE(ascii_istarts_with("http", "http://"));
    EXPECT_FALSE(ascii_istarts_with("ftp://x", "http://"));
}

}  // namespace
