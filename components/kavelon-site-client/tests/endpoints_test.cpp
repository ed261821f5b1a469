/*
 * Checks how a list of host texts turns into usable endpoints and how the errors read to a user.
 * Table rows go through SiteEndpoints::from_hosts and must give either the cleaned list in its
 * order or the exact error, with the text it carries. The message test runs in Russian first, then
 * in English.
 */
#include <kavelon_site_client/endpoints.hpp>

#include <gtest/gtest.h>

#include "kavelon_i18n/i18n.hpp"

namespace kavelon_site_client {
namespace {

TEST(SiteEndpoints, NormalisesAndRefusesHostTexts) {
    using Hosts = std::vector<std::string>;
    struct Case {
        std::string name;
        Hosts texts;
        std::expected<Hosts, SiteError> expected;
    };
    const Case cases[] = {
        {"one host three ways", {"https://site.test", "https://site.test//", "  https://site.test  "}, Hosts{"https://site.test"}},
        {"https alone", {"https://"}, std::unexpected(SiteError::invalid_host("https:"))},
        {"tab at the end", {"https://site.test\t"}, std::unexpected(SiteError::invalid_host("https://site.test"))},
        {"tab inside", {"https://si\tte.test"}, std::unexpected(SiteError::invalid_host("https://si\tte.test"))},
        {"line break", {"https://site.test\n"}, std::unexpected(SiteError::invalid_host("https://site.test"))},
        {"C1 control", {"https://site.test\xc2\x85"}, std::unexpected(SiteError::invalid_host("https://site.test"))},
        {"other scheme", {"ftp://site.test"}, std::unexpected(SiteError::invalid_host("ftp://site.test"))},
        {"no scheme", {"site.test"}, std::unexpected(SiteError::invalid_host("site.test"))},
        {"slash after scheme", {"https:///site.test"}, std::unexpected(SiteError::invalid_host("https:///site.test"))},
        {"port and path", {"http://127.0.0.1:8080/base"}, Hosts{"http://127.0.0.1:8080/base"}},
        {"primary and reserve", {"https://a.test", "", "https://b.test/"}, Hosts{"https://a.test", "https://b.test"}},
        {"blanks only", {"", "   ", "/"}, std::unexpected(SiteError::unreachable())},
        {"a bad one refuses all", {"https://a.test", "gopher://b.test"}, std::unexpected(SiteError::invalid_host("gopher://b.test"))},
    };
    for (const auto& c : cases) {
        const auto result = SiteEndpoints::from_hosts(c.texts);
        if (c.expected) {
            // ASSERT leaves the whole test, so the next line never dereferences a result without a
            // value, and later rows don't run after a failure here.
            ASSERT_TRUE(result) << c.name << ": " << result.error().display_text();
            EXPECT_EQ(result->hosts, *c.expected) << c.name;
        } else {
            ASSERT_FALSE(result) << c.name;
            EXPECT_EQ(result.error(), c.expected.error()) << c.name << ": " << result.error().display_text();
        }
    }
}

TEST(SiteError, DisplayTextsInBothLanguages) {
    EXPECT_EQ(SiteError::unreachable().display_text(), "ни один адрес сайта не отвечает");
    EXPECT_EQ(SiteError::bad_status(400).display_text(), "сервис сайта вернул статус 400");
    // Must stay below the Russian checks, which rely on the language in force when the test
    // starts.
    const i18n::ScopedLang english(i18n::Lang::En);
    EXPECT_EQ(SiteError::unreachable().display_text(), "no site host is reachable");
    EXPECT_EQ(SiteError::invalid_host("https:").display_text(), "invalid site host `https:`");
    EXPECT_EQ(SiteError::request("request timed out after 8s").display_text(), "site request failed: request timed out after 8s");
    EXPECT_EQ(SiteError::bad_status(400).display_text(), "site service returned status 400");
    EXPECT_EQ(SiteError::decode("x").display_text(), "site response could not be decoded: x");
    // The path brings the only slash between the two, which fits hosts whose trailing slashes
    // from_hosts has cut.
    EXPECT_EQ(join("https://a.test", "/healthz"), "https://a.test/healthz");
}

}  // namespace
}  // namespace kavelon_site_client
