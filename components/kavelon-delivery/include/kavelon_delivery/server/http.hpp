#pragma once
// The server's own view of one request and one answer, so handlers stay
// plain functions that neither see the socket nor the HTTP library.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kavelon_delivery/reader.hpp"

namespace kavelon_delivery::server {

// Header names compare without regard to case; the first of repeated
// headers counts.
class Headers {
public:
    void add(std::string name, std::string value) { fields_.emplace_back(std::move(name), std::move(value)); }
    // Replaces every earlier value, keeping the position of the first.
    void set(std::string_view name, std::string value);
    [[nodiscard]] std::optional<std::string_view> get(std::string_view name) const;
    [[nodiscard]] const std::vector<std::pair<std::string, std::string>>& fields() const { return fields_; }

private:
    std::vector<std::pair<std::string, std::string>> fields_;
};

struct Request {
    std::string method;
    std::string path;   // as sent, before "?"
    std::string query;  // after "?", without it
    Headers headers;
    std::string body;
};

struct Response {
    unsigned status = 200;
    Headers headers;
    std::string body;
    // Streamed instead of `body`, with no length of its own.
    std::unique_ptr<ByteStream> stream;
    // The longest wait for the stream's next item.
    std::chrono::nanoseconds stream_idle = std::chrono::nanoseconds::max();
    // HEAD: the headers of the full answer, nothing after them.
    bool head_only = false;
    // Once the whole stream has been written to the client, on a network
    // thread; never for an answer cut short.
    std::function<void()> on_sent;
};

// Visible ASCII and tabs only.
bool is_visible_ascii(std::string_view value);

}  // namespace kavelon_delivery::server
