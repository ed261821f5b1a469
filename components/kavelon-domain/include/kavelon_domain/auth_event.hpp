#pragma once
// What a sign-in, restore or sign-out worker reports to the user interface,
// and the interface's handle on that worker. The token itself is never part
// of an event.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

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
        std::string message;  // the error to show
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

namespace detail {
template <class T>
struct ChannelState {
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<T> items;
    bool sender_open = true;
    bool receiver_open = true;
};
}  // namespace detail

// Sending end of an unbounded first-in, first-out channel. Dropping it
// closes the channel for the receiver once the queued items are taken.
template <class T>
class ChannelSender {
public:
    explicit ChannelSender(std::shared_ptr<detail::ChannelState<T>> state) : state_(std::move(state)) {}
    ChannelSender(ChannelSender&&) noexcept = default;
    ChannelSender& operator=(ChannelSender&& other) noexcept {
        if (this != &other) {
            close();
            state_ = std::move(other.state_);
        }
        return *this;
    }
    ~ChannelSender() { close(); }

    // Gives the item back when the receiver is gone.
    std::expected<void, T> send(T item) {
        if (!state_) return std::unexpected(std::move(item));
        {
            std::lock_guard lock(state_->mutex);
            if (!state_->receiver_open) return std::unexpected(std::move(item));
            state_->items.push_back(std::move(item));
        }
        state_->ready.notify_one();
        return {};
    }

private:
    void close() {
        if (!state_) return;
        {
            std::lock_guard lock(state_->mutex);
            state_->sender_open = false;
        }
        state_->ready.notify_all();
        state_.reset();
    }

    std::shared_ptr<detail::ChannelState<T>> state_;
};

template <class T>
class ChannelReceiver {
public:
    explicit ChannelReceiver(std::shared_ptr<detail::ChannelState<T>> state) : state_(std::move(state)) {}
    ChannelReceiver(ChannelReceiver&&) noexcept = default;
    ChannelReceiver& operator=(ChannelReceiver&& other) noexcept {
        if (this != &other) {
            close();
            state_ = std::move(other.state_);
        }
        return *this;
    }
    ~ChannelReceiver() { close(); }

    // Never blocks.
    RecvStatus try_recv(T& out) {
        if (!state_) return RecvStatus::Closed;
        std::lock_guard lock(state_->mutex);
        return take(out);
    }

    // Waits at most `timeout` for an item.
    template <class Rep, class Period>
    RecvStatus recv_for(T& out, std::chrono::duration<Rep, Period> timeout) {
        if (!state_) return RecvStatus::Closed;
        std::unique_lock lock(state_->mutex);
        state_->ready.wait_for(lock, timeout, [&] { return !state_->items.empty() || !state_->sender_open; });
        return take(out);
    }

private:
    RecvStatus take(T& out) {
        if (!state_->items.empty()) {
            out = std::move(state_->items.front());
            state_->items.pop_front();
            return RecvStatus::Item;
        }
        return state_->sender_open ? RecvStatus::Empty : RecvStatus::Closed;
    }

    void close() {
        if (!state_) return;
        {
            std::lock_guard lock(state_->mutex);
            state_->receiver_open = false;
            state_->items.clear();
        }
        state_.reset();
    }

    std::shared_ptr<detail::ChannelState<T>> state_;
};

template <class T>
std::pair<ChannelSender<T>, ChannelReceiver<T>> make_channel() {
    auto state = std::make_shared<detail::ChannelState<T>>();
    return {ChannelSender<T>(state), ChannelReceiver<T>(state)};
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
