/*
 * Pins how the OAuth answer parsers turn an HTTP status and a JSON body into a device code, a
 * token, a poll state or an error with an exact display text. Refusals run as tables of ErrorCase
 * through two parameterized suites, while accepted bodies and poll answers have plain tests. The
 * token parsers take the current time as an argument, so the expected expiries are plain sums.
 * What an error code means depends on the parser: slow_down is an ordinary error in a device-code
 * answer, and authorization_pending in a token answer, but both are states of a poll.
 */
#include <gtest/gtest.h>

#include <limits>

#include "kavelon_auth/protocol.hpp"

namespace kavelon_auth {
namespace {

using kavelon_domain::OAuthToken;
using kavelon_domain::Timestamp;

constexpr std::int64_t I64_MAX = std::numeric_limits<std::int64_t>::max();

TEST(DeviceCodeAnswer, BothCodesAloneTakeTheDefaults) {
    // With only the two codes present, the parser fills in the verification address, an interval
    // of 5 and a lifetime of 300.
    const auto code = parse_device_code(200, R"({"device_code":"d","user_code":"u"})");
    ASSERT_TRUE(code) << code.error();
    EXPECT_EQ(*code, (DeviceCode{"d", "u", "https://oauth.yandex.ru/device", 5, 300}));

    // Values that are present pass through as sent, even an interval of 0 and a lifetime of -7, so
    // the login worker has to cope with both. The unknown token_type is skipped although it holds
    // nested JSON.
    const auto full = parse_device_code(
        200, R"({"device_code":"d","user_code":"u","verification_url":"https://x.test/v","interval":0,)"
             R"("expires_in":-7,"token_type":{"a":[1]}})");
    ASSERT_TRUE(full) << full.error();
    EXPECT_EQ(*full, (DeviceCode{"d", "u", "https://x.test/v", 0, -7}));
}

// One refused answer, shared by both error suites. The name becomes the suffix of the generated
// test, so it may hold only letters, digits and underscores and must be unique within its suite.
struct ErrorCase {
    const char* name;
    std::uint16_t status;
    std::string body;
    std::string text;  // display text of the error
};

// GoogleTest finds this overload through the argument's namespace and prints the short name
// instead of the raw bytes of the struct.
void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }

class DeviceCodeErrors : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(DeviceCodeErrors, Refused) {
    const auto code = parse_device_code(GetParam().status, GetParam().body);
    ASSERT_FALSE(code);
    EXPECT_EQ(code.error().display_text(), GetParam().text);
}

// An error member wins over codes in the same body, even with status 200. A null member counts as
// absent, and device_code is checked first, so it is the one named when both are missing. The
// interval is read as unsigned: -1 is refused at column 48, where the number ends. JSON failures
// carry the HTTP status in their text; missing members do not.
INSTANTIATE_TEST_SUITE_P(
    Cases, DeviceCodeErrors,
    ::testing::Values(
        ErrorCase{"error_beside_both_codes", 200, R"({"device_code":"d","user_code":"u","error":"access_denied"})",
                  "доступ отклонён пользователем"},
        ErrorCase{"no_user_code", 200, R"({"device_code":"d"})", "некорректный ответ OAuth: нет user_code"},
        ErrorCase{"no_codes", 200, R"({"user_code":null})", "некорректный ответ OAuth: нет device_code"},
        ErrorCase{"negative_interval", 200, R"({"device_code":"d","user_code":"u","interval":-1})",
                  "некорректный ответ OAuth: invalid value: integer `-1`, expected u64 at line 1 column 48 (HTTP 200)"},
        ErrorCase{"slow_down_is_other_here", 400, R"({"error":"slow_down"})", "ошибка OAuth: slow_down"}),
    [](const auto& info) { return std::string(info.param.name); });

class TokenErrors : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(TokenErrors, Refused) {
    const auto token = parse_token_response(GetParam().status, GetParam().body, 1000);
    ASSERT_FALSE(token);
    EXPECT_EQ(token.error().display_text(), GetParam().text);
}

// Stands alone when the description is absent, empty or blank; otherwise a colon, a space and the
// trimmed description follow.
const std::string INVALID_CLIENT = "приложение не найдено, заблокировано или неверный секрет";

// Unlike invalid_client, the invalid-request group keeps its description untrimmed, even when
// empty, and falls back to the error code only when there is none. An empty access_token is
// treated as a missing one. Columns count from 1: in trailing_text the object closes at 20, a
// space follows, and the stray x is at 22. The last case keeps string values out of the message,
// since a body can carry tokens.
INSTANTIATE_TEST_SUITE_P(
    Cases, TokenErrors,
    ::testing::Values(
        ErrorCase{"invalid_client_padded", 401,
                  R"({"error":"invalid_client","error_description":"  Wrong client secret \n"})",
                  INVALID_CLIENT + ": Wrong client secret"},
        ErrorCase{"invalid_client_empty", 401, R"({"error":"invalid_client","error_description":""})",
                  INVALID_CLIENT},
        ErrorCase{"invalid_client_blank", 401, R"({"error":"invalid_client","error_description":"   "})",
                  INVALID_CLIENT},
        ErrorCase{"invalid_client_absent", 401, R"({"error":"invalid_client"})", INVALID_CLIENT},
        ErrorCase{"invalid_request_empty_description", 400,
                  R"({"error":"invalid_request","error_description":""})", "неверный запрос OAuth: "},
        ErrorCase{"invalid_request_untrimmed", 400,
                  R"({"error":"invalid_scope","error_description":" x "})", "неверный запрос OAuth:  x "},
        ErrorCase{"unsupported_grant_without_description", 400, R"({"error":"unsupported_grant_type"})",
                  "неверный запрос OAuth: unsupported_grant_type"},
        ErrorCase{"empty_code", 400, R"({"error":""})", "ошибка OAuth: "},
        ErrorCase{"code_is_case_sensitive", 400, R"({"error":"Access_Denied"})", "ошибка OAuth: Access_Denied"},
        ErrorCase{"invalid_grant", 400, R"({"error":"invalid_grant"})", "код подтверждения истёк, начните заново"},
        ErrorCase{"bad_verification_code", 400, R"({"error":"bad_verification_code"})",
                  "код подтверждения истёк, начните заново"},
        ErrorCase{"pending_is_other_here", 400, R"({"error":"authorization_pending"})",
                  "ошибка OAuth: authorization_pending"},
        ErrorCase{"error_beside_access_token", 200, R"({"access_token":"a","error":"access_denied"})",
                  "доступ отклонён пользователем"},
        ErrorCase{"no_access_token", 200, R"({"refresh_token":"r"})", "некорректный ответ OAuth: нет access_token"},
        ErrorCase{"empty_access_token", 200, R"({"access_token":"","expires_in":60})",
                  "некорректный ответ OAuth: нет access_token"},
        ErrorCase{"not_json_with_status", 502, "<html>Bad Gateway</html>",
                  "некорректный ответ OAuth: expected value at line 1 column 1 (HTTP 502)"},
        ErrorCase{"repeated_error", 400, R"({"error":"a","error":"b"})",
                  "некорректный ответ OAuth: duplicate field `error` at line 1 column 21 (HTTP 400)"},
        ErrorCase{"trailing_text", 200, R"({"access_token":"a"} x)",
                  "некорректный ответ OAuth: trailing characters at line 1 column 22 (HTTP 200)"},
        ErrorCase{"expiry_past_i64", 200, R"({"access_token":"a","expires_in":9223372036854775808})",
                  "некорректный ответ OAuth: invalid value: integer `9223372036854775808`, expected i64 at line 1 "
                  "column 52 (HTTP 200)"},
        ErrorCase{"wrong_type_never_quotes_a_string", 200, R"({"access_token":"secret-value","scope":"s","expires_in":"soon"})",
                  "некорректный ответ OAuth: invalid type: string, expected i64 at line 1 column 62 (HTTP 200)"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TokenAnswer, ExpiryFromNowSaturatingAndUnknownMembersSkipped) {
    struct Case {
        std::string body;
        std::int64_t now;
        std::optional<Timestamp> expires_at;
    };
    // The expiry is now plus expires_in, clamped to the 64-bit range: 1000 + 3600 gives 4600,
    // while the largest value plus 1000 stays at the maximum and the smallest value minus 1 at the
    // minimum. A null lifetime means no expiry. Unknown members may repeat, as x does here,
    // whereas a repeated error member is refused above.
    const Case cases[] = {
        {R"({"access_token":"a","expires_in":3600})", 1000, Timestamp{4600}},
        {R"({"access_token":"a","expires_in":9223372036854775807})", 1000, Timestamp{I64_MAX}},
        {R"({"access_token":"a","expires_in":-9223372036854775808})", -1, Timestamp{std::numeric_limits<std::int64_t>::min()}},
        {R"({"access_token":"a","expires_in":-5})", 1000, Timestamp{995}},
        {R"({"access_token":"a","expires_in":null,"token_type":"bearer","x":1,"x":2})", 1000, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto token = parse_token_response(200, c.body, c.now);
        ASSERT_TRUE(token) << c.body << ": " << token.error();
        EXPECT_EQ(token->expires_at, c.expires_at) << c.body;
    }
    // Status 400 does not spoil a body that holds a token and no error, and whitespace around the
    // object is accepted. The expiry is 5 + 1 = 6.
    const auto full = parse_token_response(
        400, " \r\n{\"access_token\":\"a\",\"refresh_token\":\"r\",\"scope\":\"s\",\"expires_in\":1}\t", 5);
    ASSERT_TRUE(full) << full.error();
    EXPECT_EQ(*full, (OAuthToken{"a", "r", Timestamp{6}, "s"}));
}

TEST(TokenPollAnswer, PendingSlowDownGrantAndErrors) {
    // Both states arrive with status 400, so the error code and not the status tells them from a
    // failure. A description next to slow_down has no effect.
    EXPECT_EQ(parse_token_poll(400, R"({"error":"authorization_pending"})", 0), TokenPoll{TokenPoll::Pending{}});
    EXPECT_EQ(parse_token_poll(400, R"({"error":"slow_down","error_description":"x"})", 0),
              TokenPoll{TokenPoll::SlowDown{}});
    // A grant goes through the same expiry sum, 7 + 10 = 17, and members that were not sent stay
    // empty.
    EXPECT_EQ(parse_token_poll(200, R"({"access_token":"a","expires_in":10})", 7),
              (TokenPoll{TokenPoll::Granted{OAuthToken{"a", {}, Timestamp{17}, {}}}}));
    EXPECT_EQ(parse_token_poll(400, R"({"error":"expired_token"})", 0).error(), AuthError::expired());
    EXPECT_EQ(parse_token_poll(403, R"({"error":"access_denied"})", 0).error(), AuthError::access_denied());
    EXPECT_EQ(parse_token_poll(200, R"({"access_token":""})", 0).error(),
              AuthError::bad_response("нет access_token"));
}

}  // namespace
}  // namespace kavelon_auth
