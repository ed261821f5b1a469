/*
 * Pins how photo keys are built from a root and a file, parsed from text and turned back into
 * paths. A local key is "local:", a 32-digit hash token of the root's bytes, a "/" and an escaped
 * relative path. Building copes with odd paths by dropping or escaping parts, while resolving a
 * key gives no path when its text is malformed or its token belongs to another root. The remaining
 * tests cover source scopes, which are the part of a key that names its source, the order and hash
 * of ids, and the display form of paths.
 */
#include "kavelon_domain/photo_key.hpp"

#include <gtest/gtest.h>

#include <unordered_set>

#include "kavelon_domain/photo_source.hpp"

namespace kavelon_domain {
namespace {

namespace fs = std::filesystem;

const std::string kPhotosToken = "407dd20b96399e2729553194fc85ba78";  // SHA-256("/photos"), 16 bytes

// Appends rel without escaping or checking it, so a test can form texts that the builder would
// never write, such as one with "..".
std::string local_key(const std::string& rel) { return "local:" + kPhotosToken + "/" + rel; }

TEST(PhotoKeyTokens, RootAndPathTokensAreSha256Prefixes) {
    EXPECT_EQ(photo_key::root_token("/photos"), kPhotosToken);
    // A path token is the first 4 bytes of the hash as 8 hex digits, against 16 bytes and 32
    // digits for a root token.
    EXPECT_EQ(photo_key::path_token("/photos/a.jpg"), "3a9ecb83");
    EXPECT_EQ(photo_key::path_token(fs::path("/photos/a.jpg")), "3a9ecb83");
    // Raw bytes, not a normalised path.
    EXPECT_NE(photo_key::root_token("/photos/"), kPhotosToken);
    EXPECT_EQ(photo_key::root_token(fs::path(std::string("/ph\xFF"))).size(), 32u);
}

TEST(PhotoKeyLocal, RelativePartAndEscaping) {
    struct Case {
        const char* root;
        std::string file;
        std::string rel;  // expected part after the fingerprint and "/"
    };
    // The rows show two ways of escaping. In a name that is valid UTF-8 only "%", the backslash
    // and control characters are escaped, so "Отпуск 1.jpg" keeps its blank and its Cyrillic, and
    // U+0085 becomes %c2%85. One invalid byte switches the path to the byte form, where the blank
    // is escaped too: "a b\xFF.jpg" gives a%20b%ff.jpg. Escapes are written with lower-case hex
    // digits.
    const Case cases[] = {
        {"/photos", "/photos/a.jpg", "a.jpg"},
        {"/photos", "/photos/2024/Отпуск 1.jpg", "2024/Отпуск 1.jpg"},
        {"/photos", "/photos//2024/./b.jpg", "2024/b.jpg"},
        {"/photos/", "/photos/a.jpg", "a.jpg"},
        {"/photos", "/photos/50%.jpg", "50%25.jpg"},
        {"/photos", "/photos/a\\b.jpg", "a%5cb.jpg"},
        {"/photos", "/photos/tab\there.jpg", "tab%09here.jpg"},
        {"/photos", "/photos/nel\xC2\x85.jpg", "nel%c2%85.jpg"},
        {"/photos", "/photos/del\x7F.jpg", "del%7f.jpg"},
        {"/photos", "/photos/a b\xFF.jpg", "a%20b%ff.jpg"},  // not UTF-8: byte escaping
        {"/photos", "/photos/x~y-z_\xFE.JPG", "x~y-z_%fe.JPG"},
        {"/photos", "/elsewhere/deep/c.jpg", "c.jpg"},       // outside: name only
        {"/photos", "/photos-other/d.jpg", "d.jpg"},         // a prefix by text is not by component
        {"/photos", "/photos/../etc/passwd", "etc/passwd"},  // ".." is never written
        {"/photos", "/", ""},
        {"/photos", "/photos", ""},
        {"/photos", "rel/e.jpg", "rel/e.jpg"},
        {"/photos", "/a/..", "a"},
        {"", "/a/b.jpg", "a/b.jpg"},  // the empty root is a prefix of every path
        {"", "c/d.jpg", "c/d.jpg"},
        {"/", "/a/b.jpg", "a/b.jpg"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const PhotoKey key = PhotoKey::local(c.root, c.file);
        // The token comes from the root as spelled in the row, so "/photos" and "/photos/" share
        // the relative part a.jpg but give different keys.
        EXPECT_EQ(key.text(), "local:" + photo_key::root_token(c.root) + "/" + c.rel);
    }
}

TEST(PhotoKeyLocal, PrecomputedRootTokenGivesTheSameKey) {
    const struct {
        const char* root;
        std::string file;
    } cases[] = {
        {"/photos", "/photos/2024/Отпуск 1.jpg"},
        {"/photos/", "/photos/a.jpg"},  // the token hashes the raw root bytes
        {"/photos", "/elsewhere/c.jpg"},
        {"/mnt/a", "/mnt/a/x%y\\z.jpg"},
        {"rel", "rel/b\xFF.jpg"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string token = photo_key::root_token(c.root);
        // The overload with a ready token must hash nothing differently: callers may compute the
        // token once per root and still get equal keys.
        EXPECT_EQ(PhotoKey::local(c.root, token, c.file).text(), PhotoKey::local(c.root, c.file).text());
    }
}

TEST(PhotoKeyLocal, ResolvesBackUnderItsRootOnly) {
    // Building and resolving are not exact inverses. A name with a backslash or invalid UTF-8 gets
    // a key but no path back, and a file outside the root comes back as a path under it.
    const struct {
        std::string file;
        std::optional<std::string> path;
    } cases[] = {
        {"/photos/a.jpg", "/photos/a.jpg"},
        {"/photos/2024/Отпуск 1.jpg", "/photos/2024/Отпуск 1.jpg"},
        {"/photos/50%.jpg", "/photos/50%.jpg"},
        {"/photos/a\\b.jpg", std::nullopt},     // decoded name holds "\"
        {"/photos/a b\xFF.jpg", std::nullopt},  // decoded bytes are not UTF-8
        {"/elsewhere/c.jpg", "/photos/c.jpg"},  // never the outside path
        {"/photos", std::nullopt},              // the root itself
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const PhotoKey key = PhotoKey::local("/photos", c.file);
        const auto path = key.local_path("/photos");
        ASSERT_EQ(path.has_value(), c.path.has_value());
        if (path) {
            EXPECT_EQ(path->native(), *c.path);
        }
        // The token in the key is compared with that of the given root, so a key made for /photos
        // has no path under /other.
        EXPECT_FALSE(key.local_path("/other").has_value());
    }
}

TEST(PhotoKeyLocal, HostileKeysNeverLeaveTheRoot) {
    // The entries fall into groups: dot components, plain or escaped; separators hidden behind an
    // escape; empty components; escapes that are cut short or not hex; decoded bytes that are NUL
    // or invalid UTF-8, where %c0%af is an overlong "/"; and texts with another prefix or no path.
    // The last has the right token in upper case, which fails because tokens are compared byte for
    // byte.
    const std::string bad[] = {
        local_key(".."),
        local_key("a/../b"),
        local_key("%2e%2e"),
        local_key("%2E%2e/x"),
        local_key("."),
        local_key("a%2Fb"),
        local_key("a%2fb"),
        local_key("a%5Cb"),
        local_key("a//b"),
        local_key("a/"),
        local_key(""),
        local_key("/a"),
        local_key("a%2"),
        local_key("a%zz"),
        local_key("a%"),
        local_key("%ff"),
        local_key("a%00b"),
        local_key("%c0%af"),
        "local:" + kPhotosToken,
        "disk:/a.jpg",
        "share:KEY/a.jpg",
        "nonsense",
        "",
        "local:" + std::string("407DD20B96399E2729553194FC85BA78") + "/a.jpg",
    };
    for (const auto& key : bad) {
        SCOPED_TRACE(key);
        // This overload takes raw text, so it has to refuse bad input by itself, without a parse()
        // call before it.
        EXPECT_FALSE(PhotoKey::local_path(key, "/photos").has_value());
    }
    // Escapes decode in either case and other bytes stand for themselves.
    EXPECT_EQ(PhotoKey::local_path(local_key("x%41%4a y"), "/photos")->native(), "/photos/xAJ y");
    EXPECT_EQ(PhotoKey::local_path(local_key("a/b/c.jpg"), "/photos")->native(), "/photos/a/b/c.jpg");
}

TEST(PhotoKeyParse, AcceptsAndRefuses) {
    // A local key needs exactly 32 hex digits in either case, then "/" and at least one more byte.
    // A disk key needs something after the colon. A share key needs a non-empty name and a "/",
    // after which nothing has to follow.
    const struct {
        std::string text;
        bool ok;
    } cases[] = {
        {local_key("a.jpg"), true},
        {local_key(""), false},
        {"local:" + kPhotosToken, false},
        {"local:" + kPhotosToken + "x", false},
        {"local:407dd20b/a.jpg", false},
        {"local:" + std::string(32, 'g') + "/a", false},
        {"local:407DD20b96399e2729553194fc85ba78/a", true},
        {"disk:", false},
        {"disk:x", true},
        {"disk:/Фото/a.jpg", true},
        {"share:KEY", false},
        {"share:KEY/", true},
        {"share:/a.jpg", false},
        {"share:", false},
        {"ftp:/a", false},
        {"", false},
        {":", false},
        {"disk", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto key = PhotoKey::parse(c.text);
        EXPECT_EQ(key.has_value(), c.ok);
        if (key) {
            // Parsing keeps the text verbatim; the mixed-case token is not folded to lower case.
            EXPECT_EQ(key->text(), c.text);
        }
    }
}

TEST(PhotoKeyParse, RemotePaths) {
    EXPECT_EQ(PhotoKey::remote_path("disk:x"), "x");
    EXPECT_EQ(PhotoKey::remote_path("disk:/Фото/a.jpg"), "/Фото/a.jpg");
    // For a share the path starts at the "/" that ends its name and includes it, while a disk path
    // is everything after the colon, with or without a leading "/".
    EXPECT_EQ(PhotoKey::remote_path("share:KEY/"), "/");
    EXPECT_EQ(PhotoKey::remote_path("share:KEY/sub/a.jpg"), "/sub/a.jpg");
    // parse() refuses this text, yet here the result is an empty path. No value at all is the
    // answer for local keys and unknown prefixes.
    EXPECT_EQ(PhotoKey::remote_path("share:KEY"), "");
    EXPECT_FALSE(PhotoKey::remote_path(local_key("a.jpg")).has_value());
    EXPECT_FALSE(PhotoKey::remote_path("other:/a").has_value());
    EXPECT_EQ(PhotoKey::parse("disk:/a")->remote_path(), "/a");
}

TEST(SourceScopeParse, VariantsAndEquality) {
    EXPECT_EQ(SourceScope::parse("disk:anything"), SourceScope::disk());
    // A scope needs less than a key: "disk:" and a share name without "/" are refused as keys but
    // still name a source.
    EXPECT_EQ(SourceScope::parse("disk:"), SourceScope::disk());
    const auto mixed = SourceScope::parse("local:407DD20b96399e2729553194fc85ba78/a");
    ASSERT_TRUE(mixed);
    EXPECT_TRUE(mixed->is_local());
    EXPECT_EQ(mixed->text(), "407DD20b96399e2729553194fc85ba78");
    EXPECT_NE(*mixed, *SourceScope::parse(local_key("a")));  // byte-for-byte
    EXPECT_EQ(SourceScope::parse("local:" + kPhotosToken), SourceScope::local(kPhotosToken));
    EXPECT_EQ(SourceScope::parse("share:abc/x"), SourceScope::share("abc"));
    EXPECT_EQ(SourceScope::parse("share:abc"), SourceScope::share("abc"));
    EXPECT_NE(SourceScope::parse("share:abc/x"), SourceScope::parse("share:abd/x"));
    EXPECT_FALSE(SourceScope::parse("share:/x"));
    EXPECT_FALSE(SourceScope::parse("Disk:/x"));
    EXPECT_FALSE(SourceScope::parse("no colon"));
    // One digit too many: the token must end after 32 digits.
    EXPECT_FALSE(SourceScope::parse("local:" + kPhotosToken + "0/a"));
}

TEST(PhotoKeyLocal, SamePathInTwoRootsIsTwoPhotos) {
    const PhotoKey a = PhotoKey::local("/mnt/a", "/mnt/a/x.jpg");
    const PhotoKey b = PhotoKey::local("/mnt/b", "/mnt/b/x.jpg");
    // Both relative parts are x.jpg, so only the root token keeps the two photos apart.
    EXPECT_NE(a, b);
    EXPECT_NE(a.scope(), b.scope());
    EXPECT_FALSE(a.local_path("/mnt/b"));
    EXPECT_EQ(a.local_path("/mnt/a")->native(), "/mnt/a/x.jpg");
    EXPECT_EQ(PhotoKey::parse(a.text()), a);
}

TEST(PhotoIdValue, OrderEqualityAndHash) {
    EXPECT_LT(PhotoId("a"), PhotoId("ab"));
    EXPECT_LT(PhotoId("B"), PhotoId("a"));
    // The first byte 0xC3 is 195 when unsigned and sorts after 'a' (97); as a signed char it would
    // be negative and sort before it.
    EXPECT_LT(PhotoId("a"), PhotoId("\xC3\xA9"));  // bytes, not signed chars
    std::unordered_set<PhotoId> set{PhotoId("x"), PhotoId("x"), PhotoId("y")};
    EXPECT_EQ(set.size(), 2u);
    EXPECT_EQ(PhotoKey::local("/photos", "/photos/a.jpg").to_photo_id().text(), local_key("a.jpg"));
}

TEST(DisplayPath, VerbatimPrefixesAndLossyBytes) {
    // The verbatim prefix is dropped, but the UNC form must get its two leading backslashes back
    // to remain a network path.
    EXPECT_EQ(source::display_path(std::string_view("\\\\?\\UNC\\server\\share\\x")), "\\\\server\\share\\x");
    EXPECT_EQ(source::display_path(std::string_view("\\\\?\\C:\\Photos")), "C:\\Photos");
    EXPECT_EQ(source::display_path(std::string_view("/home/u/Фото")), "/home/u/Фото");
    // The invalid byte becomes U+FFFD (EF BF BD), so display text cannot be relied on to find the
    // file again.
    EXPECT_EQ(source::display_path(fs::path("/home/u/\xFF")), "/home/u/\xEF\xBF\xBD");
    EXPECT_EQ(source::display_path(std::string_view("")), "");
}

}  // namespace
}  // namespace kavelon_domain
