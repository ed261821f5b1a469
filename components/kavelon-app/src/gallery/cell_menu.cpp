/*
 * Builds a gallery cell's context menu as plain entries, draws them through an abstract surface
 * and returns what was chosen. Entries are built again at each call from the current input, so
 * labels and enabled states follow the frame's state. A choice only sets a field of the result;
 * carrying it out is left to the caller.
 */
#include "kavelon_app/gallery/cell_menu.hpp"

#include <algorithm>

#include "kavelon_base/unicode.hpp"
#include "kavelon_domain/photo_source.hpp"
#include "kavelon_i18n/keys.hpp"

namespace kavelon_app {

namespace {

namespace keys = i18n::keys;
using Kind = MenuEntry::Kind;

std::string text(i18n::Key key) { return std::string(i18n::tr(key)); }

MenuEntry button(i18n::Key key, MenuAction action, bool enabled = true) {
    return {Kind::Button, text(key), action, enabled, std::nullopt};
}

// The action is only a filler: fill_cell_menu reads it for buttons alone. The tags entry does the
// same.
MenuEntry separator() { return {Kind::Separator, {}, MenuAction::Open, true, std::nullopt}; }

void apply(MenuAction action, const CellMenuInput& input, CellMenu& out) {
    switch (action) {
        case MenuAction::Open: out.open = true; break;
        case MenuAction::TogglePick: out.toggle_pick = true; break;
        case MenuAction::Compare: out.compare = true; break;
        case MenuAction::ClearSelection: out.clear_selection = true; break;
        case MenuAction::CopyFileName: out.copy_text = CopyText{input.file_name, 0}; break;
        case MenuAction::CopyFullPath:
            // Without a local path nothing is copied, in line with the menu, which leaves the
            // entry out then.
            if (input.local_path) out.copy_text = CopyText{kavelon_domain::source::display_path(*input.local_path), 1};
            break;
        case MenuAction::CopyImage: out.copy_image = true; break;
        case MenuAction::ToggleMark: out.toggle_mark = true; break;
    }
}

void fill_tags(MenuSurface& surface, const CellMenuInput& input, std::string& draft, CellMenu& out) {
    // A submenu that isn't open returns before end_tags, which is called only after a successful
    // begin.
    if (!surface.begin_tags(i18n::tr(keys::tags))) return;
    const auto entries = tag_entries(input);
    if (entries.empty()) surface.no_tags(i18n::tr(keys::no_tags));
    for (const TagEntry& entry : entries) {
        if (surface.tag_button(entry)) out.toggle_tag = entry.id;
    }
    surface.separator();
    const bool entered = surface.name_field(draft, i18n::tr(keys::new_tag));
    // The name is a view into the draft, so it holds only while the draft is unchanged.
    const std::string_view name = kavelon_base::trim_white_space(draft);
    const bool created = surface.create_button(i18n::tr(keys::create_533), !name.empty());
    // Enter and the button do the same. A name of spaces only disables the button and makes Enter
    // do nothing, and the draft stays.
    if (!name.empty() && (created || entered)) {
        // The name is copied out before the draft is cleared, since clearing ends what the view
        // refers to.
        out.new_tag = NewTag{std::string(name), NEW_TAG_COLOR};
        draft.clear();
    }
    // Either choice closes the menu; without one it stays open, so typing can go on over many
    // frames.
    if (out.toggle_tag || out.new_tag) surface.close();
    surface.end_tags();
}

}  // namespace

std::vector<MenuEntry> cell_menu_entries(const CellMenuInput& input) {
    std::vector<MenuEntry> entries;
    if (input.open_label) entries.push_back({Kind::Button, *input.open_label, MenuAction::Open, true, std::nullopt});
    entries.push_back(button(input.is_picked ? keys::clear_selection_530 : keys::select, MenuAction::TogglePick));
    // Comparing takes 2 to 4 frames: with 1 or 5 the entry is still listed, but disabled and with
    // a hint.
    MenuEntry compare = button(keys::compare, MenuAction::Compare, input.selection_count >= 2 && input.selection_count <= 4);
    if (!compare.enabled) compare.disabled_hint = text(keys::select_2_to_4_frames_with_right);
    entries.push_back(std::move(compare));
    entries.push_back(button(keys::clear_selection, MenuAction::ClearSelection, input.selection_count > 0));
    entries.push_back(separator());
    entries.push_back(button(keys::copy_file_name, MenuAction::CopyFileName));
    // Entries for the path and the image are left out, not disabled, when the frame can't offer
    // them.
    if (input.local_path) entries.push_back(button(keys::copy_full_path, MenuAction::CopyFullPath));
    if (input.can_copy_image) entries.push_back(button(keys::copy_image_to_clipboard, MenuAction::CopyImage));
    entries.push_back(button(input.is_marked ? keys::revert : keys::to_delete_243, MenuAction::ToggleMark));
    entries.push_back(separator());
    entries.push_back({Kind::Tags, text(keys::tags), MenuAction::Open, true, std::nullopt});
    return entries;
}

// Lists all known tags, ticked when the frame has one with the same id; the name isn't compared.
// The hint tells what a click would do, so a ticked tag offers to clear it.
std::vector<TagEntry> tag_entries(const CellMenuInput& input) {
    std::vector<TagEntry> entries;
    entries.reserve(input.tags.size());
    for (const Tag& tag : input.tags) {
        const bool ticked = std::ranges::any_of(input.frame_tags, [&](const Tag& t) { return t.id == tag.id; });
        entries.push_back({tag.id, tag.name.text(), tag.color, ticked, text(ticked ? keys::clear_tag : keys::assign_tag)});
    }
    return entries;
}

// The draft belongs to the caller because a half-typed tag name must outlast this call, while the
// result starts empty each time.
CellMenu fill_cell_menu(MenuSurface& surface, const CellMenuInput& input, std::string& draft) {
    CellMenu out;
    for (const MenuEntry& entry : cell_menu_entries(input)) {
        switch (entry.kind) {
            case Kind::Separator:
                surface.separator();
                break;
            case Kind::Tags:
                fill_tags(surface, input, draft, out);
                break;
            case Kind::Button:
                if (surface.button(entry)) {
                    apply(entry.action, input, out);
                    // Closing doesn't end the loop; the remaining entries are still drawn in this
                    // call.
                    surface.close();
                }
                break;
        }
    }
    return out;
}

}  // namespace kavelon_app
