#pragma once
// What the gallery, viewer and comparison need to know about a photo without
// decoding it: capture time, oriented size, GPS position and the capture
// data summary. Local files are read through a bounded prefix.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "kavelon_domain/gps.hpp"
#include "kavelon_domain/taken_at.hpp"
#include "kavelon_image/decode.hpp"
#include "kavelon_image/exif_data.hpp"

namespace kavelon_image {

// Oriented pixel size: for EXIF orientations 5 to 8 the stored width and
// height are exchanged.
using Dimensions = std::pair<std::uint32_t, std::uint32_t>;

struct ExifSummary {
    std::optional<std::uint64_t> file_size;  // only from a path
    std::optional<std::string> make;
    std::optional<std::string> model;
    std::optional<std::string> lens;
    std::optional<float> f_number;
    std::optional<float> exposure_time;  // seconds
    std::optional<std::uint32_t> iso;
    std::optional<float> focal_length;   // millimetres
    std::optional<std::uint32_t> width;  // as stored, not oriented
    std::optional<std::uint32_t> height;
    std::optional<std::uint16_t> orientation;  // EXIF code as stored
    std::optional<float> x_resolution;
    std::optional<std::uint16_t> resolution_unit;  // 2 inches, 3 centimetres
    std::optional<kavelon_domain::TakenAt> taken_at;

    bool is_empty() const {
        return !file_size && !make && !model && !lens && !f_number && !exposure_time && !iso &&
               !focal_length && !width && !height && !orientation && !x_resolution &&
               !resolution_unit && !taken_at;
    }
    friend bool operator==(const ExifSummary&, const ExifSummary&) = default;
};

namespace metadata {

inline constexpr std::size_t kPrefixBytes = 262'144;       // first read of a file
inline constexpr std::size_t kFallbackBytes = 67'108'864;  // whole-file read cap

// The leading bytes of a file, at most `limit`.
std::expected<std::vector<std::uint8_t>, std::error_code> read_file_head(
    const std::filesystem::path& path, std::size_t limit);

// The same into `buffer`, which is grown when too small but never cleared
// or shrunk, so a reused buffer costs no fill; returns the count read.
std::expected<std::size_t, std::error_code> read_file_head_into(const std::filesystem::path& path,
                                                                std::size_t limit,
                                                                std::vector<std::uint8_t>& buffer);

// The leading bytes a file's metadata readers need, into `buffer` as above.
// For a JPEG whose markers lead to its scan, only the segments up to the
// first EXIF segment and the frame header (`complete`: nothing further in
// the file changes what is read from them); for anything else the first
// kPrefixBytes.
struct MetadataHead {
    std::size_t length = 0;
    bool complete = false;
};
std::expected<MetadataHead, std::error_code> read_metadata_head_into(const std::filesystem::path& path,
                                                                    std::vector<std::uint8_t>& buffer);

// This thread's buffer for prefix reads, reused from call to call.
std::vector<std::uint8_t>& thread_prefix_buffer();

// The leading bytes of a file, at most kPrefixBytes.
inline std::expected<std::vector<std::uint8_t>, std::error_code> read_metadata_prefix(
    const std::filesystem::path& path) {
    return read_file_head(path, kPrefixBytes);
}

// Parses the head; only when that yields nothing, the head is not complete
// and the file is longer than the prefix is it read again, whole up to kFallbackBytes, for formats
// that keep their metadata after the pixels. `parse` maps bytes to the
// metadata, `holds_nothing` tells an empty result.
template <class Parse, class HoldsNothing>
auto read_metadata_with_fallback(const std::filesystem::path& path, Parse&& parse,
                                 HoldsNothing&& holds_nothing)
    -> std::expected<decltype(parse(std::span<const std::uint8_t>{})), std::error_code> {
    std::vector<std::uint8_t>& buffer = thread_prefix_buffer();
    const auto got = read_metadata_head_into(path, buffer);
    if (!got) return std::unexpected(got.error());
    auto parsed = parse(std::span<const std::uint8_t>(buffer.data(), got->length));
    if (got->complete || !holds_nothing(parsed) || got->length < kPrefixBytes) return parsed;
    auto whole = read_file_head(path, kFallbackBytes);
    if (!whole) return std::unexpected(whole.error());
    return parse(std::span<const std::uint8_t>(*whole));
}

}  // namespace metadata

namespace datetime {

// Day number from 1970-01-01 of a proleptic Gregorian date, any signed year.
std::int64_t days_from_civil(std::int64_t year, std::uint32_t month, std::uint32_t day);

// Seconds since the epoch of "YYYY:MM:DD HH:MM:SS" (the wall-clock time read
// as UTC); nothing for any other text. A trailing run of NULs is ignored.
std::optional<std::int64_t> parse_exif_datetime(std::string_view text);

}  // namespace datetime

namespace gps {

// One axis from a degrees/minutes/seconds Rational value and its reference
// letter; `negative_letter` ('S' or 'W') makes the value negative.
std::optional<double> read_coordinate(const ExifData& exif, std::uint16_t value_tag,
                                      std::uint16_t reference_tag, char negative_letter);

std::optional<kavelon_domain::GpsCoordinates> gps_coordinates(const ExifData& exif);
std::optional<kavelon_domain::GpsCoordinates> gps_coordinates(std::span<const std::uint8_t> bytes);

}  // namespace gps

namespace exif {

// DateTimeOriginal, else DateTime; a malformed first never hides the second.
std::optional<kavelon_domain::TakenAt> capture_date(const ExifData& exif);
std::optional<kavelon_domain::TakenAt> capture_date(std::span<const std::uint8_t> bytes);

// Oriented size from EXIF, else from the image header.
std::optional<Dimensions> dimensions(std::span<const std::uint8_t> bytes);
// The same for an already parsed block (absent when the bytes had none).
std::optional<Dimensions> dimensions(std::span<const std::uint8_t> bytes, const ExifData* exif);

// Oriented size of a file from its header and the orientation its EXIF
// block records; never decodes pixels.
std::optional<Dimensions> dimensions_from_path(const std::filesystem::path& path);

ExifSummary summary(const ExifData& exif);
ExifSummary summary(std::span<const std::uint8_t> bytes);

// Summary through the bounded read, with `file_size` from the file status.
std::expected<ExifSummary, std::error_code> summary_from_path(const std::filesystem::path& path);

// One display text for the camera: the model alone when it already begins
// with the maker's name, otherwise "make model"; at most 64 characters.
std::optional<std::string> camera_identity(const ExifSummary& summary);

// Control characters dropped, white space runs made one space, trimmed.
std::optional<std::string> sanitize_text(std::string_view text);

}  // namespace exif

}  // namespace kavelon_image
