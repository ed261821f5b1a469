#pragma once

#include <kavelon_http/response.hpp>

#include <future>
#include <string_view>

namespace kavelon_yadisk {

inline std::string_view body_view(const kavelon_http::HttpResponse& response) {
    return {reinterpret_cast<const char*>(response.body.data()), response.body.size()};
}

inline bool is_success(std::uint16_t status) { return status >= 200 && status <= 299; }

// The work is done on the calling thread; the future only carries it.
template <class T>
std::future<T> ready(T value) {
    std::promise<T> promise;
    promise.set_value(std::move(value));
    return promise.get_future();
}

}  // namespace kavelon_yadisk
