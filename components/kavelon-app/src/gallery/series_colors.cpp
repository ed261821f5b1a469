/*
 * Colours the frames of each similar series alike, cycling through the palette; series with fewer
 * than two frames get no colour and use none up.
 */
#include "kavelon_app/gallery/series_colors.hpp"

namespace kavelon_app {

SeriesColors series_colors(const kavelon_gallery::Gallery& gallery) {
    SeriesColors colors;
    std::size_t k = 0;
    for (const auto& series : gallery.similar) {
        if (series.indices.size() < 2) continue;
        const Rgba colour = SERIES_COLORS[k++ % SERIES_COLORS.size()];
        for (const std::size_t index : series.indices) colors.insert_or_assign(index, colour);
    }
    return colors;
}

}  // namespace kavelon_app
