/*
 * Holds crc32 to known check values and to detail::crc32_portable, which it must match bit for bit
 * on the same start value and data.
 */
#include "kavelon_delivery/crc32.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string_view>
#include <vector>

namespace kavelon_delivery {
namespace {

std::span<const std::uint8_t> bytes_of(std::string_view s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

TEST(Crc32, KnownValues) {
    EXPECT_EQ(crc32(0, bytes_of("")), 0u);
    EXPECT_EQ(crc32(0, bytes_of("123456789")), 0xCBF43926u);
    EXPECT_EQ(crc32(0, bytes_of("The quick brown fox jumps over the lazy dog")), 0x414FA339u);
    const std::vector<std::uint8_t> zeros(4096, 0);
    EXPECT_EQ(crc32(0, zeros), detail::crc32_portable(0, zeros));
}

// The start value is non-zero, so its handling is compared as well as the data. Each offset stops
// at byte 1100; offset 15 thus covers lengths 0 to 1085.
TEST(Crc32, FastFormAgreesAtEveryLengthAndAlignment) {
    std::mt19937 rng(7);
    std::vector<std::uint8_t> data(5000);
    for (auto& b : data) b = static_cast<std::uint8_t>(rng());
    for (std::size_t offset : {0u, 1u, 7u, 15u}) {
        for (std::size_t len = 0; len + offset <= 1100; ++len) {
            const std::span<const std::uint8_t> piece(data.data() + offset, len);
            ASSERT_EQ(crc32(0x12345678u, piece), detail::crc32_portable(0x12345678u, piece)) << offset << " " << len;
        }
    }
    // Continued piece by piece like one pass.
    const std::uint32_t whole = crc32(0, data);
    // The first result is the start value of the second call: 1234 bytes, then the remaining 3766.
    const std::uint32_t split = crc32(crc32(0, std::span(data).first(1234)), std::span(data).subspan(1234));
    EXPECT_EQ(whole, split);
}

}  // namespace
}  // namespace kavelon_delivery
