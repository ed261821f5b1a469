#pragma once
// One byte range of an HTTP Range header.

#include <cstdint>
#include <expected>
#include <string_view>

#include "kavelon_delivery/error.hpp"

namespace kavelon_delivery {

struct ByteRange {
    std::uint64_t start = 0;  // inclusive
    std::uint64_t end = 0;    // exclusive

    friend bool operator==(const ByteRange&, const ByteRange&) = default;
};

// Only a single "bytes=" range is served; several are MalformedRange.
std::expected<ByteRange, DeliveryError> parse_range_header(std::string_view header, std::uint64_t length);

}  // namespace kavelon_delivery
