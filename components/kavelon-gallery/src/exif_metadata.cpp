/*
 * Turns a photo's bytes into capture time, position and dimensions. read_from_local goes through
 * read_from_path, which hands from_bytes to a bounded reader, and a failed read ends as empty
 * metadata.
 */
#include "kavelon_gallery/exif_metadata.hpp"

#include "kavelon_image/exif_data.hpp"
#include "kavelon_image/metadata.hpp"

namespace kavelon_gallery {

ExifMetadata ExifMetadata::from_bytes(std::span<const std::uint8_t> bytes) {
    // Parse the EXIF block once for all three readings.
    const std::optional<kavelon_image::ExifData> exif = kavelon_image::exif::parse(bytes);
    ExifMetadata out;
    if (exif) {
        out.taken_at = kavelon_image::exif::capture_date(*exif);
        out.gps = kavelon_image::gps::gps_coordinates(*exif);
    }
    // Asked for even without EXIF, with a null pointer, so dimensions do not depend on an EXIF
    // block.
    out.dimensions = kavelon_image::exif::dimensions(bytes, exif ? &*exif : nullptr);
    return out;
}

std::expected<ExifMetadata, std::error_code> ExifMetadata::read_from_path(const std::filesystem::path& path) {
    return kavelon_image::metadata::read_metadata_with_fallback(
        path, [](std::span<const std::uint8_t> bytes) { return from_bytes(bytes); },
        [](const ExifMetadata& m) { return !m.taken_at && !m.gps; });
}

ExifMetadata ExifMetadata::read_from_local(const kavelon_local::LocalPhoto& photo) {
    return read_from_path(photo.path).value_or(ExifMetadata{});
}

}  // namespace kavelon_gallery
