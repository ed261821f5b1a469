#pragma once
// What a sign-in, restore or sign-out worker reports to the user interface,
// and the interface's handle on that worker. The token itself is never part
// of an event.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "kavelon_base/channel.hpp"
#include "kavelon_i18n/message.hpp"

namespace kavelon_domain {

struct AuthEvent {
    // Device flow: show the code and the page where it is entered.
    struct Codes {
        std::string user_code;
        std::string verification_url;
        std::uint64_t expires_in;  // seconds the code stays valid
        friend bool operator==(const Codes&, const Codes&) = default;
    };
    // Code flow: the authorisation page to open; the worker waits for the
    // code the user types.
    struct AwaitingCode {
        std::string url;
        friend bool operator==(const AwaitingCode&, const AwaitingCode&) = default;
    };
    struct Authorized {
        friend bool operator==(const Authorized&, const Authorized&) = default;
    };
    struct SignedOut {
        friend bool operator==(const SignedOut&, const SignedOut&) = default;
    };
    struct Failed {
        // The error to show, said in the language of the frame that shows
        // it rather than the worker's.
        i18n::Message message;
        friend bool operator==(const Failed&, const Failed&) = default;
    };
    struct Cancelled {
        friend bool operator==(const Cancelled&, const Cancelled&) = default;
    };

    std::variant<Codes, AwaitingCode, Authorized, SignedOut, Failed, Cancelled> value;

    // Authorized, SignedOut, Failed and Cancelled end a session.
    bool is_final() const { return value.index() >= 2; }

    friend bool operator==(const AuthEvent&, const AuthEvent&) = default;
};

enum class RecvStatus : std::uint8_t { Item, Empty, Closed };

// Sending end of an unbounded first-in, first-out channel. Dropping it
// closes the channel for the receiver once the queued items are taken; send
// gives the item back when the receiver is gone.
template <class T>
using ChannelSender = kavelon_base::Sender<T>;

template <class T>
class ChannelReceiver {
public:
    explicit ChannelReceiver(kavelon_base::Receiver<T> inner) : inner_(std::move(inner)) {}

    // Never blocks.
    RecvStatus try_recv(T& out) { return deliver(inner_.try_recv(), out); }

    // Waits at most `timeout` for an item.
    template <class Rep, class Period>
    RecvStatus recv_for(T& out, std::chrono::duration<Rep, Period> timeout) {
        return deliver(inner_.recv_for(timeout), out);
    }

private:
    static RecvStatus deliver(std::expected<T, kavelon_base::RecvError> got, T& out) {
        if (got) {
            out = std::move(*got);
            return RecvStatus::Item;
        }
        return got.error() == kavelon_base::RecvError::Empty ? RecvStatus::Empty : RecvStatus::Closed;
    }

    kavelon_base::Receiver<T> inner_;
};

template <class T>
std::pair<ChannelSender<T>, ChannelReceiver<T>> make_channel() {
    auto [tx, rx] = kavelon_base::unbounded_channel<T>();
    return {std::move(tx), ChannelReceiver<T>(std::move(rx))};
}

// The worker's side of a session.
struct AuthWorkerEnds {
    ChannelSender<AuthEvent> events;
    std::optional<ChannelReceiver<std::string>> code;  // code flow only
    std::shared_ptr<std::atomic<bool>> cancel;
};

// The user interface's handle on one running worker. Dropping it closes its
// channel ends; it does not set the cancel flag.
class AuthSession {
public:
    AuthSession(ChannelReceiver<AuthEvent> events, std::optional<ChannelSender<std::string>> code,
                std::shared_ptr<std::atomic<bool>> cancel)
        : events_(std::move(events)), code_(std::move(code)), cancel_(std::move(cancel)) {}

    // A session and the worker's ends, connected; `with_code_channel` for
    // the code flow.
    static std::pair<AuthSession, AuthWorkerEnds> create(bool with_code_channel);

    // The next event without blocking; Closed once the worker dropped its
    // end and every event was taken.
    RecvStatus try_next(AuthEvent& out) { return events_.try_recv(out); }

    // Asks the worker to stop; it checks the flag at least every 100 ms.
    void cancel() { cancel_->store(true); }
    bool cancel_requested() const { return cancel_->load(); }

    bool has_code_channel() const { return code_.has_value(); }

    // Hands the typed code, trimmed of white space, to the worker. True when
    // sent, false when nothing was left to send; the trimmed code comes back
    // as the error when there is no code channel or the worker stopped
    // listening. The code is never logged.
    std::expected<bool, std::string> submit_code(std::string_view code);

private:
    ChannelReceiver<AuthEvent> events_;
    std::optional<ChannelSender<std::string>> code_;
    std::shared_ptr<std::atomic<bool>> cancel_;
};

}  // namespace kavelon_domain
