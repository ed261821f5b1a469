#pragma once
// First-in, first-out channel between threads. Senders may be copied; the
// channel reports Disconnected once every sender is gone and the queue is
// drained. A bounded channel makes its senders wait while it is full; a
// sender never waits on a channel whose receiver is gone.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <expected>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace kavelon_base {

enum class RecvError : std::uint8_t { Empty, Disconnected };

namespace detail {
template <class T>
struct ChannelState {
    std::mutex mutex;
    std::condition_variable ready;  // an item arrived or the last sender left
    std::condition_variable space;  // room in a bounded queue or the receiver left
    std::deque<T> queue;
    std::size_t capacity = 0;  // 0: unbounded
    std::size_t senders = 0;
    bool receiver_alive = true;
};
}  // namespace detail

template <class T>
class Sender {
public:
    explicit Sender(std::shared_ptr<detail::ChannelState<T>> state) : state_(std::move(state)) {
        if (!state_) return;
        std::lock_guard lock(state_->mutex);
        ++state_->senders;
    }
    Sender(const Sender& other) : Sender(other.state_) {}
    Sender(Sender&& other) noexcept = default;
    Sender& operator=(Sender other) noexcept {
        std::swap(state_, other.state_);
        return *this;
    }
    ~Sender() { release(); }

    // Gives the item back when the receiver is gone (or this sender was
    // moved from).
    std::expected<void, T> send(T item) {
        if (!state_) return std::unexpected(std::move(item));
        {
            std::unique_lock lock(state_->mutex);
            if (state_->capacity != 0) {
                state_->space.wait(lock, [&] {
                    return !state_->receiver_alive || state_->queue.size() < state_->capacity;
                });
            }
            if (!state_->receiver_alive) return std::unexpected(std::move(item));
            state_->queue.push_back(std::move(item));
        }
        state_->ready.notify_one();
        return {};
    }

    // Never waits: gives the item back when the channel is full, the
    // receiver is gone or this sender was moved from.
    std::expected<void, T> try_send(T item) {
        if (!state_) return std::unexpected(std::move(item));
        {
            std::lock_guard lock(state_->mutex);
            if (!state_->receiver_alive ||
                (state_->capacity != 0 && state_->queue.size() >= state_->capacity)) {
                return std::unexpected(std::move(item));
            }
            state_->queue.push_back(std::move(item));
        }
        state_->ready.notify_one();
        return {};
    }

    // Takes back every item still waiting that `unwanted` picks, in queue
    // order; the others keep their places. A sender waiting for room gets
    // the room freed.
    template <class Pick>
    std::vector<T> withdraw_if(Pick&& unwanted) {
        std::vector<T> taken;
        if (!state_) return taken;
        {
            std::lock_guard lock(state_->mutex);
            auto& queue = state_->queue;
            auto kept = queue.begin();
            for (auto it = queue.begin(); it != queue.end(); ++it) {
                if (unwanted(std::as_const(*it))) {
                    taken.push_back(std::move(*it));
                } else {
                    if (kept != it) *kept = std::move(*it);
                    ++kept;
                }
            }
            queue.erase(kept, queue.end());
        }
        if (!taken.empty() && state_->capacity != 0) state_->space.notify_all();
        return taken;
    }

private:
    void release() {
        if (!state_) return;
        bool last = false;
        {
            std::lock_guard lock(state_->mutex);
            last = --state_->senders == 0;
        }
        if (last) state_->ready.notify_all();
        state_.reset();
    }

    std::shared_ptr<detail::ChannelState<T>> state_;
};

template <class T>
class Receiver {
public:
    explicit Receiver(std::shared_ptr<detail::ChannelState<T>> state) : state_(std::move(state)) {}
    Receiver(Receiver&&) noexcept = default;
    Receiver& operator=(Receiver&& other) noexcept {
        if (this != &other) {
            close();
            state_ = std::move(other.state_);
        }
        return *this;
    }
    Receiver(const Receiver&) = delete;
    Receiver& operator=(const Receiver&) = delete;
    ~Receiver() { close(); }

    // Never blocks.
    std::expected<T, RecvError> try_recv() {
        if (!state_) return std::unexpected(RecvError::Disconnected);
        std::unique_lock lock(state_->mutex);
        return take(lock);
    }

    // Waits at most `timeout` for an item; returns early as Disconnected
    // once the last sender is gone.
    template <class Rep, class Period>
    std::expected<T, RecvError> recv_for(std::chrono::duration<Rep, Period> timeout) {
        if (!state_) return std::unexpected(RecvError::Disconnected);
        std::unique_lock lock(state_->mutex);
        state_->ready.wait_for(lock, timeout, [&] { return !state_->queue.empty() || state_->senders == 0; });
        return take(lock);
    }

private:
    std::expected<T, RecvError> take(std::unique_lock<std::mutex>& lock) {
        if (state_->queue.empty()) {
            return std::unexpected(state_->senders == 0 ? RecvError::Disconnected : RecvError::Empty);
        }
        T item = std::move(state_->queue.front());
        state_->queue.pop_front();
        lock.unlock();
        if (state_->capacity != 0) state_->space.notify_one();
        return item;
    }

    void close() {
        if (!state_) return;
        // Queued items are destroyed outside the lock.
        std::deque<T> dropped;
        {
            std::lock_guard lock(state_->mutex);
            state_->receiver_alive = false;
            dropped.swap(state_->queue);
        }
        state_->space.notify_all();
        state_.reset();
    }

    std::shared_ptr<detail::ChannelState<T>> state_;
};

template <class T>
std::pair<Sender<T>, Receiver<T>> unbounded_channel() {
    auto state = std::make_shared<detail::ChannelState<T>>();
    return {Sender<T>(state), Receiver<T>(state)};
}

// A capacity of 0 is taken as 1.
template <class T>
std::pair<Sender<T>, Receiver<T>> bounded_channel(std::size_t capacity) {
    auto state = std::make_shared<detail::ChannelState<T>>();
    state->capacity = capacity == 0 ? 1 : capacity;
    return {Sender<T>(state), Receiver<T>(state)};
}

}  // namespace kavelon_base
