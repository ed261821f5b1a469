#pragma once
// A member's time in the two forms an archive carries.

#include <cstdint>
#include <optional>

namespace kavelon_delivery {

struct ZipTime {
    // Local time, two-second steps, held to the DOS years 1980 to 2107.
    std::uint16_t dos_date = 0x0021;
    std::uint16_t dos_time = 0x0000;
    // UTC seconds for the UT extra field, held to its 31 bits.
    std::uint32_t unix_time = 0;
};

// Unknown: 1980-01-01 00:00:00.
ZipTime zip_time(std::optional<std::int64_t> unix_seconds);

}  // namespace kavelon_delivery
