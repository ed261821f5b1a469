/*
 * Pins both directions of the site's JSON: release descriptions are decoded strictly, and usage
 * reports are encoded to exact bytes. Decoding rows expect either a whole Release or a Decode
 * error whose detail holds a given fragment and a position. The encoder is run on a sparse report
 * and then on a filled copy of it, so the two expected texts show which keys are optional.
 */
#include <kavelon_site_client/model.hpp>

#include <gtest/gtest.h>

namespace kavelon_site_client {
namespace {

TEST(ReleaseDecode, ReadsTheReleaseStrictly) {
    // Spliced into the "full" row, whose expected ReleaseAsset has to repeat these values.
    const std::string asset = R"({"platform":"linux-x86_64","file":"k.tar.gz","url":"https://d.test/k","size":42,"sha256":"ab"})";
    struct Case {
        std::string name;
        std::string body;
        std::optional<Release> expected;   // nothing: a decode error
        std::string error_part = {};
    };
    // Null counts as absent for the two links, but not for version or downloads: a missing
    // downloads key gives an empty list, a null one an error. Unknown keys are skipped with their
    // nested values, while a repeated known key is refused. White space around the object is fine,
    // other text after it is not.
    const Case cases[] = {
        {"version only", R"({"version":"1.508.0"})", Release{"1.508.0", std::nullopt, std::nullopt, {}}},
        {"null links", R"({"version":"1","notes_url":null,"download_url":null})", Release{"1", std::nullopt, std::nullopt, {}}},
        {"full", R"( {"version":"2","notes_url":"https://n.test","download_url":"https://d.test","downloads":[)" + asset + "]} \n",
         Release{"2", "https://n.test", "https://d.test", {ReleaseAsset{"linux-x86_64", "k.tar.gz", "https://d.test/k", 42, "ab"}}}},
        {"extra key", R"({"build_date":{"y":[1,2]},"version":"3"})", Release{"3", std::nullopt, std::nullopt, {}}},
        {"empty object", "{}", std::nullopt, "missing field `version` at line 1 column 2"},
        {"null downloads", R"({"version":"1","downloads":null})", std::nullopt, "invalid type"},
        {"asset without sha256", R"({"version":"1","downloads":[{"platform":"p","file":"f","url":"u","size":1}]})", std::nullopt,
         "missing field `sha256`"},
        {"fractional size", R"({"version":"1","downloads":[{"platform":"p","file":"f","url":"u","size":1.5,"sha256":"s"}]})",
         std::nullopt, "1.5"},
        {"negative size", R"({"version":"1","downloads":[{"platform":"p","file":"f","url":"u","size":-1,"sha256":"s"}]})",
         std::nullopt, "-1"},
        {"repeated key", R"({"version":"1","version":"2"})", std::nullopt, "duplicate field `version`"},
        {"trailing characters", R"({"version":"1"} x)", std::nullopt, "trailing characters"},
        {"not an object", R"(["1"])", std::nullopt, "invalid type"},
        {"version null", R"({"version":null})", std::nullopt, "invalid type"},
    };
    for (const auto& c : cases) {
        const auto result = decode_release(c.body);
        if (c.expected) {
            ASSERT_TRUE(result) << c.name << ": " << result.error().display_text();
            EXPECT_EQ(*result, *c.expected) << c.name;
        } else {
            ASSERT_FALSE(result) << c.name;
            EXPECT_EQ(result.error().kind, SiteError::Kind::Decode) << c.name;
            EXPECT_NE(result.error().detail.find(c.error_part), std::string::npos) << c.name << ": " << result.error().detail;
            // Every refusal must say where it happened, as in "{}", where column 2 is the closing
            // brace.
            EXPECT_NE(result.error().detail.find(" at line "), std::string::npos) << c.name;
        }
    }
}

TEST(StatsEncode, WritesTheExactBytesInFieldOrder) {
    // Positional values: 1, 2048, 3 and 4 are photos deleted, bytes deleted, photos viewed and
    // photos exported. The unset ids and the empty camera list leave their keys out instead of
    // writing null or [].
    StatsReport plain{"1.507.0", "linux", "x86_64", "ru", std::nullopt, std::nullopt, 1, 2048, 3, 4, false, {}};
    EXPECT_EQ(encode_stats(plain),
              R"({"app_version":"1.507.0","os":"linux","arch":"x86_64","lang":"ru","photos_deleted":1,)"
              R"("bytes_deleted":2048,"photos_viewed":3,"photos_exported":4,"exif_allowed":false})");
    StatsReport full = plain;
    full.lang = "en";
    full.installation_id = std::string(32, 'a');
    full.report_id = std::string(32, 'b');
    full.exif_allowed = true;
    // The largest 64-bit unsigned value; going through a signed integer or a double on the way
    // would change its digits.
    full.photos_deleted = 18446744073709551615ULL;
    full.cameras = {{"Cam \"Pro\" \\ 1", 7}, {"Other", 1}};
    EXPECT_EQ(encode_stats(full),
              R"({"app_version":"1.507.0","os":"linux","arch":"x86_64","lang":"en",)"
              R"("installation_id":"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa","report_id":"bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb",)"
              R"("photos_deleted":18446744073709551615,"bytes_deleted":2048,"photos_viewed":3,"photos_exported":4,)"
              R"("exif_allowed":true,"cameras":[{"model":"Cam \"Pro\" \\ 1","count":7},{"model":"Other","count":1}]})");
}

}  // namespace
}  // namespace kavelon_site_client
