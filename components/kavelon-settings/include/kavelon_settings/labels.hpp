#pragma once
// The short texts that headers, cells, the viewer and the bars show for
// capture data, sizes and times, in the calling thread's interface language.
// Some parts look the same in both languages (dates, the f-number, ISO and
// pixel counts); numbers that go through the text table are grouped or take
// the decimal comma as the language wants.

#include <cstdint>
#include <string>
#include <vector>

#include "kavelon_domain/overlay.hpp"
#include "kavelon_domain/taken_at.hpp"
#include "kavelon_image/metadata.hpp"

namespace kavelon_settings::labels {

// The date of a day number (days since 1970-01-01, negative before):
// 05.03.2024 in Russian, 03/05/2024 in English.
[[nodiscard]] std::string format_day(std::int64_t day);

// The date and a 24-hour time of the stored count of seconds, as it is:
// no time zone is applied and the seconds are dropped.
[[nodiscard]] std::string format_timestamp(std::int64_t seconds);

// Where a capture time came from: "EXIF", "Disk", or the file in the
// current language.
[[nodiscard]] std::string date_source(kavelon_domain::DateSource source);

// Bytes below 1 KiB, then KB and MB with one decimal and GB with two.
[[nodiscard]] std::string format_size(std::uint64_t bytes);

// The print size in centimetres at `dpi` (300 when not above 0), with
// "≈ " in front when approximate.
[[nodiscard]] std::string print_size_label(std::uint32_t width, std::uint32_t height, bool approximate, float dpi);

// Pixels, megapixels and the approximate print size at 300 dpi in one line.
[[nodiscard]] std::string frame_geometry_hint(std::uint32_t width, std::uint32_t height);

// Camera, lens, exposure, size, print size, capture time and file size,
// each line only when its data is there.
[[nodiscard]] std::vector<std::string> exif_lines(const kavelon_image::ExifSummary& summary);

[[nodiscard]] std::string publication_profile_label(kavelon_domain::PublicationProfile profile);

}  // namespace kavelon_settings::labels
