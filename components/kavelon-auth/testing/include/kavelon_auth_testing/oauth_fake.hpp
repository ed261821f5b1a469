#pragma once
// A fake of the OAuth provider's "/device/code" and "/token" routes. It
// checks every request (method, its two headers in order, the form's pairs
// in order against the registration it was given), plays scripted answers
// per device code, keeps a set of valid refresh tokens that it can rotate,
// and grants a code exchange only for a verifier whose S256 challenge the
// test handed it. Every check that fails is recorded in `problems()`.

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "kavelon_auth/protocol.hpp"

namespace kavelon_auth_testing {

struct FakeAnswer {
    std::uint16_t status = 200;
    std::string body;
};

using FormPairs = std::vector<std::pair<std::string, std::string>>;

struct FormRequest {
    std::string path;  // "/token" or "/device/code"
    FormPairs pairs;   // decoded, in order

    // The value of the first pair of that name, or "".
    [[nodiscard]] std::string value(const std::string& name) const;
};

[[nodiscard]] FormPairs decode_form(std::string_view body);

// The code_challenge of an authorisation address, as the user's browser
// would hand it to the provider; "" when there is none.
[[nodiscard]] std::string challenge_in(std::string_view url);

class OAuthFake {
public:
    explicit OAuthFake(kavelon_auth::ClientCredentials registration) : registration_(std::move(registration)) {}

    void set_registration(kavelon_auth::ClientCredentials registration);

    // "/device/code" answers this; by default two codes "device-1"/"USER-1".
    void answer_device_code(FakeAnswer answer);
    // Polls with `device_code` get these in order; the last one repeats.
    void script_polls(const std::string& device_code, std::vector<FakeAnswer> answers);

    // Refresh tokens the provider accepts. Each grant issues "access-N" and
    // "refresh-N" valid for `lifetime` seconds; a rotating provider then
    // refuses the old refresh token with invalid_grant.
    void accept_refresh(const std::string& refresh_token);
    void set_rotating(bool rotating);
    void set_lifetime(std::int64_t seconds);
    void omit_refresh_token_in_answers(bool omit);
    // Every refresh is answered with this instead.
    void force_refresh_answer(std::optional<FakeAnswer> answer);

    // The code a user would copy from the provider's page and the challenge
    // of the authorisation address the test took from the worker.
    void expect_code(std::string code, std::string challenge);

    // Runs before an answer is sent, off the test's thread.
    void on_request(std::function<void(const FormRequest&)> hook);

    [[nodiscard]] std::vector<FormRequest> requests() const;
    [[nodiscard]] std::vector<std::string> problems() const;

    // The route: method, path, the request's headers in order, the body.
    FakeAnswer handle(std::string_view method, std::string_view path,
                      const std::vector<std::pair<std::string, std::string>>& headers, std::string_view body);

    // The token answer the fake gives for a grant, for tests that expect it.
    [[nodiscard]] static std::string token_body(const std::string& access, const std::optional<std::string>& refresh,
                                                std::int64_t lifetime);

private:
    FakeAnswer token_route(const FormRequest& request);
    FakeAnswer refresh(const std::string& refresh_token);
    FakeAnswer grant();
    // `secret`: the registration's secret goes last (token requests only).
    void check_pairs(const FormRequest& request, const std::vector<std::string>& names, bool secret = true);
    void problem(std::string text);

    mutable std::mutex mutex_;
    kavelon_auth::ClientCredentials registration_;
    FakeAnswer device_code_answer_{200, R"({"device_code":"device-1","user_code":"USER-1","interval":5,"expires_in":300})"};
    std::map<std::string, std::deque<FakeAnswer>> polls_;
    std::set<std::string> valid_refresh_;
    bool rotating_ = false;
    bool omit_refresh_ = false;
    std::int64_t lifetime_ = 3600;
    std::optional<FakeAnswer> forced_refresh_;
    std::optional<std::pair<std::string, std::string>> expected_code_;
    std::function<void(const FormRequest&)> hook_;
    std::vector<FormRequest> requests_;
    std::vector<std::string> problems_;
    int issued_ = 0;
};

}  // namespace kavelon_auth_testing
