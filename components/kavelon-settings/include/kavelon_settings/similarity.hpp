#pragma once
// Grouping of similar frames, stored under "similarity": on or off, and the
// largest Hamming distance between the hashes of one series.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace kavelon_settings {

inline constexpr std::uint32_t SIMILARITY_DEFAULT_DISTANCE = 10;
inline constexpr std::uint32_t SIMILARITY_MAX_DISTANCE = 32;

// The value is the threshold, 0..32, or nothing when grouping is off. The
// stored text keeps the switch and the distance apart and writes 10 as the
// distance of a switched-off grouping.
struct SimilaritySetting {
    using Value = std::optional<std::uint32_t>;
    static constexpr std::string_view key = "similarity";
    static Value default_value() { return SIMILARITY_DEFAULT_DISTANCE; }
    static std::expected<Value, std::string> decode(std::string_view text);
    static std::string encode(const Value& threshold);
};

}  // namespace kavelon_settings
