#pragma once
// A photo's capture time together with where that time came from.

#include <cstdint>

#include "kavelon_domain/timestamp.hpp"

namespace kavelon_domain {

// The order of the values is fixed; code elsewhere refers to the first kind.
enum class DateSource : std::uint8_t {
    DateTimeOriginal,  // EXIF DateTimeOriginal (0x9003)
    DateTime,          // EXIF DateTime (0x0132)
    DiskCreated,       // creation time of a remote listing entry
    DiskModified,      // modification time of a remote listing entry
    FileCreated,       // birth time of a local file
    FileModified,      // modification time of a local file
};

// The source is informational: sorting and day groups read only the time.
struct TakenAt {
    Timestamp timestamp;
    DateSource source = DateSource::FileModified;

    friend constexpr bool operator==(const TakenAt&, const TakenAt&) = default;
};

}  // namespace kavelon_domain
