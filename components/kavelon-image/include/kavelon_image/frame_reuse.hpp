#pragma once
// A pixel buffer that one thread keeps from one decode to the next: a frame
// that fits is decoded into it instead of into fresh pages, which the
// system would have to fault in and clear for every file. One thread only.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "kavelon_image/decode.hpp"

namespace kavelon_image {

class FrameReuse {
public:
    // A frame of this size and layout over the kept buffer when it is large
    // enough, else over a fresh one; its pixels are not cleared.
    [[nodiscard]] DecodedFrame lend(std::uint32_t width, std::uint32_t height, PixelLayout layout);
    // Keeps the frame's buffer for the next decode when it holds more than
    // the one kept; a frame from anywhere may be given. Only the frame's
    // own size is counted, whatever its buffer was lent with.
    void give_back(DecodedFrame&& frame);

private:
    std::unique_ptr<std::uint8_t[]> kept_;
    std::size_t capacity_ = 0;
};

}  // namespace kavelon_image
