#pragma once
// Channels from background threads to the UI thread. The UI only ever polls
// (try_recv); a bounded channel makes its senders wait while it is full.

#include <cstddef>
#include <utility>

#include "kavelon_base/channel.hpp"

namespace kavelon_ui {

// The way a background thread hands one result to the UI thread. True when
// the message was queued; false when the receiver is gone (it is dropped).
template <class T>
class ResultSender {
public:
    virtual ~ResultSender() = default;
    virtual bool send(T message) = 0;
};

using kavelon_base::RecvError;

template <class T>
using Receiver = kavelon_base::Receiver<T>;

template <class T>
class Sender final : public ResultSender<T> {
public:
    explicit Sender(kavelon_base::Sender<T> inner) : inner_(std::move(inner)) {}

    bool send(T message) override { return inner_.send(std::move(message)).has_value(); }

private:
    kavelon_base::Sender<T> inner_;
};

template <class T>
std::pair<Sender<T>, Receiver<T>> unbounded_channel() {
    auto [tx, rx] = kavelon_base::unbounded_channel<T>();
    return {Sender<T>(std::move(tx)), std::move(rx)};
}

// A capacity of 0 is taken as 1.
template <class T>
std::pair<Sender<T>, Receiver<T>> bounded_channel(std::size_t capacity) {
    auto [tx, rx] = kavelon_base::bounded_channel<T>(capacity);
    return {Sender<T>(std::move(tx)), std::move(rx)};
}

}  // namespace kavelon_ui
