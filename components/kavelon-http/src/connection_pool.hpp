#pragma once
// Multi handles at rest, each keeping the connections its calls left open.
// A call takes one for itself (libcurl wants a handle on one thread at a
// time) and gives it back when it ends; the handle that last spoke to the
// same origin is taken first, so its live connection carries the next
// request. Each call brings a fresh easy handle, so nothing of one request
// (headers, credentials) reaches another; a connection is only ever reused
// for its own scheme, host and port.

#include <curl/curl.h>

#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace kavelon_http::detail {

// Handles kept at rest, and connections kept alive by each.
inline constexpr std::size_t IDLE_HANDLES = 8;
inline constexpr long CONNECTIONS_PER_HANDLE = 4;

class ConnectionPool {
public:
    ConnectionPool() = default;
    ConnectionPool(const ConnectionPool&) = delete;
    ConnectionPool& operator=(const ConnectionPool&) = delete;
    ~ConnectionPool() { clear(); }

    // A handle of its own for one call; nullptr when none can be made.
    CURLM* take(std::string_view origin);
    // The handle back, no transfer left on it; the oldest beyond
    // IDLE_HANDLES is closed.
    void give_back(CURLM* multi, std::string origin);
    // Closes every handle at rest and its connections.
    void clear();

private:
    struct Idle {
        CURLM* multi;
        std::string origin;
    };
    std::mutex mutex_;
    std::vector<Idle> idle_;  // oldest first
};

// "scheme://host:port" of an address, the port filled in; empty when curl
// cannot parse it.
[[nodiscard]] std::string origin_of(const std::string& url);

}  // namespace kavelon_http::detail
