// The context menu's entries, top to bottom, for one cell's facts.

#include "kavelon_app/compare/cell_menu.hpp"
#include "kavelon_i18n/keys.hpp"

namespace kavelon_app::compare {

namespace {

namespace keys = i18n::keys;
using Case = CellMenu::Case;
using Kind = MenuItem::Kind;
using kavelon_settings::Action;

// Builds a cell's context menu as plain data, with no drawing. menu_items lets a Builder pass
// through the group functions, and each appends its entries in the order they appear on screen,
// taking ticks, enabled states and omissions from the CellContext. Buttons and checkboxes carry
// the action to report, while submenus name a list that submenu_items fills in later.
std::string text(i18n::Key key) { return std::string(i18n::tr(key)); }

CellMenu yield(Case action) { return CellMenu::of(action); }

// Gathers the entries, keeping the cell's bindings at hand.
struct Builder {
    const CellContext& cell;
    std::vector<MenuItem> items;

    void button(std::string label, Case action, std::string hover = {}, bool enabled = true) {
        // Filled by position: kind, label, hover text, ticked, enabled, action and, for submenus,
        // which list. Reordering MenuItem's fields would break these calls.
        items.push_back({Kind::Button, std::move(label), std::move(hover), false, enabled, yield(action)});
    }
    void checkbox(std::string label, bool ticked, Case action) {
        items.push_back({Kind::Checkbox, std::move(label), {}, ticked, true, yield(action)});
    }
    void submenu(i18n::Key label, Submenu which) {
        // Carries no action, as opening a submenu changes nothing; the item picked inside it
        // brings its own.
        items.push_back({Kind::Submenu, text(label), {}, false, true, std::nullopt, which});
    }
    // Relies on a default MenuItem being a separator.
    void separator() { items.push_back({}); }
    std::string hinted(i18n::Key label, Action action) const { return with_hint(text(label), cell.key_bindings, action); }
    std::string pattern(std::string_view shape, Action action) const {
        const std::string chords = cell.key_bindings ? kavelon_settings::keybindings::hint(*cell.key_bindings, action) : "";
        std::string out(shape);
        // The shape must contain "{}": without it find returns npos and replace throws
        // std::out_of_range. With the chord "Q", "({})" becomes "(Q)".
        out.replace(out.find("{}"), 2, chords);
        return out;
    }
};

void frame_group(Builder& b) {
    const CellContext& c = b.cell;
    b.button(text(keys::make_active), Case::MakeActive);
    // Opening in the viewer and removing from the comparison are left out in the single editor.
    if (!c.single_editor) {
        b.button(text(keys::open_in_viewer), Case::OpenInViewer, text(keys::double_click_a_frame_to_inspect_it));
        b.button(b.hinted(keys::remove_from_comparison, Action::CompareRemove), Case::RemoveFromComparison,
                 text(keys::remove_a_frame_from_comparison_without_leaving));
    }
    b.separator();
    // One value holds the mark, 1 for rejected and 2 for keeper, so these two boxes are never
    // ticked together.
    b.checkbox(b.hinted(keys::to_delete_243, Action::CompareMarkRejected), c.mark == 1, Case::ToggleReject);
    b.checkbox(b.hinted(keys::keeper_706, Action::CompareKeeper), c.mark == 2, Case::ToggleKeeper);
    b.separator();
}

void panel_group(Builder& b) {
    const CellContext& c = b.cell;
    b.checkbox(b.hinted(keys::edit_panel, Action::CompareEditPanel), c.panel_shown, Case::ToggleEditPanel);
    b.button(b.hinted(keys::fullscreen, Action::ComparePanels), Case::ToggleFullscreen);
    b.submenu(keys::edit_panel_position, Submenu::EditPanelSide);
    // Ticked only in the active cell, the one where lay_out turns crop mode on, even though
    // crop_tool may be set for the others too.
    b.checkbox(text(keys::crop), c.is_active && c.crop_tool, Case::ToggleCrop);
    b.button(text(keys::full_frame), Case::FullFrame);
    b.checkbox(b.hinted(keys::show_exif, Action::ViewExif), c.show_exif, Case::ToggleExif);
    b.checkbox(b.hinted(keys::histogram, Action::ViewHistogram), c.show_histogram, Case::ToggleHistogram);
    b.separator();
}

void edit_group(Builder& b) {
    const CellContext& c = b.cell;
    b.button(b.pattern("⟲ −90°  ({})", Action::CompareRotateLeft), Case::RotateLeft);
    b.button(b.pattern("⟳ +90°  ({})", Action::CompareRotateRight), Case::RotateRight);
    b.button(b.hinted(keys::reset_482, Action::CompareReset), Case::ResetEdits);
    // Undo and redo are greyed when there is nothing to step to, rather than left out, so the
    // entries below keep their places.
    b.button(b.hinted(keys::undo, Action::CompareUndo), Case::Undo, {}, c.can_undo);
    b.button(b.hinted(keys::redo, Action::CompareRedo), Case::Redo, {}, c.can_redo);
    b.checkbox(b.hinted(keys::before_after, Action::CompareShowOriginal), c.before_after, Case::ToggleBeforeAfter);
    b.separator();
}

void view_group(Builder& b) {
    const CellContext& c = b.cell;
    // The sync switches act between frames, so the single editor has none.
    if (!c.single_editor) {
        b.checkbox(text(keys::sync_view), c.view_sync, Case::ToggleSyncView);
        b.checkbox(text(keys::sync_edits), c.edit_sync, Case::ToggleSyncEdits);
        b.checkbox(text(keys::sync_crop), c.crop_sync, Case::ToggleSyncCrop);
    }
    b.separator();
    b.checkbox(text(keys::grid_g), c.overlay.visible, Case::ToggleGrid);
    b.checkbox("Safe areas", c.overlay.safe_areas, Case::ToggleSafeAreas);
    b.submenu(keys::grid_type, Submenu::GridType);
    b.separator();
}

void reference_group(Builder& b) {
    const CellContext& c = b.cell;
    if (!c.single_editor) {
        // Setting and clearing share one place: the entry shown depends on whether this cell is
        // the reference now.
        if (c.is_reference) {
            b.button(text(keys::clear_reference), Case::ClearReference);
        } else {
            b.button(text(keys::set_as_reference_d), Case::SetReference);
        }
        b.checkbox(text(keys::difference_shift_d), c.difference.enabled, Case::ToggleDifference);
        // The mode is offered only while the difference is on, and not on the reference itself.
        if (c.difference.enabled && !c.is_reference) b.submenu(keys::difference_mode, Submenu::DifferenceMode);
    }
    b.separator();
    b.submenu(keys::tags, Submenu::Tags);
}

}  // namespace

// Adds the action's key chords in brackets: "Undo" with the chord "Ctrl+Z" becomes "Undo
// (Ctrl+Z)". Null bindings or an action without chords leave the label bare, with no empty
// brackets.
std::string with_hint(std::string_view label, const kavelon_settings::KeyBindings* bindings,
                      kavelon_settings::Action action) {
    const std::string chords = bindings ? kavelon_settings::keybindings::hint(*bindings, action) : "";
    if (chords.empty()) return std::string(label);
    return std::string(label) + " (" + chords + ")";
}

std::vector<MenuItem> menu_items(const CellContext& cell) {
    Builder b{cell, {}};
    frame_group(b);
    panel_group(b);
    edit_group(b);
    view_group(b);
    reference_group(b);
    // `items` is a member, not a local variable, so a plain return would copy the vector; the
    // explicit move avoids that.
    return std::move(b.items);
}

}  // namespace kavelon_app::compare
