#pragma once
// Both ends of an unbounded channel kept together: the UI thread receives
// and hands a copy of the sender to each listing thread it starts.

#include <utility>

#include "kavelon_base/channel.hpp"

namespace kavelon_app {

template <class T>
struct ListingChannel {
    ListingChannel() : ListingChannel(kavelon_base::unbounded_channel<T>()) {}

    kavelon_base::Sender<T> sender;
    kavelon_base::Receiver<T> receiver;

private:
    explicit ListingChannel(std::pair<kavelon_base::Sender<T>, kavelon_base::Receiver<T>> ends)
        : sender(std::move(ends.first)), receiver(std::move(ends.second)) {}
};

}  // namespace kavelon_app
