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

// Pulls `next` (yielding std::optional<StreamItem>) to its end into a
// CappedBuffer; an error item is the result unchanged, and passing the cap
// gives `over_cap`.
template <class Pull>
std::expected<Bytes, TransportError> collect_capped(Pull&& next, std::uint64_t cap, TransportError over_cap) {
    CappedBuffer buffer(cap);
    while (auto item = next()) {
        if (!*item) return std::unexpected(std::move(item->error()));
        if (!buffer.append(**item)) return std::unexpected(std::move(over_cap));
    }
    return buffer.take();
}

}  // namespace kavelon_http::detail
