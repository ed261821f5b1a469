/*
 * Checks that the names of archive members come out relative, within 100 bytes and distinct. Raw
 * text goes to safe_entry_name, whole member lists to plan_names, and repeated single names to
 * dedupe, each compared with exact results. Seen through plan_names, a name is cleaned first, then
 * numbered if it clashes with an earlier one, and replaced by the member's id plus ".bin" when
 * nothing usable is left or the numbers run out. UsedNames carries the taken names from one dedupe
 * call to the next, so the order of calls decides the result.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <set>

#include "kavelon_delivery/zip_stream.hpp"

namespace kavelon_delivery {
namespace {

// Ids follow list position from id0, so a fallback name such as id1.bin points back to the second
// name.
std::vector<ZipMember> named(std::initializer_list<std::string> names) {
    std::vector<ZipMember> out;
    int i = 0;
    for (const auto& n : names) out.push_back({DeliveryId("id" + std::to_string(i++)), n, 1});
    return out;
}

TEST(SafeEntryName, CleansOrRefuses) {
    const std::string long_ascii = std::string(50, 'a') + "/" + std::string(50, 'b');  // 101 bytes
    // The letter takes two bytes in UTF-8, which lets a byte limit fall inside a character.
    const auto letters = [](int n) {
        std::string s;
        for (int i = 0; i < n; ++i) s += "ж";
        return s;
    };
    // 34 two-byte letters and a 34-byte tail (103 bytes): the cut at byte 3
    // falls inside a letter, so the tail starts at the next whole one.
    const std::string cyrillic = fmt::format("{}/{}", letters(34), std::string(34, 'c'));
    // Long names lose their front, so the extension survives. 150 letters plus ".jpeg" are 305
    // bytes; the last 100 would start inside a letter, so 47 letters (94 bytes) and the 5-byte
    // ending remain. Dot pieces go before measuring: 99 a's with "/../b" become 101 bytes, and one
    // "a" is cut.
    const std::pair<std::string, std::string> cases[] = {
        {"C:\\Users\\Ann\\..\\photo.jpg", "Users/Ann/photo.jpg"},
        {"C:/Users/Ann/../photo.jpg", "Users/Ann/photo.jpg"},
        {"../../etc/hosts", "etc/hosts"},
        {" a / b ", "a/b"},
        {"a:b.jpg", "ab.jpg"},
        {"x/.:./y", "x/y"},
        {"\u3000wide\u00a0", "wide"},
        {"a\tb\u0085c.jpg", "abc.jpg"},
        {"Кадр*?\"<>|.jpg", "Кадр*?\"<>|.jpg"},
        {"/abs/name", "abs/name"},
        {long_ascii, std::string(49, 'a') + "/" + std::string(50, 'b')},
        {std::string(101, 'z'), std::string(100, 'z')},
        {cyrillic, fmt::format("{}/{}", letters(32), std::string(34, 'c'))},
        {letters(150) + ".jpeg", letters(47) + ".jpeg"},
        {std::string(99, 'a') + "/../b", std::string(98, 'a') + "/b"},
        // A cut right after a slash drops it.
        {std::string(5, 'a') + "/" + std::string(100, 'b'), std::string(100, 'b')},
    };
    for (const auto& [in, out] : cases) {
        auto got = safe_entry_name(in);
        ASSERT_TRUE(got) << in;
        EXPECT_EQ(*got, out) << in;
    }
    // The cut lands on "./" pieces, which go with it.
    EXPECT_EQ(safe_entry_name("x../" + std::string(97, 'b')), std::string(97, 'b'));
    // 102 bytes lose "xy", and what was an ordinary piece "xy." is now a lone dot. Dot pieces
    // therefore have to be dropped again after the cut.
    EXPECT_EQ(safe_entry_name("xy./" + std::string(98, 'b')), std::string(98, 'b'));

    // Nothing is left of these once drive prefix, slashes, dots, blanks, colons and control
    // characters are gone. The error keeps the raw input, not the cleaned rest.
    for (const std::string bad : {"", "/", "..", "C:", "\x01\x02", " / . / .. ", ":"}) {
        auto got = safe_entry_name(bad);
        ASSERT_FALSE(got) << bad;
        EXPECT_EQ(got.error().kind(), DeliveryError::Kind::UnsafeEntryName);
        EXPECT_EQ(got.error().text(), bad);
    }
}

TEST(PlanNames, NumbersDuplicatesLikeThePartsExamples) {
    // Clashes are judged on cleaned names, so a\b.jpg meets a/b.jpg, while a difference in case is
    // no clash. The number goes before the dot even if that dot is in a folder name, but a leading
    // dot starts no extension.
    const std::pair<std::vector<std::string>, std::vector<std::string>> cases[] = {
        {{"IMG_1.JPG", "IMG_1.JPG", "IMG_1.JPG"}, {"IMG_1.JPG", "IMG_1 (2).JPG", "IMG_1 (3).JPG"}},
        {{".profile", ".profile"}, {".profile", ".profile (2)"}},
        {{"x.", "x."}, {"x.", "x (2)."}},
        {{"a.b/c", "a.b/c"}, {"a.b/c", "a (2).b/c"}},
        {{"img_1.jpg", "IMG_1.JPG"}, {"img_1.jpg", "IMG_1.JPG"}},
        {{"noext", "noext", "noext (2)"}, {"noext", "noext (2)", "noext (2) (2)"}},
        {{"a\\b.jpg", "a/b.jpg"}, {"a/b.jpg", "a/b (2).jpg"}},
        {{"", "../..", "C:"}, {"id0.bin", "id1.bin", "id2.bin"}},
        // A member's name is never the folder of another.
        {{"a", "a\\b"}, {"a", "a (2)/b"}},
        {{"a/b", "a"}, {"a/b", "a (2)"}},
        {{"a", "a/b", "a/c", "a/b"}, {"a", "a (2)/b", "a (2)/c", "a (2)/b (2)"}},
        {{"d/x.jpg", "d/x.jpg/y"}, {"d/x.jpg", "d/x (2).jpg/y"}},
        {{"a (2).b", "a.b/c", "a.b/c"}, {"a (2).b", "a.b/c", "a (3).b/c"}},
        // A taken candidate is skipped, the numbering goes on after it.
        {{"p.jpg", "p (2).jpg", "p.jpg", "p.jpg"}, {"p.jpg", "p (2).jpg", "p (3).jpg", "p (4).jpg"}},
    };
    for (const auto& [in, out] : cases) {
        std::vector<ZipMember> members;
        for (std::size_t i = 0; i < in.size(); ++i) members.push_back({DeliveryId("id" + std::to_string(i)), in[i], 1});
        EXPECT_EQ(plan_names(members), out);
    }
}

TEST(PlanNames, NumberingEndsAt9999ThenTheIdTakesOver) {
    std::vector<ZipMember> members;
    // The first member keeps the plain name and the second gets (2), so index n carries number n +
    // 1. Index 9998 takes the last number, 9999, and the two after it fall back to their ids.
    for (int i = 0; i < 10001; ++i) members.push_back({DeliveryId(fmt::format("m{}", i)), "IMG_1.JPG", 1});
    const auto names = plan_names(members);
    EXPECT_EQ(names[0], "IMG_1.JPG");
    EXPECT_EQ(names[1], "IMG_1 (2).JPG");
    EXPECT_EQ(names[9998], "IMG_1 (9999).JPG");
    EXPECT_EQ(names[9999], "m9999.bin");
    EXPECT_EQ(names[10000], "m10000.bin");
}

TEST(Dedupe, MatchesTheCandidateLoopAfterOutsideInserts) {
    // The remembered numbering must never skip a candidate that is free.
    UsedNames used;
    EXPECT_EQ(dedupe("i", "a.jpg", used), "a.jpg");
    EXPECT_EQ(dedupe("i", "a.jpg", used), "a (2).jpg");
    // This name is taken without going through dedupe. The next number after (2) would be 3, so
    // the set has to be asked again before (4) is given out.
    used.insert("a (3).jpg");
    EXPECT_EQ(dedupe("i", "a.jpg", used), "a (4).jpg");
    // Another pattern whose texts look alike keeps its own numbering.
    EXPECT_EQ(dedupe("i", "a", used), "a");
    EXPECT_EQ(dedupe("i", "a", used), "a (2)");
    // The test never inserted this name itself: dedupe records what it returns.
    EXPECT_TRUE(used.contains("a (2)"));
}

TEST(PlanNames, PlannedNamesAreUniqueAndRelative) {
    // Cleaning turns all six into x.jpg, so uniqueness here rests on the numbering alone.
    const auto names = plan_names(named({"../x.jpg", "x.jpg", "/x.jpg", "C:\\x.jpg", "./x.jpg", "x.jpg "}));
    std::set<std::string> unique(names.begin(), names.end());
    EXPECT_EQ(unique.size(), names.size());
    for (const auto& n : names) {
        EXPECT_NE(n.front(), '/');
        EXPECT_EQ(n.find(".."), std::string::npos);
    }
}

}  // namespace
}  // namespace kavelon_delivery
