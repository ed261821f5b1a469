#pragma once
// Collects a body under a byte cap without ever holding much more than the
// body: bytes go into page-mapped segments, and the final buffer is filled
// while each segment is unmapped, so no growing vector is copied at double
// its size. Nothing is reserved from a length the peer declared.

#include <kavelon_http/byte_stream.hpp>

#include <cstdint>
#include <span>
#include <vector>

namespace kavelon_http::detail {

class CappedBuffer {
public:
    explicit CappedBuffer(std::uint64_t cap) : cap_(cap) {}
    CappedBuffer(const CappedBuffer&) = delete;
    CappedBuffer& operator=(const CappedBuffer&) = delete;
    ~CappedBuffer();

    // False, appending nothing, when the bytes held plus `chunk` pass the cap.
    [[nodiscard]] bool append(std::span<const std::uint8_t> chunk);
    [[nodiscard]] std::uint64_t size() const { return held_; }
    // The whole body; the buffer is empty afterwards.
    Bytes take();

private:
    struct Segment {
        std::uint8_t* data = nullptr;
        std::size_t capacity = 0;
        std::size_t used = 0;
    };
    void release(Segment& segment);

    std::uint64_t cap_;
    std::uint64_t held_ = 0;
    std::uint64_t reserved_ = 0;
    std::vector<Segment> segments_;
};

}  // namespace kavelon_http::detail
