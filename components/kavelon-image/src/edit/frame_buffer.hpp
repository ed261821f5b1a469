#pragma once
// Pixel buffers for steps that write every byte of their result.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kavelon_image::frame_buffer {

// `bytes` zero bytes. A large buffer fresh from the system takes a page
// fault at the first write to each of its pages; on one thread that costs
// more than the step's own work on a preview-sized frame (about 10 ms for
// 2560 x 1707), so the row pool takes those faults side by side first.
std::vector<std::uint8_t> blank(std::size_t bytes);

}  // namespace kavelon_image::frame_buffer
