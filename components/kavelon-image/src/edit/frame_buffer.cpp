#include "edit/frame_buffer.hpp"

#include <unistd.h>

#include "edit/row_pool.hpp"

namespace kavelon_image::frame_buffer {

namespace {

// Smaller buffers mostly come from memory the allocator already holds.
constexpr std::size_t kTouchFrom = std::size_t{1} << 20;

}  // namespace

std::vector<std::uint8_t> blank(std::size_t bytes) {
    std::vector<std::uint8_t> pixels;
    if (bytes >= kTouchFrom) {
        // The storage of a byte vector may be written before the vector
        // holds it: resize() then sets every byte, now without a fault.
        pixels.reserve(bytes);
        static const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
        std::uint8_t* data = pixels.data();
        rows::parallel_for((bytes + page - 1) / page, page, [&](std::size_t begin, std::size_t end) {
            for (std::size_t p = begin; p < end; ++p) data[p * page] = 0;
        });
    }
    pixels.resize(bytes);
    return pixels;
}

}  // namespace kavelon_image::frame_buffer
