// The four submenus of a cell's context menu.

#include "kavelon_app/compare/cell_menu.hpp"
#include "kavelon_i18n/keys.hpp"

namespace kavelon_app::compare {

namespace {

namespace keys = i18n::keys;
using Case = CellMenu::Case;
using kavelon_domain::DifferenceMode;
using kavelon_domain::OverlayKind;
using kavelon_settings::EditPanelSide;

// Lists the choices behind each submenu entry for one cell. submenu_items picks the list, and each
// function pairs a label with the action it yields and ticks the choice that matches the cell's
// current state. draw_submenu asks for the lists while a submenu is open, so ticks follow the
// state, and a pick is only returned as an action.
std::string text(i18n::Key key) { return std::string(i18n::tr(key)); }

std::vector<SubmenuItem> sides(const CellContext& cell) {
    std::vector<SubmenuItem> out;
    for (const auto& [side, label] : {std::pair{EditPanelSide::Top, keys::top}, std::pair{EditPanelSide::Left, keys::left},
                                      std::pair{EditPanelSide::Right, keys::right}}) {
        // The list's order is the order on screen. The empty last field, the colour, makes the
        // item a plain selectable row.
        out.push_back({text(label), {}, cell.edit_side == side, CellMenu::panel_side(side), std::nullopt});
    }
    return out;
}

std::vector<SubmenuItem> grid_kinds(const CellContext& cell) {
    std::vector<SubmenuItem> out;
    for (const auto& [kind, label] :
         {std::pair{OverlayKind::RuleOfThirds, keys::rule_of_thirds}, std::pair{OverlayKind::Diagonal, keys::diagonals},
          std::pair{OverlayKind::Center, keys::center}, std::pair{OverlayKind::GoldenRatio, keys::golden_ratio}}) {
        // One kind is ticked at most; picking another reports that kind and leaves the overlay's
        // other settings out of the action.
        out.push_back({text(label), {}, cell.overlay.kind == kind,
                       CellMenu::grid(kind), std::nullopt});
    }
    return out;
}

// Only the mode changes; the rest of the settings go back as they came.
std::vector<SubmenuItem> difference_modes(const CellContext& cell) {
    std::vector<SubmenuItem> out;
    for (const auto& [mode, label] : {std::pair{DifferenceMode::Grayscale, keys::grayscale},
                                      std::pair{DifferenceMode::Heatmap, keys::heatmap},
                                      std::pair{DifferenceMode::Overlay, keys::overlay}}) {
        kavelon_domain::DifferenceSettings settings = cell.difference;
        settings.mode = mode;
        out.push_back({text(label), {}, cell.difference.mode == mode,
                       CellMenu::set_difference(settings), std::nullopt});
    }
    return out;
}

std::vector<SubmenuItem> tags(const CellContext& cell) {
    const std::vector<kavelon_domain::Tag> all = cell.tag_catalog ? cell.tag_catalog->tags() : std::vector<kavelon_domain::Tag>{};
    // A missing catalogue is treated like an empty one: a single item without an action, which
    // draw_submenu shows as a greyed note instead of an empty submenu.
    if (all.empty()) return {{text(keys::no_tags), {}, false, std::nullopt, std::nullopt}};
    std::vector<SubmenuItem> out;
    for (const kavelon_domain::Tag& tag : all) {
        // Matched by ID, so the tick does not depend on the tag's name or colour.
        const bool assigned = std::ranges::any_of(cell.tags, [&](const kavelon_domain::Tag& t) { return t.id == tag.id; });
        // Assigning and clearing use the same toggle, and only the hover text tells which one a
        // click will do. The name is the tag's own text and is not translated; the colour selects
        // the tag row in draw_submenu.
        out.push_back({std::string(tag.name.text()), text(assigned ? keys::clear_tag : keys::assign_tag), assigned,
                       CellMenu::toggle_tag(tag.id), tag.color});
    }
    return out;
}

}  // namespace

std::vector<SubmenuItem> submenu_items(Submenu submenu, const CellContext& cell) {
    switch (submenu) {
        case Submenu::EditPanelSide: return sides(cell);
        case Submenu::GridType: return grid_kinds(cell);
        case Submenu::DifferenceMode: return difference_modes(cell);
        case Submenu::Tags: return tags(cell);
        // Entries that open no submenu carry None and get no items.
        case Submenu::None: return {};
    }
    return {};
}

}  // namespace kavelon_app::compare
