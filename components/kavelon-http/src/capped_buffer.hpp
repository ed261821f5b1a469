#pragma once
// Collects a body under a byte cap without copying it at twice its size: a
// small answer stays in a small buffer; a larger one moves once into a
// buffer whose address space covers the cap, so it never reallocates and
// only the pages written become memory. Nothing is sized from a length the
// peer declared.

#include <kavelon_http/byte_stream.hpp>

#include <cstdint>
#include <expected>
#include <span>

namespace kavelon_http::detail {

class CappedBuffer {
public:
    explicit CappedBuffer(std::uint64_t cap) : cap_(cap) {}

    // False, appending nothing, when the bytes held plus `chunk` pass the cap.
    [[nodiscard]] bool append(std::span<const std::uint8_t> chunk);
    [[nodiscard]] std::uint64_t size() const { return bytes_.size(); }
    // The whole body; the buffer is empty afterwards.
    Bytes take() { return std::move(bytes_); }

private:
    void make_room(std::size_t wanted);

    std::uint64_t cap_;
    Bytes bytes_;
};

// Drains `drain` (taking a ByteSink, giving an optional error) into a
// CappedBuffer; an error is the result unchanged, and passing the cap gives
// `over_cap`.
template <class Drain>
std::expected<Bytes, TransportError> collect_capped(Drain&& drain, std::uint64_t cap, TransportError over_cap) {
    CappedBuffer buffer(cap);
    bool over = false;
    auto error = drain([&](std::span<const std::uint8_t> chunk) { return !(over = !buffer.append(chunk)); });
    if (over) return std::unexpected(std::move(over_cap));
    if (error) return std::unexpected(std::move(*error));
    return buffer.take();
}

}  // namespace kavelon_http::detail
