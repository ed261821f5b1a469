#pragma once
// The gallery's view modes as the toolbar and the View menu name them, in
// the order the menu lists them.

#include <array>

#include "kavelon_i18n/i18n.hpp"
#include "kavelon_settings/gallery_view.hpp"

namespace kavelon_app {

inline constexpr std::array VIEW_MODES{kavelon_settings::GalleryViewMode::Tiles,
                                       kavelon_settings::GalleryViewMode::SmallTiles,
                                       kavelon_settings::GalleryViewMode::List};

constexpr i18n::Key view_mode_name(kavelon_settings::GalleryViewMode mode) {
    switch (mode) {
        case kavelon_settings::GalleryViewMode::Tiles:
            return i18n::Key{315};
        case kavelon_settings::GalleryViewMode::SmallTiles:
            return i18n::Key{173};
        case kavelon_settings::GalleryViewMode::List:
            return i18n::Key{536};
    }
    return i18n::Key{315};
}

}  // namespace kavelon_app
