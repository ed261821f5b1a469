/*
 * Pins the JSON form of a photo id list: the exact bytes written, the texts accepted, and the
 * message, line and column that come with a refused one.
 */
#include <gtest/gtest.h>

#include "kavelon_domain/ids.hpp"

namespace kavelon_domain {
namespace {

TEST(PhotoIdListJson, WritesCompactly) {
    EXPECT_EQ(photo_ids_to_json({}), "[]");
    const std::vector<PhotoId> ids{PhotoId("disk:/a \"b\".jpg"), PhotoId("local:x/\\\n\x01"),
                                   PhotoId("Фото")};
    EXPECT_EQ(photo_ids_to_json(ids), "[\"disk:/a \\\"b\\\".jpg\",\"local:x/\\\\\\n\\u0001\",\"Фото\"]");
    EXPECT_EQ(photo_ids_from_json(photo_ids_to_json(ids)), ids);
}

TEST(PhotoIdListJson, Reads) {
    EXPECT_EQ(photo_ids_from_json("[]")->size(), 0u);
    EXPECT_EQ(photo_ids_from_json(" \n[ \"a\" ]\t "), (std::vector<PhotoId>{PhotoId("a")}));
    EXPECT_EQ(photo_ids_from_json("[\"a\",\"a\",\"not a key\"]")->size(), 3u);  // no key validation
    EXPECT_EQ(photo_ids_from_json("[\"\\u0444\"]"), (std::vector<PhotoId>{PhotoId("ф")}));
}

TEST(PhotoIdListJson, Errors) {
    // std::string keeps the NUL in the last entry: five bytes of valid list plus one more, which
    // must count as trailing text.
    const std::string bad[] = {
        "",
        "[",
        "[\"a\"",
        "[\"a\",]",
        "[\"a\"] x",
        "[\"a\"][]",
        "{}",
        "{\"a\":1}",
        "[1]",
        "[\"a\",null]",
        "[[\"a\"]]",
        "\"a\"",
        "null",
        "[\"a\xFF\"]",
        "[\"\\ud800\"]",
        "[\"a\nb\"]",
        std::string("[\"a\"]\0", 6),
    };
    for (const auto& text : bad) {
        SCOPED_TRACE(text);
        const auto r = photo_ids_from_json(text);
        ASSERT_FALSE(r.has_value());
        EXPECT_FALSE(r.error().message.empty());
        EXPECT_GE(r.error().line, 1u);
    }
    const auto number = photo_ids_from_json("[\n  1]");
    ASSERT_FALSE(number);
    EXPECT_EQ(number.error().line, 2u);
    EXPECT_NE(number.error().message.find("expected a string"), std::string::npos) << number.error().message;
    const auto trailing = photo_ids_from_json("[] x");
    ASSERT_FALSE(trailing);
    EXPECT_EQ(trailing.error().message, "trailing characters");
    // Columns start at 1 and the blank is skipped before the position is taken, so x is reported
    // at 4.
    EXPECT_EQ(trailing.error().column, 4u);
}

}  // namespace
}  // namespace kavelon_domain
