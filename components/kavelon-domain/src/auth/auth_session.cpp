/*
 * Builds the two ends of a sign-in session, which share one atomic cancel flag and an event
 * channel, and passes a typed code from the session to the worker.
 */
#include "kavelon_base/unicode.hpp"
#include "kavelon_domain/auth_event.hpp"

namespace kavelon_domain {

std::pair<AuthSession, AuthWorkerEnds> AuthSession::create(bool with_code_channel) {
    auto [event_tx, event_rx] = make_channel<AuthEvent>();
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    std::optional<ChannelSender<std::string>> code_tx;
    std::optional<ChannelReceiver<std::string>> code_rx;
    if (with_code_channel) {
        auto [tx, rx] = make_channel<std::string>();
        code_tx.emplace(std::move(tx));
        code_rx.emplace(std::move(rx));
    }
    return {AuthSession(std::move(event_rx), std::move(code_tx), cancel),
            AuthWorkerEnds{std::move(event_tx), std::move(code_rx), cancel}};
}

// Blank input gives false and sends nothing. With no code channel the error is the trimmed code
// itself, so the caller gets the text back; a failed send passes on the channel's own error.
std::expected<bool, std::string> AuthSession::submit_code(std::string_view code) {
    const std::string_view trimmed = kavelon_base::trim_white_space(code);
    if (trimmed.empty()) return false;
    if (!code_) return std::unexpected(std::string(trimmed));
    auto sent = code_->send(std::string(trimmed));
    if (!sent) return std::unexpected(std::move(sent.error()));
    return true;
}

}  // namespace kavelon_domain
