#pragma once
// CRC-32 of ZIP (reflected polynomial 0xEDB88320), continued piece by piece
// like zlib's: crc32(crc32(0, a), b) == crc32(0, a + b).

#include <cstdint>
#include <span>

namespace kavelon_delivery {

std::uint32_t crc32(std::uint32_t crc, std::span<const std::uint8_t> bytes);

namespace detail {
// The portable form, for checking the fast one.
std::uint32_t crc32_portable(std::uint32_t crc, std::span<const std::uint8_t> bytes);
}  // namespace detail

}  // namespace kavelon_delivery
