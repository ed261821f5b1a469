#pragma once
// Client of the site's signalling mailbox: the host opens a session and
// both sides post and poll the offer, answer and candidates through it.
// Each operation makes exactly one request and never retries, since a POST
// is not idempotent: the caller's next step is the retry. Blocking: call it
// from a worker.

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <kavelon_http/transport.hpp>
#include <kavelon_signaling/message.hpp>

namespace kavelon_delivery {

enum class MailboxRole : std::uint8_t { Desktop, Device };

// "desktop" or "device", as the query names the side.
[[nodiscard]] std::string_view role_word(MailboxRole role);

struct SignalingClientError {
    enum class Kind : std::uint8_t {
        Unreachable,
        Unauthorized,
        UnknownSession,
        Conflict,
        MailboxFull,
        Rejected,
        Status,
        InvalidReply,
        ForeignSession,
    };
    Kind kind = Kind::Unreachable;
    std::uint16_t status = 0;        // for Status
    std::string transport_message;   // for Unreachable; diagnostics only, never shown

    // Fixed English; never the token, the session id or the transport's message.
    [[nodiscard]] std::string display_text() const;

    friend bool operator==(const SignalingClientError&, const SignalingClientError&) = default;
};

namespace relay_client {
// 1 to 128 bytes of ASCII letters, digits, '-' and '_': the only ids ever
// placed into a request path.
[[nodiscard]] bool is_opaque_session_id(std::string_view id);
}  // namespace relay_client

class SignalingMailbox;

class SignalingClient {
public:
    // Trailing slashes of the address are dropped; an empty token is none.
    SignalingClient(std::shared_ptr<const kavelon_http::HttpTransport> transport, std::string_view service_address,
                    std::string access_token);

    // Host side: POST …/sessions.
    [[nodiscard]] std::expected<SignalingMailbox, SignalingClientError> create_session() const;
    // Joiner side: makes no request; the id has passed the session's own check.
    [[nodiscard]] SignalingMailbox join_session(std::string session_id) const;

    // The request with "authorization: Bearer <token>" appended when a token
    // is set; the one place that writes the token.
    [[nodiscard]] kavelon_http::HttpRequest authorized(kavelon_http::HttpRequest request) const;

    [[nodiscard]] const std::string& service_address() const { return base_; }

private:
    friend class SignalingMailbox;
    std::shared_ptr<const kavelon_http::HttpTransport> transport_;
    std::string base_;
    std::string token_;
};

class SignalingMailbox {
public:
    std::expected<void, SignalingClientError> send(const kavelon_signaling::SignalingMessage& message) const;
    // The messages filed for this side since the last poll, in posting order.
    std::expected<std::vector<kavelon_signaling::SignalingMessage>, SignalingClientError> poll() const;
    // Host only: deletes the session; an already gone one (404) counts as done.
    std::expected<void, SignalingClientError> close() const;

    [[nodiscard]] const std::string& session_id() const { return session_id_; }
    [[nodiscard]] std::uint64_t ttl_seconds() const { return ttl_seconds_; }
    [[nodiscard]] MailboxRole role() const { return role_; }

private:
    friend class SignalingClient;
    SignalingMailbox(SignalingClient client, std::string session_id, std::uint64_t ttl_seconds, MailboxRole role)
        : client_(std::move(client)), session_id_(std::move(session_id)), ttl_seconds_(ttl_seconds), role_(role) {}

    [[nodiscard]] std::string messages_url() const;
    [[nodiscard]] kavelon_http::HttpRequest for_role(kavelon_http::HttpRequest request) const;

    SignalingClient client_;
    std::string session_id_;
    std::uint64_t ttl_seconds_ = 0;
    MailboxRole role_ = MailboxRole::Device;
};

}  // namespace kavelon_delivery
