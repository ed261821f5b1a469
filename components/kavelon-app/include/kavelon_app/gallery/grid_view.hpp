#pragma once
// The gallery as tiles, small tiles or list rows over the virtual bands.
// A view draws one frame of the grid: it builds the bands of the visible
// order, lays out the rows that meet the viewport, collects the item
// indices of the cells it drew (for thumbnail requests) and their requests,
// and measures the grid for keyboard paging. It changes no state.

#include <cstddef>
#include <span>
#include <vector>

#include "kavelon_app/gallery/cell_menu.hpp"
#include "kavelon_app/gallery/gallery_actions.hpp"
#include "kavelon_app/gallery/gallery_cell.hpp"
#include "kavelon_app/gallery/virtual_bands.hpp"
#include "kavelon_gallery/gallery.hpp"
#include "kavelon_settings/gallery_ui.hpp"
#include "kavelon_ui/ui_context.hpp"

namespace kavelon_app {

inline constexpr float TILE_WIDTH = 180.0f;
inline constexpr float SMALL_TILE_WIDTH = 128.0f;
inline constexpr float TILE_TEXT_HEIGHT = 96.0f;
inline constexpr float SMALL_TILE_TEXT_HEIGHT = 58.0f;
inline constexpr float LIST_ROW_HEIGHT = 78.0f;
inline constexpr float HEADER_BAND_HEIGHT = 30.0f;

// floor((available + spacing) / (tile + spacing)), at least 1; a result
// that is negative or not a number counts as 0 first.
[[nodiscard]] std::size_t tile_columns(float available, float spacing, float tile_width);

// The content that `points` of wheel movement cross: one row of the view a
// notch, so the wheel moves as far in every view. Before the grid is first
// measured (`row_step` of 1) a notch crosses its own points.
[[nodiscard]] float wheel_travel(float points, float row_step);

// Builds each drawn cell's input from the application state.
class CellSource {
public:
    virtual ~CellSource() = default;
    [[nodiscard]] virtual CellInput cell_input(std::size_t item_index) = 0;
};

// The grid's measurements that keyboard paging reads.
struct GridMeasures {
    std::size_t columns = 1;
    std::size_t page_frames = 1;
    float row_step = 1.0f;  // row band height plus the vertical item spacing
    float scroll_offset = 0.0f;
    float page_down = 0.0f;  // the offsets the page keys scroll to
    float page_up = 0.0f;
    friend bool operator==(const GridMeasures&, const GridMeasures&) = default;
};

struct GridFrame {
    GalleryActions actions;
    std::vector<std::size_t> requested;  // item indices of the drawn cells, in order
    VirtualBandsOutcome outcome;
    GridMeasures measures;
    // Visible positions of the drawn cells: first .. end - 1.
    std::size_t first_position = 0;
    std::size_t end_position = 0;
};

struct GridInput {
    std::span<const std::size_t> visible;  // indices into `items`
    std::span<const kavelon_gallery::GalleryItem> items;
    std::span<const kavelon_domain::DayGroup> day_groups;  // the gallery's, when it has them
    bool group_by_day = true;
    kavelon_settings::OrientationFilter orientation = kavelon_settings::OrientationFilter::None;
    ScrollRequest scroll;
};

class GridView : public RowDrawer {
public:
    GridView(kavelon_ui::UiContext& ctx, CellContextMenu& menu, CellSource& cells)
        : ctx_(ctx), menu_(menu), cells_(cells) {}

    // Fills the space left in the current window.
    GridFrame draw(const GridInput& input);

protected:
    struct Layout {
        std::size_t columns;
        float row_height;
    };
    [[nodiscard]] virtual Layout layout(float available_width) const = 0;
    // The cell of one frame in its area at the cursor.
    virtual CellOutcome draw_cell(GalleryCell& cell, const CellInput& input, float row_height) = 0;
    // Cells of a row band that this view draws.
    [[nodiscard]] virtual std::size_t cells_per_row(const GalleryBand& band) const { return band.count; }

private:
    void draw_row(const GalleryBand& band) override;

    kavelon_ui::UiContext& ctx_;
    CellContextMenu& menu_;
    CellSource& cells_;
    const GridInput* input_ = nullptr;
    GridFrame* frame_ = nullptr;
    float row_height_ = 0.0f;
};

// Tiles of 180 points, or small tiles of 128, as many columns as fit.
class TileView final : public GridView {
public:
    TileView(kavelon_ui::UiContext& ctx, CellContextMenu& menu, CellSource& cells, bool small)
        : GridView(ctx, menu, cells), small_(small) {}

private:
    Layout layout(float available_width) const override;
    CellOutcome draw_cell(GalleryCell& cell, const CellInput& input, float row_height) override;

    bool small_;
};

// One row of the full width per frame.
class ListView final : public GridView {
public:
    using GridView::GridView;

private:
    Layout layout(float available_width) const override;
    CellOutcome draw_cell(GalleryCell& cell, const CellInput& input, float row_height) override;
    std::size_t cells_per_row(const GalleryBand& band) const override { return band.count > 0 ? 1 : 0; }
};

}  // namespace kavelon_app
