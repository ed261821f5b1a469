#pragma once
// The gallery's sort order and view mode, stored under "gallery_view".

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "kavelon_domain/sort.hpp"

namespace kavelon_settings {

enum class GalleryViewMode : std::uint8_t { Tiles = 0, SmallTiles = 1, List = 2 };

// The next mode of the cycle that the toolbar's view button and the view key
// step through.
constexpr GalleryViewMode next_view_mode(GalleryViewMode mode) {
    switch (mode) {
        case GalleryViewMode::Tiles:
            return GalleryViewMode::SmallTiles;
        case GalleryViewMode::SmallTiles:
            return GalleryViewMode::List;
        case GalleryViewMode::List:
            break;
    }
    return GalleryViewMode::Tiles;
}

struct GalleryViewSetting {
    kavelon_domain::SortSpec sort;  // capture time, ascending
    GalleryViewMode view = GalleryViewMode::Tiles;

    friend bool operator==(const GalleryViewSetting&, const GalleryViewSetting&) = default;

    using Value = GalleryViewSetting;
    static constexpr std::string_view key = "gallery_view";
    static GalleryViewSetting default_value() { return {}; }
    static std::expected<GalleryViewSetting, std::string> decode(std::string_view text);
    static std::string encode(const GalleryViewSetting& value);
};

}  // namespace kavelon_settings
