/*
 * Fixes the observable contract of OAuthToken: its JSON form, its debug text and its expiry rule,
 * plus the display texts of TokenStoreError. Tokens are written with to_json and read back with
 * from_json, while parameter tables list the accepted variants and the exact message for each
 * rejected one. Another group searches error and debug texts for pieces of the token values, which
 * must not appear there. The expiry table works on plain integers and includes values next to the
 * int64 limit.
 */
#include <gtest/gtest.h>

#include <limits>
#include <sstream>

#include "kavelon_domain/oauth_token.hpp"

namespace kavelon_domain {
namespace {

// Both token values contain "secret" and the scope does not. The leak tests below search for that
// word, so they would pass without proving anything if it were dropped from these values.
OAuthToken full_token() {
    return OAuthToken{"AQAAsecretaccess", std::string("1:refreshsecret"), Timestamp{1700000000},
                      std::string("cloud_api:disk.read")};
}

TEST(OAuthTokenJson, WritesFourMembersWithNulls) {
    const OAuthToken t{"abc", std::nullopt, Timestamp{1700000000}, std::nullopt};
    const std::string text = t.to_json();
    // The whole text is compared, so member order, the lack of spaces and the written nulls are
    // all part of the expectation.
    EXPECT_EQ(text, "{\"access_token\":\"abc\",\"refresh_token\":null,\"expires_at\":1700000000,\"scope\":null}");
    const auto back = OAuthToken::from_json(text);
    ASSERT_TRUE(back.has_value()) << back.error().to_string();
    EXPECT_EQ(*back, t);
}

TEST(OAuthTokenJson, FullRecordRoundTrips) {
    const OAuthToken t = full_token();
    const auto back = OAuthToken::from_json(t.to_json());
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, t);
    // Quote, backslash and newline must survive escaping, an empty refresh token must come back as
    // an empty string rather than as absent, and a negative time must keep its sign.
    const OAuthToken negative{"x\"\\\n", std::string(""), Timestamp{-5}, std::string("a b")};
    EXPECT_EQ(OAuthToken::from_json(negative.to_json()).value(), negative);
}

struct ReadCase {
    // Becomes part of the gtest test name, so it must be unique within its table and use only
    // letters, digits and underscores.
    const char* name;
    std::string text;
    OAuthToken expected;
    // gtest finds this through the argument's type and prints the case name instead of dumping the
    // object.
    friend void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }
};

class OAuthTokenRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(OAuthTokenRead, Accepts) {
    const auto t = OAuthToken::from_json(GetParam().text);
    // ASSERT leaves the test here on failure, so the dereference below only runs on a value.
    ASSERT_TRUE(t.has_value()) << t.error().to_string();
    EXPECT_EQ(*t, GetParam().expected);
}

// An empty pair of braces in an expected token means an absent field, whether the input left it
// out or gave null. The array form is read by position: access token, refresh token, expiry,
// scope, so ["a","r",5,null] gives expiry 5 and no scope.
INSTANTIATE_TEST_SUITE_P(
    Cases, OAuthTokenRead,
    ::testing::Values(
        ReadCase{"only_access_and_null_expiry", "{\"expires_at\":null,\"access_token\":\"a\"}", {"a", {}, {}, {}}},
        ReadCase{"unknown_member_skipped", "{\"access_token\":\"a\",\"token_type\":\"bearer\",\"x\":{\"y\":[1]}}",
                 {"a", {}, {}, {}}},
        ReadCase{"surrounding_space", " \n\t{\"access_token\":\"a\",\"scope\":\"s\"}\r\n ", {"a", {}, {}, "s"}},
        ReadCase{"array_form", "[\"a\",\"r\",5,null]", {"a", "r", Timestamp{5}, {}}},
        ReadCase{"array_form_nulls", "[\"a\",null,null,null]", {"a", {}, {}, {}}}),
    [](const auto& info) { return std::string(info.param.name); });

struct FaultCase {
    const char* name;
    std::string text;
    std::string message;
    friend void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }
};

class OAuthTokenFault : public ::testing::TestWithParam<FaultCase> {};

TEST_P(OAuthTokenFault, FailsWithReaderText) {
    const auto t = OAuthToken::from_json(GetParam().text);
    ASSERT_FALSE(t.has_value());
    // Compares the bare message, not to_string(), so the wording must match exactly.
    EXPECT_EQ(t.error().message, GetParam().message);
}

// 9223372036854775808 is 2^63, one more than int64 can hold, so it is reported as an invalid value
// rather than an invalid type. An unknown member is skipped when it occurs once, as in the table
// above, but repeating it is still an error. Arrays must have exactly four elements: two and five
// fail with different messages.
INSTANTIATE_TEST_SUITE_P(
    Cases, OAuthTokenFault,
    ::testing::Values(
        FaultCase{"no_access_token", "{\"refresh_token\":\"r\"}", "missing field `access_token`"},
        FaultCase{"access_token_null", "{\"access_token\":null}", "invalid type: null, expected a string"},
        FaultCase{"access_token_number", "{\"access_token\":7}", "invalid type: integer `7`, expected a string"},
        FaultCase{"expires_at_fraction", "{\"access_token\":\"a\",\"expires_at\":1.5}",
                  "invalid type: floating point `1.5`, expected i64"},
        FaultCase{"expires_at_too_large", "{\"access_token\":\"a\",\"expires_at\":9223372036854775808}",
                  "invalid value: integer `9223372036854775808`, expected i64"},
        FaultCase{"duplicate", "{\"access_token\":\"a\",\"access_token\":\"b\"}", "duplicate field `access_token`"},
        FaultCase{"duplicate_unknown", "{\"access_token\":\"a\",\"token_type\":\"b\",\"token_type\":\"b\"}",
                  "duplicate field `token_type`"},
        FaultCase{"trailing_character", "{\"access_token\":\"a\"}x", "trailing characters"},
        FaultCase{"trailing_object", "{\"access_token\":\"a\"} {}", "trailing characters"},
        FaultCase{"short_array", "[\"a\",null]", "invalid length 2, expected struct OAuthToken with 4 elements"},
        FaultCase{"long_array", "[\"a\",null,null,null,null]", "invalid length 5, expected fewer elements in array"},
        FaultCase{"string_record", "\"a\"", "invalid type: string, expected struct OAuthToken"},
        FaultCase{"empty", "", "EOF while parsing a value"}),
    [](const auto& info) { return std::string(info.param.name); });

