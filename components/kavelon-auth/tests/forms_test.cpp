/*
 * Compares the exact text of the OAuth forms and the authorize address with expected strings, so
 * the order of the pairs and their encoding are checked together. The forms cover asking for a
 * device code, polling for its token, exchanging a code and refreshing. Two constant clients, one
 * with a secret and one without, show when client_secret is sent. The remaining tests check that a
 * blank secret is dropped and that printed credentials, device codes and PKCE pairs leave out
 * their secret parts.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "kavelon_auth/pkce.hpp"
#include "kavelon_auth/protocol.hpp"

namespace kavelon_auth {
namespace {

// The space in this id and the reserved characters in the secret below make encoding visible: they
// are sent as app+id and s%26c%3Dt.
const ClientCredentials PUBLIC_CLIENT{"app id", std::nullopt};
const ClientCredentials CONFIDENTIAL{"app", std::string("s&c=t")};

struct FormCase {
    const char* name;
    std::string form;
    std::string expected;
};

class Forms : public ::testing::TestWithParam<FormCase> {};

TEST_P(Forms, PairsInOrderEncodedByteByByte) { EXPECT_EQ(GetParam().form, GetParam().expected); }

// An absent optional drops its pair, while an empty string keeps it as "device_id=". Encoding
// follows the HTML form rules, not the URI ones: a space becomes +, and ~ becomes %7E while *
// stays. Text is escaped by UTF-8 byte, so the one letter ё gives %D1%91. In a code exchange the
// secret comes after code_verifier, at the very end.
INSTANTIATE_TEST_SUITE_P(
    Cases, Forms,
    ::testing::Values(
        FormCase{"device_code_all",
                 DeviceCodeRequest{"id", "abc ", "Kavelon desktop", std::string(DISK_SCOPE)}.form(),
                 "client_id=id&device_id=abc+&device_name=Kavelon+desktop&scope=cloud_api%3Adisk.read+cloud_api%3Adisk.write"},
        FormCase{"device_code_only_id", DeviceCodeRequest{"id", {}, {}, {}}.form(), "client_id=id"},
        FormCase{"device_code_empty_values", DeviceCodeRequest{"", "", {}, {}}.form(), "client_id=&device_id="},
        FormCase{"poll_public", device_token_form(PUBLIC_CLIENT, "dc/1"),
                 "grant_type=device_code&code=dc%2F1&client_id=app+id"},
        FormCase{"poll_secret", device_token_form(CONFIDENTIAL, "dc"),
                 "grant_type=device_code&code=dc&client_id=app&client_secret=s%26c%3Dt"},
        FormCase{"exchange_public", code_token_form(PUBLIC_CLIENT, "12 34", "v-_.*~", VERIFICATION_CODE_URL),
                 "grant_type=authorization_code&code=12+34&client_id=app+id"
                 "&redirect_uri=https%3A%2F%2Foauth.yandex.ru%2Fverification_code&code_verifier=v-_.*%7E"},
        FormCase{"exchange_secret_last", code_token_form(CONFIDENTIAL, "c", "v", "r"),
                 "grant_type=authorization_code&code=c&client_id=app&redirect_uri=r&code_verifier=v"
                 "&client_secret=s%26c%3Dt"},
        FormCase{"refresh_public_three_pairs", refresh_form(PUBLIC_CLIENT, "1:r"),
                 "grant_type=refresh_token&refresh_token=1%3Ar&client_id=app+id"},
        FormCase{"refresh_secret_four_pairs", refresh_form(CONFIDENTIAL, ""),
                 "grant_type=refresh_token&refresh_token=&client_id=app&client_secret=s%26c%3Dt"},
        FormCase{"utf8_bytes", refresh_form(ClientCredentials{"ё", std::nullopt}, "\n"),
                 "grant_type=refresh_token&refresh_token=%0A&client_id=%D1%91"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Forms, BlankSecretCountsAsNoneAndIsNeverSent) {
    const ClientCredentials base{"id", std::nullopt};
    // U+3000 is a space outside ASCII, so a trim that knew just the ASCII blanks would fail here.
    for (const char* blank : {"", "   ", "\t\n", "\u3000"}) {
        const auto creds = base.with_optional_secret(std::string(blank));
        EXPECT_FALSE(creds.client_secret) << '"' << blank << '"';
        EXPECT_EQ(refresh_form(creds, "r").find("client_secret"), std::string::npos);
    }
    // Trimming touches the ends alone; the space inside the secret stays.
    EXPECT_EQ(base.with_optional_secret(std::string("  sec ret\n")).client_secret, "sec ret");
    // Passing no secret also takes away the one the client already had.
    EXPECT_FALSE(CONFIDENTIAL.with_optional_secret(std::nullopt).client_secret);
}

TEST(Forms, AuthorizeAddressCarriesTheChallengeAndNoVerifier) {
    const Pkce pkce = Pkce::generate();
    const std::string url = AuthorizeRequest("my id", pkce).url();
    // The challenge differs on each run, so it is spliced in. It needs no escaping, being
    // base64url text.
    EXPECT_EQ(url, "https://oauth.yandex.ru/authorize?response_type=code&client_id=my+id"
                   "&redirect_uri=https%3A%2F%2Foauth.yandex.ru%2Fverification_code"
                   "&scope=cloud_api%3Adisk.read+cloud_api%3Adisk.write&code_challenge=" +
                       pkce.challenge + "&code_challenge_method=S256");
    EXPECT_EQ(url.find(pkce.verifier), std::string::npos);
}

TEST(Forms, DebugFormsHideSecrets) {
    std::ostringstream creds;
    creds << CONFIDENTIAL;
    EXPECT_EQ(creds.str(), "ClientCredentials { client_id: \"app\", client_secret: Some(<redacted>) }");
    EXPECT_EQ(PUBLIC_CLIENT.debug_string(), "ClientCredentials { client_id: \"app id\", client_secret: None }");

    // The user code is meant to be read and typed by a person, so it may be shown; the device code
    // is what the poll sends to obtain the token.
    const DeviceCode code{"secret-device-code", "USER-1", "https://oauth.yandex.ru/device", 5, 300};
    std::ostringstream shown;
    shown << code;
    EXPECT_EQ(shown.str().find("secret-device-code"), std::string::npos);
    EXPECT_NE(shown.str().find("USER-1"), std::string::npos);

    const Pkce pkce = Pkce::generate();
    std::ostringstream pair;
    pair << pkce;
    EXPECT_EQ(pair.str(), "Pkce { verifier: <redacted>, challenge: \"" + pkce.challenge + "\" }");
}

}  // namespace
}  // namespace kavelon_auth
