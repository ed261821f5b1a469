/*
 * Keeps one pixel buffer between decodes, lending it out when it is large enough and allocating a
 * new one otherwise.
 */
#include "kavelon_image/frame_reuse.hpp"

namespace kavelon_image {

DecodedFrame FrameReuse::lend(std::uint32_t width, std::uint32_t height, PixelLayout layout) {
    DecodedFrame frame;
    frame.width = width;
    frame.height = height;
    frame.layout = layout;
    const std::size_t bytes = frame.size_bytes();
    if (kept_ && capacity_ >= bytes) {
        frame.data = std::move(kept_);
        // Ownership has left with the frame, so the next returned buffer of any non-zero size is
        // kept.
        capacity_ = 0;
    } else {
        frame.data = std::make_unique_for_overwrite<std::uint8_t[]>(bytes);
    }
    return frame;
}

void FrameReuse::give_back(DecodedFrame&& frame) {
    const std::size_t bytes = frame.size_bytes();
    if (!frame.data || bytes <= capacity_) return;
    kept_ = std::move(frame.data);
    capacity_ = bytes;
    frame = DecodedFrame{};
}

}  // namespace kavelon_image
