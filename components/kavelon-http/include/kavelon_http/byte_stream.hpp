#pragma once
// A pulled sequence of body chunks: a response body from send_stream or an
// upload body for send_body_stream. next() blocks until a chunk, an error or
// the end; dropping the stream ends the request behind it. One puller at a
// time; the stream may move between threads.

#include <kavelon_http/transport_error.hpp>

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kavelon_http {

using Bytes = std::vector<std::uint8_t>;
using StreamItem = std::expected<Bytes, TransportError>;

class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Nothing once the sequence is exhausted.
    virtual std::optional<StreamItem> next() = 0;
};

class ByteStream {
public:
    ByteStream() = default;  // already ended
    explicit ByteStream(std::unique_ptr<ByteSource> source) : source_(std::move(source)) {}

    static ByteStream from_chunks(std::vector<Bytes> chunks);
    // pull is called until it yields nothing; never again after that.
    static ByteStream from_function(std::function<std::optional<StreamItem>()> pull);

    ByteStream(ByteStream&&) noexcept = default;
    ByteStream& operator=(ByteStream&&) noexcept = default;
    ByteStream(const ByteStream&) = delete;
    ByteStream& operator=(const ByteStream&) = delete;

    // Blocking. After the end (or an error item) it keeps yielding nothing.
    std::optional<StreamItem> next();

private:
    std::unique_ptr<ByteSource> source_;
};

}  // namespace kavelon_http
