/*
 * Checks how text pasted by a user becomes a share link, or is refused with a kind of error and
 * the offending part. One table lists accepted spellings with the key, kind and API address they
 * lead to, and another lists refusals. The helper tests cover key validation, exact host matching
 * and the looser test of whether a text looks like a Disk link at all. That looser test is then
 * tied to the parser: text it rejects must not parse either.
 */
#include "kavelon_domain/share_link.hpp"

#include <gtest/gtest.h>

#include "kavelon_domain/photo_key.hpp"

namespace kavelon_domain {
namespace {

using K = ShareLinkErrorKind;

TEST(ShareLinkParse, AcceptedForms) {
    const struct {
        const char* text;
        const char* key;
        ShareKind kind;
        bool legacy;
        const char* api_key;
    } cases[] = {
        {"https://disk.yandex.ru/d/AbC-12_x", "AbC-12_x", ShareKind::Folder, false,
         "https://disk.yandex.ru/d/AbC-12_x"},
        {"https://disk.yandex.ru/a/AbC", "AbC", ShareKind::Folder, true, "https://disk.yandex.ru/a/AbC"},
        {"https://disk.yandex.ru/i/AbC", "AbC", ShareKind::File, false, "https://disk.yandex.ru/i/AbC"},
        {"disk.yandex.ru/d/AbC", "AbC", ShareKind::Folder, false, "https://disk.yandex.ru/d/AbC"},
        {"http://disk.yandex.com/d/AbC", "AbC", ShareKind::Folder, false, "https://disk.yandex.ru/d/AbC"},
        {"https://DISK.Yandex.RU/d/AbC", "AbC", ShareKind::Folder, false, "https://disk.yandex.ru/d/AbC"},
        {"https://disk.yandex.ru/d/AbC/", "AbC", ShareKind::Folder, false, "https://disk.yandex.ru/d/AbC"},
        {"https://disk.yandex.ru//d//AbC?x=1#frag", "AbC", ShareKind::Folder, false,
         "https://disk.yandex.ru/d/AbC"},
        {"  https://yadi.sk/d/AbC \n", "AbC", ShareKind::Folder, false, "https://disk.yandex.ru/d/AbC"},
        {"yadi.sk/d/AbC", "AbC", ShareKind::Folder, false, "https://disk.yandex.ru/d/AbC"},
        {"https://disk.yandex.ru/a/AbC?x#y", "AbC", ShareKind::Folder, true, "https://disk.yandex.ru/a/AbC"},
        {"AbC-12_x", "AbC-12_x", ShareKind::Folder, false, "AbC-12_x"},
        {"AbC/", "AbC", ShareKind::Folder, false, "AbC"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto link = ShareLink::parse(c.text);
        ASSERT_TRUE(link.has_value());
        EXPECT_EQ(link->key, c.key);
        EXPECT_EQ(link->kind, c.kind);
        EXPECT_EQ(link->is_legacy_a_link(), c.legacy);
        EXPECT_EQ(link->api_key(), c.api_key);
        // The token is derived from the key alone, so different spellings of one link give the
        // same token and the log need not hold the address.
        EXPECT_EQ(link->log_token(), photo_key::path_token(c.key));
    }
    // The link field keeps the text as it was entered, without the outer blanks, unlike the
    // rebuilt API address.
    EXPECT_EQ(ShareLink::parse("  https://yadi.sk/d/AbC \n")->link, "https://yadi.sk/d/AbC");
}

TEST(ShareLinkParse, Refusals) {
    // The second part of the error is the text to show: the host with its port or user name for
    // UnsupportedHost, the key for InvalidKey, and empty for the other kinds. Path letters are
    // case-sensitive, so /D/ is refused although the host may be in any case. Invalid UTF-8 and
    // control characters come back in the error unchanged.
    const struct {
        std::string text;
        ShareLinkError error;
    } cases[] = {
        {"", {K::Empty, ""}},
        {" \t\u3000", {K::Empty, ""}},
        {"HTTPS://disk.yandex.ru/d/AbC", {K::Unrecognized, ""}},
        {"ftp://disk.yandex.ru/d/AbC", {K::Unrecognized, ""}},
        {"https://https://disk.yandex.ru/d/AbC", {K::Unrecognized, ""}},
        {"https://disk.yandex.ru/d/AbC/extra", {K::Unrecognized, ""}},
        {"https://disk.yandex.ru/D/AbC", {K::Unrecognized, ""}},
        {"https://disk.yandex.ru/d", {K::Unrecognized, ""}},
        {"https://disk.yandex.ru/", {K::Unrecognized, ""}},
        {"https://disk.yandex.ru/client/albums/xyz", {K::PersonalAlbum, ""}},
        {"https://disk.yandex.ru/client/albums/xyz/more", {K::Unrecognized, ""}},
        {"https://disk.yandex.ru/d/Ab.C", {K::InvalidKey, "Ab.C"}},
        {"https://disk.yandex.ru/d/%41", {K::InvalidKey, "%41"}},
        {"https://disk.yandex.ru:443/d/AbC", {K::UnsupportedHost, "disk.yandex.ru:443"}},
        {"https://disk.yandex.ru./d/AbC", {K::UnsupportedHost, "disk.yandex.ru."}},
        {"https://user@disk.yandex.ru/d/AbC", {K::UnsupportedHost, "user@disk.yandex.ru"}},
        {"https://example.com/d/AbC", {K::UnsupportedHost, "example.com"}},
        {"/d/AbC", {K::Unrecognized, ""}},
        {"AbC/?q", {K::Unrecognized, ""}},
        {"AbC/#frag", {K::Unrecognized, ""}},
        {"0/?yadi.sk", {K::Unrecognized, ""}},
        {"http://", {K::Unrecognized, ""}},
        {"https:///d/AbC", {K::Unrecognized, ""}},
        // With a scheme the text is an address, never a bare key.
        {"http://r", {K::UnsupportedHost, "r"}},
        {"https://localhost/", {K::UnsupportedHost, "localhost"}},
        {"https://localhost", {K::UnsupportedHost, "localhost"}},
        {"https://AbC-12_x/?q#f", {K::UnsupportedHost, "AbC-12_x"}},
        {"http://a.b", {K::UnsupportedHost, "a.b"}},
        {"a%b", {K::InvalidKey, "a%b"}},
        {"a.b", {K::InvalidKey, "a.b"}},
        {"a.b/", {K::InvalidKey, "a.b"}},
        {"ключ", {K::InvalidKey, "ключ"}},
        {"a\xFF", {K::InvalidKey, "a\xFF"}},
        {"a\x01", {K::InvalidKey, "a\x01"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto link = ShareLink::parse(c.text);
        ASSERT_FALSE(link.has_value());
        // Compares the kind and the detail together, so a refusal for the wrong reason fails too.
        EXPECT_EQ(link.error(), c.error);
    }
}

TEST(ShareLinkHelpers, ValidateKeyAndHosts) {
    EXPECT_EQ(share::validate_key("a-Z_9"), "a-Z_9");
    // An empty key is InvalidKey here, whereas parse() reports Empty for an empty text.
    EXPECT_EQ(share::validate_key("").error(), (ShareLinkError{K::InvalidKey, ""}));
    EXPECT_EQ(share::validate_key("a b").error(), (ShareLinkError{K::InvalidKey, "a b"}));
    // Hosts are matched whole and without regard to case. A trailing dot or a longer name that
    // merely ends in a known host does not match.
    EXPECT_TRUE(share::is_known_host("disk.yandex.ru"));
    EXPECT_TRUE(share::is_known_host("YADI.SK"));
    EXPECT_FALSE(share::is_known_host("disk.yandex.ru."));
    EXPECT_FALSE(share::is_known_host("evil-disk.yandex.ru"));
    EXPECT_FALSE(share::is_known_host(""));
}

TEST(ShareLinkHelpers, OnlyADiskHostMakesAPasteLookLikeALink) {
    struct Row {
        const char* text;
        bool disk;
    };
    const Row rows[] = {
        {"https://yadi.sk/d/abc", true},
        {"  HTTPS://Disk.Yandex.RU/d/abc \n", true},
        {"disk.yandex.de/d/abc", true},  // an unknown Disk domain is refused with its reason
        {"yadi.sk:443/d/abc", true},
        {"https://disk.yandex.ru./d/abc", true},
        {"https://someone@yadi.sk/d/abc", true},
        {"yadi.sk", true},
        {"0/?yadi.sk", false},
        {"0#yadi.sk", false},
        {"0/?u=https://yadi.sk/d/abc", false},
        {"0\\yadi.sk", false},
        {"https://example.com/?u=https://yadi.sk/d/abc", false},
        {"https://yadi.sk@example.com/d/abc", false},
        {"https://example.com/disk.yandex.ru/d/abc", false},
        {"evil-disk.yandex.ru/d/abc", false},
        {"notyadi.sk/d/abc", false},
        {"yadi.sk.example.com/d/abc", false},
        {"disk.yandex./d/abc", false},
        {"look at yadi.sk", false},
        {"", false},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(share::looks_like_disk_link(row.text), row.disk) << row.text;
        // Typed into the link field, a text whose host is not a Disk host
        // opens nothing either.
        if (!row.disk) {
            // The rule holds in one direction only. A text that looks like a link may still be
            // refused, as happens to a host with a trailing dot.
            EXPECT_FALSE(ShareLink::parse(row.text)) << row.text;
        }
    }
}

}  // namespace
}  // namespace kavelon_domain
