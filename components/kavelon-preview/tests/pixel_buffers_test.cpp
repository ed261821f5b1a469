/*
 * Checks that the process-wide pixel_buffers pool hands a large buffer on to a later take, ignores
 * small ones and stays within its bound. release_all comes first so the counts start at zero.
 */
#include "kavelon_preview/pixel_buffers.hpp"

#include <gtest/gtest.h>

namespace preview_test {
namespace {

using namespace kavelon_preview;

TEST(PixelBuffers, LargeBuffersComeBackForTheNextTier) {
    pixel_buffers::release_all();
    std::vector<std::uint8_t> large = pixel_buffers::take(pixel_buffers::KEPT_FROM_BYTES + 5);
    const std::uint8_t* where = large.data();
    pixel_buffers::give(std::move(large));
    pixel_buffers::give(std::vector<std::uint8_t>(pixel_buffers::KEPT_FROM_BYTES - 1));
    EXPECT_EQ(pixel_buffers::kept_bytes(), pixel_buffers::KEPT_FROM_BYTES + 5) << "small buffers are not kept";
    const auto again = pixel_buffers::take(pixel_buffers::KEPT_FROM_BYTES);
    // The same address shows that the kept allocation was reused, though 5 bytes fewer were asked
    // for.
    EXPECT_EQ(again.data(), where);
    EXPECT_EQ(again.size(), pixel_buffers::KEPT_FROM_BYTES);
    EXPECT_EQ(pixel_buffers::kept_bytes(), 0u);
    // Over the bound, the buffer kept longest goes first.
    const std::size_t third = pixel_buffers::KEPT_AT_MOST_BYTES / 3 + 1;
    for (int i = 0; i < 3; ++i) pixel_buffers::give(std::vector<std::uint8_t>(third));
    EXPECT_EQ(pixel_buffers::kept_bytes(), 2 * third);
    pixel_buffers::release_all();
    EXPECT_EQ(pixel_buffers::kept_bytes(), 0u);
}

}  // namespace
}  // namespace preview_test
