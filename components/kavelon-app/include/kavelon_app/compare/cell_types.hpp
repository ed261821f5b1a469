#pragma once
// What the compare view hands each cell, what a cell reports back, and the
// action chosen in a cell's context menu. Cells and menus change nothing:
// the view applies their reports after the grid is drawn.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "kavelon_domain/edits/recipe.hpp"
#include "kavelon_domain/overlay.hpp"
#include "kavelon_domain/tag.hpp"
#include "kavelon_edit/compare/comparison.hpp"
#include "kavelon_settings/compare_ui.hpp"
#include "kavelon_settings/key_bindings.hpp"
#include "kavelon_tags/tag_catalog.hpp"

namespace kavelon_app::compare {

// The per-cell facts built by the view for each frame cell.
struct CellContext {
    std::size_t cell_index = 0;
    std::vector<kavelon_domain::Tag> tags;  // of the frame's photo
    const kavelon_settings::KeyBindings* key_bindings = nullptr;
    const kavelon_tags::TagCatalog* tag_catalog = nullptr;
    kavelon_domain::OverlaySettings overlay;
    kavelon_domain::DifferenceSettings difference;
    kavelon_edit::CropAspect crop_aspect = kavelon_edit::CropAspect::Free;
    kavelon_settings::EditPanelSide edit_side = kavelon_settings::EditPanelSide::Right;
    std::uint8_t mark = 0;  // 0 none, 1 to delete, 2 keeper
    bool is_active = false;
    bool caption_above = false;
    bool crop_tool = false;
    bool view_sync = false;
    bool edit_sync = false;
    bool crop_sync = false;
    bool panel_shown = false;
    bool is_reference = false;
    bool show_exif = false;
    bool show_histogram = false;
    bool before_after = false;
    bool can_undo = false;
    bool can_redo = false;
    bool single_editor = false;
};

// The action chosen in a cell's context menu, in the menu's declaration
// order; four cases carry a value.
struct CellMenu {
    enum class Case : std::uint8_t {
        MakeActive,
        OpenInViewer,
        RotateLeft,
        RotateRight,
        ResetEdits,
        Undo,
        Redo,
        ToggleBeforeAfter,
        ToggleEditPanel,
        ToggleFullscreen,
        SetEditPanelSide,
        ToggleCrop,
        FullFrame,
        ToggleSyncView,
        ToggleSyncEdits,
        ToggleSyncCrop,
        ToggleGrid,
        ToggleSafeAreas,
        SetGridKind,
        SetReference,
        ClearReference,
        ToggleDifference,
        SetDifference,
        ToggleTag,
        ToggleReject,
        ToggleKeeper,
        ToggleExif,
        ToggleHistogram,
        RemoveFromComparison,
    };

    Case action = Case::MakeActive;
    kavelon_settings::EditPanelSide side = kavelon_settings::EditPanelSide::Right;  // SetEditPanelSide
    kavelon_domain::OverlayKind grid_kind = kavelon_domain::OverlayKind::RuleOfThirds;  // SetGridKind
    kavelon_domain::DifferenceSettings difference;  // SetDifference
    kavelon_domain::TagId tag;                      // ToggleTag

    [[nodiscard]] static CellMenu of(Case action) {
        CellMenu m;
        m.action = action;
        return m;
    }
    [[nodiscard]] static CellMenu panel_side(kavelon_settings::EditPanelSide side) {
        CellMenu m = of(Case::SetEditPanelSide);
        m.side = side;
        return m;
    }
    [[nodiscard]] static CellMenu grid(kavelon_domain::OverlayKind kind) {
        CellMenu m = of(Case::SetGridKind);
        m.grid_kind = kind;
        return m;
    }
    [[nodiscard]] static CellMenu set_difference(const kavelon_domain::DifferenceSettings& settings) {
        CellMenu m = of(Case::SetDifference);
        m.difference = settings;
        return m;
    }
    [[nodiscard]] static CellMenu toggle_tag(kavelon_domain::TagId tag) {
        CellMenu m = of(Case::ToggleTag);
        m.tag = std::move(tag);
        return m;
    }

    friend bool operator==(const CellMenu&, const CellMenu&) = default;
};

// What one cell reports after it was drawn; untouched fields stay empty.
struct CellResult {
    std::optional<CellMenu> menu_action;
    std::optional<float> zoom_factor;
    std::optional<float> fit_scale;
    std::optional<std::pair<float, kavelon_edit::Pan>> set_view;  // zoom, pan
    kavelon_edit::Pan pan_delta;
    std::optional<kavelon_domain::NormalizedCrop> crop;
    std::optional<kavelon_edit::Pan> glide_target;
    float straighten_delta = 0.0f;
    bool clicked = false;
    bool frame_dragged = false;
};

}  // namespace kavelon_app::compare
