#pragma once

#include <future>
#include <utility>

namespace kavelon_yadisk {

// The work is done on the calling thread; the future only carries it.
template <class T>
std::future<T> ready(T value) {
    std::promise<T> promise;
    promise.set_value(std::move(value));
    return promise.get_future();
}

}  // namespace kavelon_yadisk
