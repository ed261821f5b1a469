#pragma once
// The EXIF fields of a photo's primary image that this program reads, cut
// out of its container and parsed once. Maker notes and thumbnail
// directories are never read.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace kavelon_image {

enum class ExifDirectory : std::uint8_t { Primary, Exif, Gps };

enum class ExifKind : std::uint8_t { Ascii, Short, Long, Rational, Other };

struct ExifField {
    ExifDirectory directory;
    std::uint16_t tag;
    ExifKind kind;
    // Short and Long values, widened (at most the first 16).
    std::vector<std::uint32_t> integers;
    // Rational values as (numerator, denominator) (at most the first 16).
    std::vector<std::pair<std::uint32_t, std::uint32_t>> rationals;
    // Ascii values: the NUL-separated strings of the first 4 KiB, raw bytes.
    std::vector<std::string> strings;
    // The reader's text for kinds that have no typed form above.
    std::string other_text;

    // Display text: an Ascii value's text up to its first NUL in double
    // quotes (bytes that are not UTF-8 become U+FFFD); numbers in decimal;
    // rationals as "n/d".
    std::string display_text() const;
};

class ExifData {
public:
    ExifData() = default;
    explicit ExifData(std::vector<ExifField> fields) : fields_(std::move(fields)) {}

    const ExifField* find(ExifDirectory directory, std::uint16_t tag) const;
    // First element of a Short or Long field.
    std::optional<std::uint32_t> integer(ExifDirectory directory, std::uint16_t tag) const;
    const std::vector<ExifField>& fields() const { return fields_; }

private:
    std::vector<ExifField> fields_;
};

namespace exif {

// The TIFF-structured EXIF block inside the bytes of a TIFF, JPEG, PNG,
// WebP or ISO-BMFF (HEIF/AVIF) file. A block that does not lie wholly
// inside `bytes` is not found.
std::optional<std::span<const std::uint8_t>> locate_block(std::span<const std::uint8_t> bytes);

// The primary image's fields, or nothing when no block can be parsed.
std::optional<ExifData> parse(std::span<const std::uint8_t> bytes);

// Parses a TIFF-structured block as `locate_block` gives it: the primary
// image directory and its Exif and GPS sub-directories, every value checked
// to lie inside the block.
std::optional<ExifData> parse_block(std::span<const std::uint8_t> block);

}  // namespace exif

}  // namespace kavelon_image
