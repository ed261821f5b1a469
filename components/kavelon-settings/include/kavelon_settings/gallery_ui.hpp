#pragma once
// The gallery's panels and filters, stored under "gallery_ui" as a
// versioned "key=value" text.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "kavelon_domain/date_period.hpp"

namespace kavelon_settings {

// None shows every orientation.
enum class OrientationFilter : std::uint8_t { None = 0, Portrait = 1, Landscape = 2 };

enum class EditedFilter : std::uint8_t { All = 0, Edited = 1, Unedited = 2 };

struct GalleryUiState {
    bool fullscreen = false;
    bool histogram = false;     // histogram panel
    bool exif = false;          // capture-data panel
    bool group_by_day = true;   // bands by capture day
    OrientationFilter orientation = OrientationFilter::None;
    EditedFilter edited = EditedFilter::All;
    std::optional<kavelon_domain::DatePeriod> period;  // capture-period filter

    friend bool operator==(const GalleryUiState&, const GalleryUiState&) = default;

    using Value = GalleryUiState;
    static constexpr std::string_view key = "gallery_ui";
    static GalleryUiState default_value() { return {}; }
    static std::expected<GalleryUiState, std::string> decode(std::string_view text);
    static std::string encode(const GalleryUiState& value);
};

}  // namespace kavelon_settings
