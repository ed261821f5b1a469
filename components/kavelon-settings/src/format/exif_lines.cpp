/*
 * Builds the text lines that describe a photo from its EXIF summary. exif_lines walks the fields
 * in a fixed display order and adds a line just for data that is present, so the number of lines
 * varies and callers cannot rely on positions. The exposure and print size lines come from
 * helpers, and the date and size lines reuse the shared label formatters.
 */
#include <utility>

#include <fmt/format.h>

#include "format/numbers.hpp"
#include "kavelon_i18n/keys.hpp"
#include "kavelon_settings/labels.hpp"

namespace kavelon_settings::labels {

namespace {

namespace k = i18n::keys;
using i18n::Arg;
using kavelon_image::ExifSummary;

constexpr std::string_view SEPARATOR = "  \u00B7  ";
constexpr double CM_PER_INCH = 2.54;
constexpr std::uint16_t UNIT_CENTIMETRE = 3;

// Times between 0 and 1 are shown as a fraction: 0.004 becomes 1 / 0.004, so 250 is the
// denominator. Zero and negative values take the seconds form, which also avoids a division by
// zero.
std::string exposure_time(float t) {
    if (t > 0.0f && t < 1.0f) return i18n::tr_format(k::n1_arg0_s, {{"arg0", Arg::decimal(1.0 / t, 0)}});
    return i18n::tr_format(k::seconds_s, {{"seconds", Arg::decimal(t, 1)}});
}

std::optional<std::string> exposure_line(const ExifSummary& s) {
    std::vector<std::string> parts;
    if (s.exposure_time) parts.push_back(exposure_time(*s.exposure_time));
    if (s.f_number) parts.push_back(fmt::format("f/{:.1f}", *s.f_number));
    if (s.iso) parts.push_back(fmt::format("ISO {}", *s.iso));
    if (s.focal_length) parts.push_back(i18n::tr_format(k::focal_mm, {{"focal", Arg::decimal(*s.focal_length, 0)}}));
    // No value rather than an empty string, so that exif_lines adds no blank line.
    if (parts.empty()) return std::nullopt;
    return fmt::format("{}", fmt::join(parts, SEPARATOR));
}

// A stated resolution of at least 300 dpi is taken as the print size;
// anything else is only an estimate at 300 dpi.
std::string print_line(const ExifSummary& s, std::uint32_t w, std::uint32_t h) {
    if (s.x_resolution && *s.x_resolution > 0.0f) {
        // Per-centimetre values are scaled to dpi: 118 becomes 299.72, which rounds to 300 and so
        // still counts as a stated print resolution.
        const double dpi = *s.x_resolution * (s.resolution_unit == UNIT_CENTIMETRE ? CM_PER_INCH : 1.0);
        if (detail::nearest_int(dpi) >= 300) return print_size_label(w, h, false, static_cast<float>(dpi));
    }
    return print_size_label(w, h, true, 300.0f);
}

}  // namespace

std::string date_source(kavelon_domain::DateSource source) {
    using D = kavelon_domain::DateSource;
    switch (source) {
        case D::DateTimeOriginal:
        case D::DateTime:
            return "EXIF";
        case D::DiskCreated:
        case D::DiskModified:
            return "Disk";
        default:
            return std::string(i18n::tr(k::file_648));
    }
}

std::vector<std::string> exif_lines(const ExifSummary& s) {
    std::vector<std::string> lines;
    if (s.make && s.model) lines.push_back(*s.make + " " + *s.model);
    else if (s.make || s.model) lines.push_back(s.make ? *s.make : *s.model);
    if (s.lens) lines.push_back(*s.lens);
    if (auto exposure = exposure_line(s)) lines.push_back(std::move(*exposure));
    if (s.width && s.height) {
        std::uint32_t w = *s.width, h = *s.height;
        // Orientations 5 to 8 turn the picture by a quarter, so the sides are swapped to match
        // what is seen: 6000x4000 with orientation 6 is listed as 4000x6000. This must come before
        // both lines below, which use the swapped sides.
        if (s.orientation && *s.orientation >= 5 && *s.orientation <= 8) std::swap(w, h);
        lines.push_back(fmt::format("{}\u00D7{}{}{}", w, h, SEPARATOR, detail::megapixels(w, h)));
        lines.push_back(print_line(s, w, h));
    }
    if (s.taken_at) {
        lines.push_back(fmt::format("{} ({})", format_timestamp(s.taken_at->timestamp.seconds),
                                    date_source(s.taken_at->source)));
    }
    if (s.file_size) {
        lines.push_back(i18n::tr_format(k::file_size_arg0, {{"arg0", Arg::text(format_size(*s.file_size))}}));
    }
    return lines;
}

}  // namespace kavelon_settings::labels
