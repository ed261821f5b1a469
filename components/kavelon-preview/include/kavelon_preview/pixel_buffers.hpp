#pragma once
// Large pixel buffers kept for the next frame's tiers. A buffer fresh from
// the system takes a page fault at the first write to each of its pages
// (tens of milliseconds for a full tier); one given back here is written
// again at once. Process-wide; callable from any thread.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kavelon_preview::pixel_buffers {

// Buffers below this size come back from the allocator's own free memory.
inline constexpr std::size_t KEPT_FROM_BYTES = std::size_t{8} << 20;
// At most this much is kept; the buffer kept longest goes first.
inline constexpr std::size_t KEPT_AT_MOST_BYTES = std::size_t{256} << 20;

// A buffer of `bytes` bytes whose contents are unspecified: a kept one when
// one is large enough, else a new one.
std::vector<std::uint8_t> take(std::size_t bytes);
// Keeps a buffer no longer needed, or frees it when it is small.
void give(std::vector<std::uint8_t> buffer);
// Frees every buffer kept.
void release_all();
// Bytes kept now.
std::size_t kept_bytes();

}  // namespace kavelon_preview::pixel_buffers
