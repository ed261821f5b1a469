/*
 * Runs one table of index and name pairs through staging_file_name and compares the exact text:
 * the index, a hyphen, then the last ordinary path component, or "photo" when there is none.
 */
#include "kavelon_export/staging_name.hpp"

#include <gtest/gtest.h>

#include <tuple>

namespace {

using kavelon_export::staging_file_name;

TEST(StagingFileName, IndexAndLastOrdinaryComponent) {
    // A closing ".." yields the fallback, not the name before it: "x/.." gives "4-photo", while
    // "a/." still gives "6-a". The invalid byte ff becomes U+FFFD, three bytes in UTF-8.
    const std::tuple<std::uint64_t, std::string, std::string> cases[] = {
        {3, "portrait/tagA/IMG_1.jpg", "3-IMG_1.jpg"},
        {0, "..", "0-photo"},
        {7, "", "7-photo"},
        {2, "/", "2-photo"},
        {2, "//", "2-photo"},
        {0, ".", "0-photo"},
        {1, "a/b/", "1-b"},
        {1, "dir/", "1-dir"},
        {4, "x/..", "4-photo"},
        {4, "x/../", "4-photo"},
        {4, "/..", "4-photo"},
        {5, "../../etc/passwd", "5-passwd"},
        // "." pieces name nothing: the ordinary name before them counts.
        {6, "a/.", "6-a"},
        {6, "a/./", "6-a"},
        {6, "a/./.", "6-a"},
        {6, "a/./b", "6-b"},
        {6, "a//b", "6-b"},
        {8, "bad\xff.jpg", "8-bad\xef\xbf\xbd.jpg"},
        {9, "IMG_1_ed.png", "9-IMG_1_ed.png"},
        {10, "...", "10-..."},
        {18446744073709551615ull, "x.jpg", "18446744073709551615-x.jpg"},
    };
    for (const auto& [index, name, out] : cases) EXPECT_EQ(staging_file_name(index, name), out) << name;
}

}  // namespace
