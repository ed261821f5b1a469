/*
 * Client for a signalling service over HTTP, through which two sides exchange session messages.
 * SignalingClient holds the transport, base address and token; create_session() asks the service
 * for a session and gives the desktop's mailbox, while join_session() makes the device's mailbox
 * for a known id without a request. A mailbox then sends, polls and closes under its session id.
 * Replies pass through mapped(), which turns transport failures and statuses into
 * SignalingClientError, and bodies are parsed strictly before their content is used.
 */
#include "kavelon_delivery/p2p/relay_client.hpp"

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include <kavelon_base/json_reader.hpp>

namespace kavelon_delivery {

namespace {

using kavelon_http::HttpMethod;
using kavelon_http::HttpRequest;
using kavelon_http::HttpResponse;
using kavelon_signaling::SignalingMessage;
using Kind = SignalingClientError::Kind;

constexpr std::string_view kSessionsPath = "/api/v1/signaling/sessions";

SignalingClientError error_of(Kind kind) { return SignalingClientError{kind, 0, {}}; }

// Shared by the four requests: 2xx passes, everything else is an error.
std::expected<HttpResponse, SignalingClientError> mapped(
    std::expected<HttpResponse, kavelon_http::TransportError> sent) {
    // The transport's message is kept in the error, but display_text() does not show it.
    if (!sent) return std::unexpected(SignalingClientError{Kind::Unreachable, 0, sent.error().message});
    const std::uint16_t status = sent->status;
    if (status >= 200 && status <= 299) return std::move(*sent);
    switch (status) {
        case 400: return std::unexpected(error_of(Kind::Rejected));
        case 401: return std::unexpected(error_of(Kind::Unauthorized));
        case 404: return std::unexpected(error_of(Kind::UnknownSession));
        case 409: return std::unexpected(error_of(Kind::Conflict));
        case 429: return std::unexpected(error_of(Kind::MailboxFull));
        // The only case that carries the number, since the kinds above already stand for one
        // status each. A redirect such as 302 also ends here.
        default: return std::unexpected(SignalingClientError{Kind::Status, status, {}});
    }
}

struct CreatedSession {
    std::string session_id;
    std::uint64_t ttl_seconds = 0;
};

bool read_created(std::string_view text, CreatedSession& out) {
    static constexpr std::array<std::string_view, 2> names = {"session_id", "ttl_seconds"};
    kavelon_base::JsonReader reader(text);
    reader.set_echo_strings(false);
    kavelon_base::FieldSet fields(names);
    // The index given to the callback is the field's position in names, so the order of that array
    // and the test on i must change together.
    const bool read = kavelon_base::read_object(reader, "a created session", fields, [&](std::size_t i) {
        return i == 0 ? reader.read_string(out.session_id) : reader.read_u64(out.ttl_seconds);
    });
    return read && fields.require(reader, {0, 1}) && reader.finish();
}

// On failure out may already hold the messages read before the bad one, so the caller must drop it
// when this returns false.
bool read_polled(std::string_view text, std::vector<SignalingMessage>& out) {
    static constexpr std::array<std::string_view, 1> names = {"messages"};
    kavelon_base::JsonReader reader(text);
    reader.set_echo_strings(false);
    kavelon_base::FieldSet fields(names);
    const bool read = kavelon_base::read_object(reader, "polled messages", fields, [&](std::size_t) {
        if (!reader.begin_array("a sequence of messages")) return false;
        while (reader.next_element()) {
            SignalingMessage message;
            if (!kavelon_signaling::read_message(reader, message)) return false;
            out.push_back(std::move(message));
        }
        return reader.ok();
    });
    return read && fields.require(reader, {0}) && reader.finish();
}

}  // namespace

std::string_view role_word(MailboxRole role) { return role == MailboxRole::Desktop ? "desktop" : "device"; }

std::string SignalingClientError::display_text() const {
    switch (kind) {
        case Kind::Unreachable: return "the signalling service could not be reached";
        case Kind::Unauthorized: return "the signalling service refused the token (or is not configured)";
        case Kind::UnknownSession: return "the signalling session is unknown or expired";
        case Kind::Conflict: return "the signalling session already holds that offer or answer";
        case Kind::MailboxFull: return "the signalling service is at its mailbox limit";
        case Kind::Rejected: return "the signalling service rejected the message";
        case Kind::Status: return fmt::format("the signalling service answered with status {}", status);
        case Kind::InvalidReply: return "the signalling reply is not valid";
        case Kind::ForeignSession: return "the message belongs to another signalling session";
    }
    return "the signalling reply is not valid";
}

// The id is placed in the URL path without escaping, so characters such as '/', '?' or '%' would
// change which resource is addressed. Accepted are 1 to 128 ASCII letters, digits, '-' and '_'.
bool relay_client::is_opaque_session_id(std::string_view id) {
    if (id.empty() || id.size() > 128) return false;
    return std::all_of(id.begin(), id.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    });
}

