/*
 * Answers the provider's two routes from state that the test sets beforehand. A request is
 * decoded, then logged, checked and answered under one lock, with token requests going on by
 * grant_type to a poll script, a refresh or a code exchange. Failed checks are only noted and do
 * not change the answer, so a test has to look at the problem list as well. The private helpers
 * expect the mutex to be held already and must not lock it again.
 */
#include "kavelon_auth_testing/oauth_fake.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "kavelon_auth/pkce.hpp"

namespace kavelon_auth_testing {
namespace {

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Undoes form encoding: "a%2Fb+c" becomes "a/b c", as 2 * 16 + 15 is 47, the slash. A percent sign
// without two hex digits after it, as in "%4" or "%zz", is kept as it stands.
std::string decode_part(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            out += ' ';
        } else if (text[i] == '%' && i + 2 < text.size() && hex_digit(text[i + 1]) >= 0 &&
                   hex_digit(text[i + 2]) >= 0) {
            out += static_cast<char>(hex_digit(text[i + 1]) * 16 + hex_digit(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Doubled braces are literal ones to fmt. The code is inserted without JSON escaping, so it must
// not hold quotes or backslashes.
FakeAnswer error_answer(std::uint16_t status, std::string_view code) {
    return {status, fmt::format(R"({{"error":"{}","error_description":"fake provider"}})", code)};
}

}  // namespace

std::string FormRequest::value(const std::string& name) const {
    for (const auto& [n, v] : pairs) {
        if (n == name) return v;
    }
    return {};
}

// Splits before decoding, so an encoded "&" or "=" stays inside its value. "a=1&b" gives (a, 1)
// and (b, empty), and "x=1=2" gives (x, 1=2). Repeated names are kept, and a trailing "&" adds no
// pair.
FormPairs decode_form(std::string_view body) {
    FormPairs pairs;
    while (!body.empty()) {
        const auto amp = body.find('&');
        const std::string_view pair = body.substr(0, amp);
        const auto eq = pair.find('=');
        pairs.emplace_back(decode_part(pair.substr(0, eq)),
                           eq == std::string_view::npos ? std::string() : decode_part(pair.substr(eq + 1)));
        if (amp == std::string_view::npos) break;
        body.remove_prefix(amp + 1);
    }
    return pairs;
}

std::string challenge_in(std::string_view url) {
    // Without a question mark the substring starts at the end of the address, so the form is empty
    // and the loop does not run.
    for (const auto& [name, value] : decode_form(url.substr(url.find('?') == std::string_view::npos ? url.size()
                                                                                                    : url.find('?') + 1))) {
        if (name == "code_challenge") return value;
    }
    return {};
}

void OAuthFake::set_registration(kavelon_auth::ClientCredentials registration) {
    const std::lock_guard lock(mutex_);
    registration_ = std::move(registration);
}

void OAuthFake::answer_device_code(FakeAnswer answer) {
    const std::lock_guard lock(mutex_);
    device_code_answer_ = std::move(answer);
}

void OAuthFake::script_polls(const std::string& device_code, std::vector<FakeAnswer> answers) {
    const std::lock_guard lock(mutex_);
    // Replaces any earlier script for this code, including what was left of it. An empty list
    // makes polls with the code get invalid_grant.
    polls_[device_code] = std::deque<FakeAnswer>(answers.begin(), answers.end());
}

void OAuthFake::accept_refresh(const std::string& refresh_token) {
    const std::lock_guard lock(mutex_);
    valid_refresh_.insert(refresh_token);
}

void OAuthFake::set_rotating(bool rotating) {
    const std::lock_guard lock(mutex_);
    rotating_ = rotating;
}

void OAuthFake::set_lifetime(std::int64_t seconds) {
    const std::lock_guard lock(mutex_);
    lifetime_ = seconds;
}

void OAuthFake::omit_refresh_token_in_answers(bool omit) {
    const std::lock_guard lock(mutex_);
    omit_refresh_ = omit;
}

void OAuthFake::force_refresh_answer(std::optional<FakeAnswer> answer) {
    const std::lock_guard lock(mutex_);
    // Passing nullopt returns refreshes to the normal token check.
    forced_refresh_ = std::move(answer);
}

void OAuthFake::expect_code(std::string code, std::string challenge) {
    const std::lock_guard lock(mutex_);
    // Replaces the earlier pair. A grant does not clear it, so the same code and verifier can be
    // exchanged again.
    expected_code_.emplace(std::move(code), std::move(challenge));
}

void OAuthFake::on_request(std::function<void(const FormRequest&)> hook) {
    const std::lock_guard lock(mutex_);
    hook_ = std::move(hook);
}

std::vector<FormRequest> OAuthFake::requests() const {
    const std::lock_guard lock(mutex_);
    return requests_;
}

std::vector<std::string> OAuthFake::problems() const {
    const std::lock_guard lock(mutex_);
    return problems_;
}

std::string OAuthFake::token_body(const std::string& access, const std::optional<std::string>& refresh,
                                  std::int64_t lifetime) {
    // The object is left open here so that the optional refresh token can follow; the last line
    // closes it. Token texts go in unescaped.
    std::string body = fmt::format(R"({{"token_type":"bearer","access_token":"{}","expires_in":{})", access, lifetime);
    if (refresh) body += fmt::format(R"(,"refresh_token":"{}")", *refresh);
    return body + "}";
}

void OAuthFake::problem(std::string text) { problems_.push_back(std::move(text)); }

// Names must match exactly in order and number, so an extra, missing or repeated pair is a
// problem. With a secret registered, a refresh must send grant_type, refresh_token, client_id,
// client_secret; without one, a client_secret pair is itself a mismatch.
void OAuthFake::check_pairs(const FormRequest& request, const std::vector<std::string>& names, bool secret) {
    std::vector<std::string> expected = names;
    if (secret && registration_.client_secret) expected.emplace_back("client_secret");
    std::vector<std::string> got;
    for (const auto& pair : request.pairs) got.push_back(pair.first);
    if (got != expected) {
        problem(fmt::format("{}: pairs {} instead of {}", request.path, fmt::join(got, ","), fmt::join(expected, ",")));
    }
    if (request.value("client_id") != registration_.client_id) problem(request.path + ": wrong client_id");
    if (secret && registration_.client_secret && request.value("client_secret") != *registration_.client_secret) {
        problem(request.path + ": wrong client_secret");
    }
}

FakeAnswer OAuthFake::handle(std::string_view method, std::string_view path,
                             const std::vector<std::pair<std::string, std::string>>& headers, std::string_view body) {
    FormRequest request{std::string(path), decode_form(body)};
    // Copied under the lock and called after it is released, so the hook can call this object's
    // methods without deadlock.
    std::function<void(const FormRequest&)> hook;
    FakeAnswer answer;
    {
        const std::lock_guard lock(mutex_);
        requests_.push_back(request);
        if (method != "POST") problem(fmt::format("{}: method {}", path, method));
        // The client's own two headers, in this order; the transport adds others.
        std::vector<std::string> own;
        for (const auto& [name, value] : headers) {
            std::string lower;
            // Header names are matched without regard to case, but values must match to the
            // letter.
            for (char c : name) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
            if (lower == "content-type") own.push_back("content-type: " + value);
            if (lower == "accept") own.push_back("accept: " + value);
        }
        const std::vector<std::string> wanted = {"content-type: application/x-www-form-urlencoded",
                                                 "accept: application/json"};
        if (own != wanted) problem(fmt::format("{}: headers {}", path, fmt::join(own, " | ")));
        if (path == "/device/code") {
            check_pairs(request, {"client_id", "device_id", "device_name", "scope"}, false);
            answer = device_code_answer_;
        } else if (path == "/token") {
            answer = token_route(request);
        } else {
            problem(fmt::format("unknown route {}", path));
            answer = {404, "not found"};
        }
        hook = hook_;
    }
    // The answer is already chosen, so settings changed by the hook first show in a later request.
    // A hook that blocks holds back this answer but not other requests.
    if (hook) hook(request);
    return answer;
}

FakeAnswer OAuthFake::token_route(const FormRequest& request) {
    const std::string grant_type = request.value("grant_type");
    if (grant_type == "refresh_token") {
        check_pairs(request, {"grant_type", "refresh_token", "client_id"});
        return refresh(request.value("refresh_token"));
    }
    if (grant_type == "device_code") {
        check_pairs(request, {"grant_type", "code", "client_id"});
        auto it = polls_.find(request.value("code"));
        // A code with no script is refused like an unknown one.
        if (it == polls_.end() || it->second.empty()) return error_answer(400, "invalid_grant");
        FakeAnswer next = it->second.front();
        // Keeping the final answer makes it repeat: with a script of pending then granted, the
        // first poll gets pending and later ones get granted. A refresh token inside a scripted
        // answer is not registered here, so the test must pass it to accept_refresh before it can
        // be used.
        if (it->second.size() > 1) it->second.pop_front();
        return next;
    }
    if (grant_type == "authorization_code") {
        check_pairs(request, {"grant_type", "code", "client_id", "redirect_uri", "code_verifier"});
        if (request.value("redirect_uri") != kavelon_auth::VERIFICATION_CODE_URL) problem("/token: wrong redirect_uri");
        // The challenge is recomputed from the verifier sent now and compared with the one from
        // the authorisation address, which ties both steps to the same client. Until expect_code
        // is called, exchanges are refused.
        if (!expected_code_ || request.value("code") != expected_code_->first ||
            kavelon_auth::s256_challenge(request.value("code_verifier")) != expected_code_->second) {
            return error_answer(400, "invalid_grant");
        }
        return grant();
    }
    problem("/token: grant_type " + grant_type);
    return error_answer(400, "unsupported_grant_type");
}

FakeAnswer OAuthFake::refresh(const std::string& refresh_token) {
    // Comes before the token check, so a forced answer is given even for an unknown token, and
    // rotation does not use up a valid one.
    if (forced_refresh_) return *forced_refresh_;
    if (!valid_refresh_.contains(refresh_token)) return error_answer(400, "invalid_grant");
    // The old token goes before the new one is issued, so a second refresh with it gets
    // invalid_grant. Without rotation both stay valid.
    if (rotating_) valid_refresh_.erase(refresh_token);
    return grant();
}

FakeAnswer OAuthFake::grant() {
    // One counter serves refreshes and code exchanges: the first grant of either kind gives
    // access-1 and refresh-1, the next access-2 and refresh-2.
    ++issued_;
    const std::string refresh = fmt::format("refresh-{}", issued_);
    // The new token becomes valid even when the answer leaves it out.
    valid_refresh_.insert(refresh);
    return {200, token_body(fmt::format("access-{}", issued_), omit_refresh_ ? std::nullopt : std::optional(refresh),
                            lifetime_)};
}

}  // namespace kavelon_auth_testing
