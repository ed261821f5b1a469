/*
 * Derives the values the program uses from parsed EXIF fields: capture date, position, pixel size,
 * a summary and a camera name. Small helpers check a field's kind and emptiness first, so a
 * missing or mistyped field becomes nullopt. The overloads that take bytes parse them and pass the
 * result to the ones that take ExifData. camera_identity works on a finished summary.
 */
#include <cmath>

#include "kavelon_base/ascii.hpp"
#include "kavelon_base/unicode.hpp"
#include "kavelon_base/utf8.hpp"
#include "kavelon_image/metadata.hpp"
#include "metadata/exif_tags.hpp"

namespace kavelon_image {

namespace {

using kavelon_domain::DateSource;
using kavelon_domain::TakenAt;
using kavelon_domain::Timestamp;

namespace tag = exif_tags;

std::optional<std::int64_t> ascii_datetime(const ExifData& exif, ExifDirectory directory, std::uint16_t id) {
    const ExifField* field = exif.find(directory, id);
    if (!field || field->kind != ExifKind::Ascii || field->strings.empty()) return std::nullopt;
    const std::string& text = field->strings.front();
    // Text that is not valid UTF-8 is refused before parsing, so capture_date can fall back to its
    // other tag.
    if (!kavelon_base::is_valid_utf8(text)) return std::nullopt;
    return datetime::parse_exif_datetime(text);
}

std::optional<float> rational_field(const ExifData& exif, ExifDirectory directory, std::uint16_t id) {
    const ExifField* field = exif.find(directory, id);
    if (!field || field->kind != ExifKind::Rational || field->rationals.empty()) return std::nullopt;
    const auto [num, den] = field->rationals.front();
    // A zero denominator reads as 0 and not as missing, which also avoids dividing by zero.
    if (den == 0) return 0.0f;
    return static_cast<float>(num) / static_cast<float>(den);
}

std::optional<std::string> text_field(const ExifData& exif, ExifDirectory directory, std::uint16_t id) {
    const ExifField* field = exif.find(directory, id);
    if (!field) return std::nullopt;
    // display_text also renders numeric kinds, so a field of the wrong kind still gives text here.
    // Its added quotes are stripped below, along with any the value itself has at its ends.
    std::string text = field->display_text();
    std::string_view view = text;
    while (!view.empty() && view.front() == '"') view.remove_prefix(1);
    while (!view.empty() && view.back() == '"') view.remove_suffix(1);
    // White space is trimmed after the quotes because it sits inside them; a value of blanks alone
    // becomes nullopt.
    view = kavelon_base::trim_white_space(view);
    if (view.empty()) return std::nullopt;
    return std::string(view);
}

std::optional<std::uint16_t> low16(std::optional<std::uint32_t> value) {
    if (!value) return std::nullopt;
    // Higher bits are dropped, not refused: 65537 becomes 1.
    return static_cast<std::uint16_t>(*value & 0xFFFF);
}

}  // namespace

namespace gps {

// Combines degrees, minutes and seconds into signed decimal degrees; 40/1, 26/1 and 46/1 give
// about 40.4461. A missing or unknown reference letter leaves the value positive.
std::optional<double> read_coordinate(const ExifData& exif, std::uint16_t value_tag, std::uint16_t reference_tag,
                                      char negative_letter) {
    const ExifField* field = exif.find(ExifDirectory::Gps, value_tag);
    if (!field || field->kind != ExifKind::Rational || field->rationals.size() < 3) return std::nullopt;
    const auto part = [&](std::size_t i) {
        return static_cast<double>(field->rationals[i].first) / static_cast<double>(field->rationals[i].second);
    };
    const double value = part(0) + part(1) / 60.0 + part(2) / 3600.0;
    // Zero denominators are not tested one by one: the floating-point division gives infinity or
    // NaN, and both are caught here.
    if (!std::isfinite(value)) return std::nullopt;

    const ExifField* reference = exif.find(ExifDirectory::Gps, reference_tag);
    if (reference && reference->kind == ExifKind::Ascii && !reference->strings.empty() &&
        !reference->strings.front().empty()) {
        using kavelon_base::ascii_lower;
        if (ascii_lower(reference->strings.front().front()) == ascii_lower(negative_letter)) return -value;
    }
    return value;
}

std::optional<kavelon_domain::GpsCoordinates> gps_coordinates(const ExifData& exif) {
    const auto latitude = read_coordinate(exif, tag::GpsLatitude, tag::GpsLatitudeRef, 'S');
    if (!latitude) return std::nullopt;
    const auto longitude = read_coordinate(exif, tag::GpsLongitude, tag::GpsLongitudeRef, 'W');
    if (!longitude) return std::nullopt;
    // A position needs both halves in range; one bad coordinate discards the pair.
    if (std::fabs(*latitude) > 90.0 || std::fabs(*longitude) > 180.0) return std::nullopt;
    return kavelon_domain::GpsCoordinates{*latitude, *longitude};
}

std::optional<kavelon_domain::GpsCoordinates> gps_coordinates(std::span<const std::uint8_t> bytes) {
    const auto exif = exif::parse(bytes);
    if (!exif) return std::nullopt;
    return gps_coordinates(*exif);
}

}  // namespace gps

namespace exif {

std::optional<TakenAt> capture_date(const ExifData& exif) {
    // The fallback to DateTime also applies when this tag is present but its text cannot be
    // parsed.
    if (const auto t = ascii_datetime(exif, ExifDirectory::Exif, tag::DateTimeOriginal)) {
        return TakenAt{Timestamp(*t), DateSource::DateTimeOriginal};
    }
    if (const auto t = ascii_datetime(exif, ExifDirectory::Primary, tag::DateTime)) {
        return TakenAt{Timestamp(*t), DateSource::DateTime};
    }
    return std::nullopt;
}

std::optional<TakenAt> capture_date(std::span<const std::uint8_t> bytes) {
    const auto exif = parse(bytes);
    if (!exif) return std::nullopt;
    return capture_date(*exif);
}

std::optional<Dimensions> dimensions(std::span<const std::uint8_t> bytes, const ExifData* exif) {
    std::optional<std::uint32_t> width, height;
    if (exif) {
        width = exif->integer(ExifDirectory::Exif, tag::PixelXDimension);
        if (!width) width = exif->integer(ExifDirectory::Primary, tag::ImageWidth);
        height = exif->integer(ExifDirectory::Exif, tag::PixelYDimension);
        if (!height) height = exif->integer(ExifDirectory::Primary, tag::ImageLength);
    }
    // If either side is missing, both are taken from the image header, so a width and a height
    // from different sources are never mixed.
    if (!width || !height) {
        const auto header = header_size(bytes);
        if (!header) return std::nullopt;
        // This return also guarantees that exif is not null below: without it, width and height
        // are unset and the code always gets here or leaves earlier.
        if (!exif) return Dimensions{header->width, header->height};
        width = header->width;
        height = header->height;
    }
    const auto code = exif->integer(ExifDirectory::Primary, tag::Orientation);
    // Orientations 5 to 8 turn the picture by a quarter, so the sides swap: 4000 by 3000 with code
    // 6 is shown as 3000 by 4000.
    if (code && *code >= 5 && *code <= 8) return Dimensions{*height, *width};
    return Dimensions{*width, *height};
}

std::optional<Dimensions> dimensions(std::span<const std::uint8_t> bytes) {
    const auto exif = parse(bytes);
    return dimensions(bytes, exif ? &*exif : nullptr);
}

ExifSummary summary(const ExifData& exif) {
    ExifSummary s;
    s.make = text_field(exif, ExifDirectory::Primary, tag::Make);
    s.model = text_field(exif, ExifDirectory::Primary, tag::Model);
    s.lens = text_field(exif, ExifDirectory::Exif, tag::LensModel);
    s.f_number = rational_field(exif, ExifDirectory::Exif, tag::FNumber);
    s.exposure_time = rational_field(exif, ExifDirectory::Exif, tag::ExposureTime);
    s.iso = exif.integer(ExifDirectory::Exif, tag::PhotographicSensitivity);
    if (!s.iso) s.iso = exif.integer(ExifDirectory::Exif, tag::IsoSpeed);
    s.focal_length = rational_field(exif, ExifDirectory::Exif, tag::FocalLength);
    // Width and height are kept as stored, without the swap for orientation that dimensions makes
    // and without its fallback to the image header.
    s.width = exif.integer(ExifDirectory::Exif, tag::PixelXDimension);
    if (!s.width) s.width = exif.integer(ExifDirectory::Primary, tag::ImageWidth);
    s.height = exif.integer(ExifDirectory::Exif, tag::PixelYDimension);
    if (!s.height) s.height = exif.integer(ExifDirectory::Primary, tag::ImageLength);
    s.orientation = low16(exif.integer(ExifDirectory::Primary, tag::Orientation));
    s.x_resolution = rational_field(exif, ExifDirectory::Primary, tag::XResolution);
    s.resolution_unit = low16(exif.integer(ExifDirectory::Primary, tag::ResolutionUnit));
    s.taken_at = capture_date(exif);
    return s;
}

ExifSummary summary(std::span<const std::uint8_t> bytes) {
    const auto exif = parse(bytes);
    // Without readable EXIF the summary is empty, so callers cannot tell that case from a block
    // with none of these tags.
    if (!exif) return {};
    return summary(*exif);
}

// Drops control characters and folds each run of white space into one space, so "ab   cd" becomes
// "ab cd". Text with nothing left gives nullopt.
std::optional<std::string> sanitize_text(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    bool last_was_space = false;
    for (std::size_t pos = 0; pos < text.size();) {
        const auto step = kavelon_base::decode_utf8(text, pos);
        pos += step.length;
        const char32_t ch = step.ch;
        // This test comes first, so a character that counts as both control and white space
        // vanishes without leaving a space.
        if (kavelon_base::is_control_char(ch)) continue;
        if (kavelon_base::is_white_space(ch)) {
            if (!out.empty() && !last_was_space) {
                out += ' ';
                last_was_space = true;
            }
            continue;
        }
        kavelon_base::append_utf8(out, ch);
        last_was_space = false;
    }
    // Leading space is never written, but a run at the end leaves one space to remove.
    const auto trimmed = kavelon_base::trim_white_space(out);
    if (trimmed.empty()) return std::nullopt;
    return std::string(trimmed);
}

// Joins make and model into one cleaned name, or uses whichever of them exists.
std::optional<std::string> camera_identity(const ExifSummary& summary) {
    const auto make = summary.make ? sanitize_text(*summary.make) : std::nullopt;
    const auto model = summary.model ? sanitize_text(*summary.model) : std::nullopt;
    std::string result;
    if (!make && !model) return std::nullopt;
    if (!make || !model) {
        result = make ? *make : *model;
    } else {
        const std::string lower_make = kavelon_base::ascii_lower(*make);
        const std::string lower_model = kavelon_base::ascii_lower(*model);
        const auto words = kavelon_base::split_white_space(lower_make);
        // The first word alone is enough: make "Foo Corp" with model "FOO X1" gives "FOO X1",
        // while make "Foo" with model "X1" gives "Foo X1".
        const bool repeats_make = lower_model.starts_with(lower_make) ||
                                  (!words.empty() && lower_model.starts_with(words.front()));
        result = repeats_make ? *model : *make + " " + *model;
    }
    const auto trimmed = kavelon_base::trim_white_space(result);
    if (trimmed.empty()) return std::nullopt;
    // Keep the first 64 characters, not bytes.
    std::size_t end = 0;
    // Advancing by whole decoded characters keeps the cut from falling inside a multi-byte
    // sequence.
    for (std::size_t count = 0; end < trimmed.size() && count < 64; ++count) {
        end += kavelon_base::decode_utf8(trimmed, end).length;
    }
    return std::string(trimmed.substr(0, end));
}

}  // namespace exif

}  // namespace kavelon_image
