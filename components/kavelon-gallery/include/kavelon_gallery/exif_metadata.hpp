#pragma once
// What the gallery reads of each photo once, while it is built.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <system_error>

#include "kavelon_domain/gps.hpp"
#include "kavelon_domain/sort.hpp"
#include "kavelon_domain/taken_at.hpp"
#include "kavelon_local/scan.hpp"

namespace kavelon_gallery {

struct ExifMetadata {
    std::optional<kavelon_domain::TakenAt> taken_at;  // DateTimeOriginal or DateTime
    std::optional<kavelon_domain::GpsCoordinates> gps;
    std::optional<kavelon_domain::Dimensions> dimensions;  // oriented

    // Leading bytes of a file or a whole file in memory.
    static ExifMetadata from_bytes(std::span<const std::uint8_t> bytes);
    // The bounded read: a prefix, then the whole file only when the prefix
    // gave neither a capture time nor a position.
    static std::expected<ExifMetadata, std::error_code> read_from_path(const std::filesystem::path& path);

    // The photo's metadata; empty when the file cannot be read.
    static ExifMetadata read_from_local(const kavelon_local::LocalPhoto& photo);

    bool operator==(const ExifMetadata&) const = default;
};

}  // namespace kavelon_gallery