// gtest registers the table cases as Cases/OAuthTokenFault, so these plain tests can reuse the
// suite name without a clash.
TEST(OAuthTokenFault, MessagesNeverQuoteTokenText) {
    // A token pasted where a number belongs must not reach the error text.
    const auto t = OAuthToken::from_json("{\"access_token\":\"a\",\"expires_at\":\"SECRET-VALUE\"}");
    ASSERT_FALSE(t.has_value());
    // Numbers are echoed in such messages, as in "integer `7`", but a string is named by its type
    // alone.
    EXPECT_EQ(t.error().message, "invalid type: string, expected i64");
    EXPECT_EQ(t.error().to_string().find("SECRET"), std::string::npos);
}

TEST(OAuthTokenFault, EveryCutOfAValidTextFailsWithoutShowingTokens) {
    const std::string text = full_token().to_json();
    // Stops before the full length, so each prefix lacks at least the closing brace. At n = 0 the
    // input is empty.
    for (std::size_t n = 0; n < text.size(); ++n) {
        // The view is not null-terminated at the cut, so the reader has to respect its length
        // rather than look for a terminator.
        const auto t = OAuthToken::from_json(std::string_view(text).substr(0, n));
        ASSERT_FALSE(t.has_value()) << n;
        EXPECT_EQ(t.error().to_string().find("secret"), std::string::npos) << t.error().to_string();
    }
}

TEST(OAuthTokenDebug, HidesBothTokensEverywhere) {
    const OAuthToken t = full_token();
    std::ostringstream stream;
    stream << t;
    const std::string formatted = fmt::format("{}", t);
    // Covers four ways to text: the direct call, the stream operator, fmt and gtest's own printer,
    // which would show up in failed assertions. Expiry and scope must stay readable in each.
    for (const std::string& text : {t.debug_string(), stream.str(), formatted, ::testing::PrintToString(t)}) {
        EXPECT_EQ(text.find("secret"), std::string::npos) << text;
        EXPECT_NE(text.find(kTokenPlaceholder), std::string::npos) << text;
        EXPECT_NE(text.find("1700000000"), std::string::npos) << text;
        EXPECT_NE(text.find("cloud_api:disk.read"), std::string::npos) << text;
    }
    // An absent refresh token prints None instead of the placeholder, so the text still tells
    // whether one exists.
    const OAuthToken bare{"tok", std::nullopt, std::nullopt, std::nullopt};
    EXPECT_EQ(bare.debug_string(),
              "OAuthToken { access_token: <hidden>, refresh_token: None, expires_at: None, scope: None }");
}

struct ExpiryCase {
    const char* name;
    std::optional<std::int64_t> expires_at;
    std::int64_t now;
    std::int64_t margin;
    bool expired;
    friend void PrintTo(const ExpiryCase& c, std::ostream* os) { *os << c.name; }
};

class OAuthTokenExpiry : public ::testing::TestWithParam<ExpiryCase> {};

TEST_P(OAuthTokenExpiry, ComparesWithMargin) {
    const auto& c = GetParam();
    OAuthToken t{"a", {}, {}, {}};
    // Without a value the token keeps its empty expiry, which is how the no_expiry row reaches the
    // check.
    if (c.expires_at) t.expires_at = Timestamp{*c.expires_at};
    EXPECT_EQ(t.is_expired_at(Timestamp{c.now}, c.margin), c.expired) << c.name;
}

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

// A token counts as expired once now + margin reaches the expiry: 940 + 60 = 1000 is expired, 939
// + 60 = 999 is not. For now = kMax - 10 a plain sum would overflow int64, yet the answer must be
// true; kMax - 100 + 60 stays 40 below the expiry, so it is false. Without an expiry even the
// largest time gives false.
INSTANTIATE_TEST_SUITE_P(Cases, OAuthTokenExpiry,
                         ::testing::Values(ExpiryCase{"at_margin", 1000, 940, 60, true},
                                           ExpiryCase{"just_before_margin", 1000, 939, 60, false},
                                           ExpiryCase{"no_expiry", std::nullopt, kMax, 60, false},
                                           ExpiryCase{"saturates", kMax, kMax - 10, 60, true},
                                           ExpiryCase{"saturates_below", kMax, kMax - 100, 60, false},
                                           ExpiryCase{"past", 0, 0, 0, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TokenStoreError, DisplayTexts) {
    // The detail passed to the factory appears unchanged after a fixed prefix that depends on the
    // failed operation.
    EXPECT_EQ(TokenStoreError::read("x").display_text(), "не удалось прочитать токен: x");
    EXPECT_EQ(TokenStoreError::save("Secret Service недоступна").display_text(),
              "не удалось сохранить токен: Secret Service недоступна");
    EXPECT_EQ(TokenStoreError::clear("y").display_text(), "не удалось удалить токен: y");
}

}  // namespace
}  // namespace kavelon_domain