SignalingClient::SignalingClient(std::shared_ptr<const kavelon_http::HttpTransport> transport,
                                 std::string_view service_address, std::string access_token)
    : transport_(std::move(transport)), token_(std::move(access_token)) {
    while (!service_address.empty() && service_address.back() == '/') service_address.remove_suffix(1);
    base_ = std::string(service_address);
}

HttpRequest SignalingClient::authorized(HttpRequest request) const {
    // An empty token means no authorization header at all, rather than a "Bearer " with nothing
    // after it.
    if (token_.empty()) return request;
    return std::move(request).header("authorization", "Bearer " + token_);
}

std::expected<SignalingMailbox, SignalingClientError> SignalingClient::create_session() const {
    auto reply = mapped(transport_->send(authorized(HttpRequest(HttpMethod::Post, base_ + std::string(kSessionsPath)))));
    if (!reply) return std::unexpected(reply.error());
    CreatedSession created;
    // The id comes from the service and goes into later URLs, so its form is checked before a
    // mailbox is built on it.
    if (!read_created(reply->text(), created) || !relay_client::is_opaque_session_id(created.session_id))
        return std::unexpected(error_of(Kind::InvalidReply));
    return SignalingMailbox(*this, std::move(created.session_id), created.ttl_seconds, MailboxRole::Desktop);
}

SignalingMailbox SignalingClient::join_session(std::string session_id) const {
    // The lifetime is 0 because it is known only from the reply to a create request, and joining
    // sends none. A wrong id therefore shows up at the first send() or poll().
    return SignalingMailbox(*this, std::move(session_id), 0, MailboxRole::Device);
}

std::string SignalingMailbox::messages_url() const {
    // The role tells the service which side is calling; both sides use the same path.
    return fmt::format("{}{}/{}/messages?role={}", client_.base_, kSessionsPath, session_id_, role_word(role_));
}

HttpRequest SignalingMailbox::for_role(HttpRequest request) const {
    // Only the desktop side sends the token. The device's requests carry just the session id and
    // role.
    return role_ == MailboxRole::Desktop ? client_.authorized(std::move(request)) : request;
}

std::expected<void, SignalingClientError> SignalingMailbox::send(const SignalingMessage& message) const {
    // Caught before any request is made, so a message meant for another session does not leave
    // this process.
    if (message.session_id() != session_id_) return std::unexpected(error_of(Kind::ForeignSession));
    const std::string json = kavelon_signaling::to_json(message);
    HttpRequest request(HttpMethod::Post, messages_url());
    request.body = kavelon_http::Bytes(json.begin(), json.end());
    request.header("content-type", "application/json");
    auto reply = mapped(client_.transport_->send(for_role(std::move(request))));
    if (!reply) return std::unexpected(reply.error());
    return {};
}

std::expected<std::vector<SignalingMessage>, SignalingClientError> SignalingMailbox::poll() const {
    auto reply = mapped(client_.transport_->send(for_role(HttpRequest(HttpMethod::Get, messages_url()))));
    if (!reply) return std::unexpected(reply.error());
    std::vector<SignalingMessage> messages;
    // Messages parsed before an error are discarded with the local vector; the caller gets the
    // whole batch or none of it.
    if (!read_polled(reply->text(), messages)) return std::unexpected(error_of(Kind::InvalidReply));
    // A reply that mixes sessions is not trusted in part.
    for (const auto& m : messages) {
        if (m.session_id() != session_id_) return std::unexpected(error_of(Kind::InvalidReply));
    }
    return messages;
}

std::expected<void, SignalingClientError> SignalingMailbox::close() const {
    const std::string url = fmt::format("{}{}/{}", client_.base_, kSessionsPath, session_id_);
    // Uses authorized() directly, so unlike send() and poll() a token, if there is one, goes along
    // whatever the role.
    auto reply = mapped(client_.transport_->send(client_.authorized(HttpRequest(HttpMethod::Delete, url))));
    // A session the service no longer knows is as good as closed, so a 404 counts as success and
    // closing twice is no error.
    if (!reply && reply.error().kind != Kind::UnknownSession) return std::unexpected(reply.error());
    return {};
}

}  // namespace kavelon_delivery
