#pragma once
// Each drawn cell's input from the application's state: thumbnail or its
// failure, selection, checks, marks, edits and tags. Look-ups by photo id
// only, so a frame costs what its cells cost.

#include <span>

#include "kavelon_app/gallery/grid_view.hpp"
#include "kavelon_app/gallery/series_colors.hpp"

namespace kavelon_app {

class KavelonApp;

class AppCells final : public CellSource {
public:
    AppCells(const KavelonApp& app, const SeriesColors& series, std::span<const Tag> tags)
        : app_(app), series_(series), tags_(tags) {}
    [[nodiscard]] CellInput cell_input(std::size_t item_index) override;

private:
    const KavelonApp& app_;
    const SeriesColors& series_;
    std::span<const Tag> tags_;
};

}  // namespace kavelon_app
