/*
 * Pins the stored text of four list settings: recent folders, recent share links, routing folders
 * and pending deletions. Tables of stored texts go through expect_decodes, and separate checks
 * cover encoding, recording, removal and the length limits. Text of the wrong shape decodes to an
 * empty value as a whole, whereas a well-formed entry with unusable content is dropped alone where
 * the setting filters its entries.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "codec_cases.hpp"
#include "kavelon_settings/deletion_setting.hpp"
#include "kavelon_settings/recent_sources.hpp"
#include "kavelon_settings/routing_folders.hpp"

namespace {

namespace ks = kavelon_settings;
namespace kd = kavelon_domain;
using ks::RecentFolder;
using ks::RecentFoldersSetting;
using ks::RecentShare;
using ks::RecentShareLinksSetting;
using ks::RoutingFolders;
using ks::RoutingFoldersSetting;
using Folders = std::vector<RecentFolder>;
using Shares = std::vector<RecentShare>;

// An entry is a pair of path and unsigned 64-bit time; the largest time here is 2^64 - 1. A
// negative, fractional or misplaced number counts as a wrong shape and empties the list, and so
// does one short pair beside a good one. A blank path is different: that entry goes and the rest
// stay. In the prefix rows the raw string still holds JSON escapes, so four backslashes stand for
// two in the path.
TEST(RecentFoldersCodec, StoredTexts) {
    settings_test::expect_decodes<RecentFoldersSetting>({
        {"two", R"([["/a",1],["/b",18446744073709551615]])", Folders{{"/a", 1}, {"/b", 18446744073709551615u}}},
        {"trailing_space", "[[\"/a\",1]] \n", Folders{{"/a", 1}}},
        {"not_json", "/a,1", Folders{}},
        {"object", R"({"/a":1})", Folders{}},
        {"trailing_text", R"([["/a",1]] x)", Folders{}},
        {"negative_time", R"([["/a",-1]])", Folders{}},
        {"fraction_time", R"([["/a",1.5]])", Folders{}},
        {"short_pair", R"([["/a"]])", Folders{}},
        {"long_pair", R"([["/a",1,2]])", Folders{}},
        {"swapped", R"([[1,"/a"]])", Folders{}},
        {"one_bad_entry_spoils_all", R"([["/a",1],["/b"]])", Folders{}},
        {"blank_dropped_others_trimmed", R"([["  ",1],[" /a ",2]])", Folders{{"/a", 2}}},
        {"unc_prefix", R"([["\\\\?\\UNC\\server\\share",1]])", Folders{{R"(\\server\share)", 1}}},
        {"drive_prefix", R"([["\\\\?\\C:\\photos",1]])", Folders{{R"(C:\photos)", 1}}},
        {"escapes", R"([["\"q\" \\ \u0451",1]])", Folders{{"\"q\" \\ ё", 1}}},
    });
}

TEST(RecentFoldersCodec, KeepsTheFirstFifteenAndWritesUtf8Unescaped) {
    std::string text = "[";
    // Entries run from /f0 to /f19 with the index as the time. The first fifteen survive, so the
    // list ends at /f14: the limit goes by position, not by the newest time.
    for (int i = 0; i < 20; ++i) text += fmt::format("{}[\"/f{}\",{}]", i ? "," : "", i, i);
    text += "]";
    const Folders read = *RecentFoldersSetting::decode(text);
    ASSERT_EQ(read.size(), 15u);
    EXPECT_EQ(read.front(), (RecentFolder{"/f0", 0}));
    EXPECT_EQ(read.back(), (RecentFolder{"/f14", 14}));
    EXPECT_EQ(RecentFoldersSetting::encode({{"/фото \"1\"", 5}, {"/b", 0}}), R"([["/фото \"1\"",5],["/b",0]])");
    EXPECT_EQ(RecentFoldersSetting::encode({}), "[]");
}

TEST(RecentFoldersCodec, RecordingMovesToTheFrontAndKeepsFifteen) {
    Folders list = {{"/a", 4}, {"/b", 3}, {"/c", 2}, {"/d", 1}};
    // "/d" is already last in the list, so it moves to the front with time 9 in place of 1 and the
    // length stays four.
    RecentFoldersSetting::record(list, "/d", 9);
    EXPECT_EQ(list, (Folders{{"/d", 9}, {"/a", 4}, {"/b", 3}, {"/c", 2}}));
    // Paths are matched as text here: "/a/" is not "/a", so a fifth entry appears and the old one
    // remains.
    RecentFoldersSetting::record(list, "/a/", 10);
    EXPECT_EQ(list.front(), (RecentFolder{"/a/", 10}));
    EXPECT_EQ(list.size(), 5u);

    Folders full;
    // Inserting at the front leaves /f14 first and /f0 last. Recording one more then pushes out
    // /f0, which makes /f1 the last entry.
    for (int i = 0; i < 15; ++i) full.insert(full.begin(), RecentFolder{fmt::format("/f{}", i), std::uint64_t(i)});
    RecentFoldersSetting::record(full, "/new", 99);
    EXPECT_EQ(full.size(), 15u);
    EXPECT_EQ(full.front().path, "/new");
    EXPECT_EQ(full.back().path, "/f1");

    RecentFoldersSetting::remove(list, "/b");
    EXPECT_EQ(list, (Folders{{"/a/", 10}, {"/d", 9}, {"/a", 4}, {"/c", 2}}));
}

// Links are rewritten to one form before duplicates are looked for. That is why a URL with a
// query, the same key on another host and the bare key "abc" collapse into one entry, which keeps
// the first time, 1. Links to single files and unparsable texts are dropped one by one, while a
// time given as text spoils the whole list.
TEST(RecentShareLinksCodec, StoredLinksAreMadeCanonicalAndUnique) {
    settings_test::expect_decodes<RecentShareLinksSetting>({
        {"canonical", R"([["https://disk.yandex.ru/d/abc",1]])", Shares{{"https://disk.yandex.ru/d/abc", 1}}},
        {"other_host", R"([["https://yadi.sk/d/abc",1]])", Shares{{"https://disk.yandex.ru/d/abc", 1}}},
        {"bare_key", R"([["abc_1-2",1]])", Shares{{"https://disk.yandex.ru/d/abc_1-2", 1}}},
        {"album", R"([["disk.yandex.com/a/xyz",1]])", Shares{{"https://disk.yandex.ru/a/xyz", 1}}},
        {"same_url_twice_keeps_first",
         R"([["https://disk.yandex.ru/d/abc?x=1",1],["https://yadi.sk/d/abc",2],["abc",3]])",
         Shares{{"https://disk.yandex.ru/d/abc", 1}}},
        {"file_link_dropped", R"([["https://disk.yandex.ru/i/file1",1],["k2",2]])",
         Shares{{"https://disk.yandex.ru/d/k2", 2}}},
        {"unparsable_dropped", R"([["https://example.com/d/abc",1],["",2]])", Shares{}},
        {"bad_shape", R"([["abc","1"]])", Shares{}},
    });
    std::string text = "[";
    // Twelve bare keys, key0 to key11, are cut to ten, so the last one kept is key9. The limit is
    // lower than the fifteen of the folder list.
    for (int i = 0; i < 12; ++i) text += fmt::format("{}[\"key{}\",{}]", i ? "," : "", i, i);
    const Shares ten = *RecentShareLinksSetting::decode(text + "]");
    ASSERT_EQ(ten.size(), 10u);
    EXPECT_EQ(ten.back().url, "https://disk.yandex.ru/d/key9");
}

TEST(RecentShareLinksCodec, RecordingTakesOnlyFolderAndAlbumLinks) {
    Shares list = {{"https://disk.yandex.ru/d/a", 1}, {"https://disk.yandex.ru/d/b", 2}};
    // Neither text can be recorded: the first is no link and the second points to a single file.
    // The list must stay exactly as it was.
    RecentShareLinksSetting::record(list, "not a link at all", 5);
    RecentShareLinksSetting::record(list, "https://disk.yandex.ru/i/file", 5);
    EXPECT_EQ(list.size(), 2u);
    // The text is trimmed and rewritten to the main host before the lookup, so it matches the
    // stored second entry and moves it to the front with time 7.
    RecentShareLinksSetting::record(list, " https://yadi.sk/d/b ", 7);
    EXPECT_EQ(list, (Shares{{"https://disk.yandex.ru/d/b", 7}, {"https://disk.yandex.ru/d/a", 1}}));
    // Each of the twelve keys goes to the front, leaving k11 down to k2. The two links from before
    // and k0 and k1 fall off the end.
    for (int i = 0; i < 12; ++i) RecentShareLinksSetting::record(list, fmt::format("k{}", i), 10 + i);
    EXPECT_EQ(list.size(), 10u);
    EXPECT_EQ(list.front().url, "https://disk.yandex.ru/d/k11");
    RecentShareLinksSetting::remove(list, "https://disk.yandex.ru/d/k11");
    EXPECT_EQ(list.front().url, "https://disk.yandex.ru/d/k10");
}

// Parsing succeeds for a file link, so the refusal comes from canonical_share_url; callers have to
// handle nullopt even for a link that parsed.
TEST(CanonicalShareUrl, FileLinksHaveNone) {
    const auto file = kd::ShareLink::parse("https://disk.yandex.ru/i/abc");
    ASSERT_TRUE(file.has_value());
    EXPECT_EQ(ks::canonical_share_url(*file), std::nullopt);
    const auto key = kd::ShareLink::parse("abc");
    EXPECT_EQ(ks::canonical_share_url(*key), "https://disk.yandex.ru/d/abc");
}

// The stored form is a pair: the folder list, then the active index or null. An index past the
// end, such as 3 with one folder, loses only the index and keeps the folders. Any other bad index,
// or a wrong number of elements, gives the default value. Folders are not trimmed and empty ones
// stay, unlike in the recent list, so indexes keep pointing at the same entries; verbatim prefixes
// are still removed.
TEST(RoutingFoldersCodec, StoredTexts) {
    settings_test::expect_decodes<RoutingFoldersSetting>({
        {"active", R"([["/a","/b"],1])", RoutingFolders{{"/a", "/b"}, 1}},
        {"index_past_end", R"([["/a"],3])", RoutingFolders{{"/a"}, std::nullopt}},
        {"index_zero", R"([["/a"],0])", RoutingFolders{{"/a"}, 0}},
        {"none_active", R"([["/a"],null])", RoutingFolders{{"/a"}, std::nullopt}},
        {"empty_list", R"([[],0])", RoutingFolders{}},
        {"untrimmed", R"([[" /a ",""],null])", RoutingFolders{{" /a ", ""}, std::nullopt}},
        {"verbatim", R"([["\\\\?\\D:\\out","\\\\?\\UNC\\nas\\x"],0])", RoutingFolders{{R"(D:\out)", R"(\\nas\x)"}, 0}},
        {"no_index", R"([["/a"]])", RoutingFolders{}},
        {"three_elements", R"([["/a"],0,1])", RoutingFolders{}},
        {"object", R"({"folders":["/a"],"active":0})", RoutingFolders{}},
        {"negative_index", R"([["/a"],-1])", RoutingFolders{}},
        {"text_index", R"([["/a"],"0"])", RoutingFolders{}},
        {"number_folder", R"([[1],0])", RoutingFolders{}},
        {"trailing", R"([["/a"],0]x)", RoutingFolders{}},
        {"empty_text", "", RoutingFolders{}},
    });
    // No active folder is written as null, so the pair keeps its two elements; a text with one
    // element would be rejected on reading.
    EXPECT_EQ(RoutingFoldersSetting::encode({}), "[[],null]");
    EXPECT_EQ(RoutingFoldersSetting::encode({{"/a", "/б"}, 1}), R"([["/a","/б"],1])");
}

TEST(DeletionCodec, StoredTexts) {
    using Ids = std::vector<kd::PhotoId>;
    // White space after the array is accepted, but other trailing text rejects the whole list, as
    // does an element that is not a string.
    settings_test::expect_decodes<ks::DeletionSetting>({
        {"two", R"(["local:a.jpg","disk:/b.jpg"])", Ids{kd::PhotoId("local:a.jpg"), kd::PhotoId("disk:/b.jpg")}},
        {"white_space_after", "[\"a\"] \n", Ids{kd::PhotoId("a")}},
        {"trailing_text", R"(["a"] x)", Ids{}},
        {"number", "[1]", Ids{}},
        {"bare_string", R"("a")", Ids{}},
        {"empty_text", "", Ids{}},
    });
    EXPECT_EQ(ks::DeletionSetting::encode({kd::PhotoId("local:ф.jpg"), kd::PhotoId("x\"y")}),
              R"(["local:ф.jpg","x\"y"])");
    EXPECT_EQ(ks::DeletionSetting::encode({}), "[]");
}

}  // namespace
