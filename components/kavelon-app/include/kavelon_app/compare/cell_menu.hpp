#pragma once
// The entries of a compare cell's context menu for the cell's current
// facts, as plain values (what is shown, ticked, enabled and what it
// yields), and the menu drawn from them.

#include <optional>
#include <string>
#include <vector>

#include <imgui.h>

#include "kavelon_app/compare/cell_types.hpp"

namespace kavelon_app::compare {

enum class Submenu : std::uint8_t { None, EditPanelSide, GridType, DifferenceMode, Tags };

struct MenuItem {
    enum class Kind : std::uint8_t { Button, Checkbox, Submenu, Separator };
    Kind kind = Kind::Separator;
    std::string label;
    std::string hover;  // none when empty
    bool ticked = false;
    bool enabled = true;
    std::optional<CellMenu> yields;  // buttons and checkboxes
    Submenu submenu = Submenu::None;
};

// One entry of a submenu: a selectable, or the dimmed "No tags".
struct SubmenuItem {
    std::string label;
    std::string hover;
    bool selected = false;
    std::optional<CellMenu> yields;  // none: a dimmed label
    std::optional<kavelon_domain::TagColor> colour;  // tag rows
};

// "Label (chords)", or the label alone when the action has no chord.
[[nodiscard]] std::string with_hint(std::string_view label, const kavelon_settings::KeyBindings* bindings,
                                    kavelon_settings::Action action);

[[nodiscard]] std::vector<MenuItem> menu_items(const CellContext& cell);
[[nodiscard]] std::vector<SubmenuItem> submenu_items(Submenu submenu, const CellContext& cell);

// The cell's popup `popup` (opened by the cell on a secondary click, in the
// same id scope): while open, draws the entries; an activated one goes
// into `out` and closes the whole menu.
void cell_context_menu(const char* popup, const CellContext& cell, std::optional<CellMenu>& out);

}  // namespace kavelon_app::compare
