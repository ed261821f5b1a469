#pragma once
// The right-click menu of one frame, shared by gallery cells and the
// viewer. It changes nothing: each entry records a request in `CellMenu`,
// which the caller applies. The entries and their enablement are data
// (`cell_menu_entries`, `tag_entries`); `fill_cell_menu` walks them over a
// `MenuSurface`, which the toolkit implements inside the popup.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <imgui.h>

#include "kavelon_domain/tag.hpp"

namespace kavelon_app {

using kavelon_domain::Tag;
using kavelon_domain::TagColor;
using kavelon_domain::TagId;

struct CellMenuInput {
    std::optional<std::string> open_label;             // gallery cells only
    std::optional<std::filesystem::path> local_path;  // frames with a local file
    std::span<const Tag> tags;                         // the whole catalogue, by name
    std::span<const Tag> frame_tags;                   // what this frame carries
    std::string file_name;
    std::size_t selection_count = 0;  // frames in the comparison selection
    bool is_picked = false;
    bool is_marked = false;
    bool can_copy_image = false;  // the viewer only
};

// Text for the clipboard: kind 0 a file name, 1 a full path.
struct CopyText {
    std::string text;
    std::uint8_t kind = 0;
    friend bool operator==(const CopyText&, const CopyText&) = default;
};

struct NewTag {
    std::string name;
    TagColor color;
    friend bool operator==(const NewTag&, const NewTag&) = default;
};

inline constexpr TagColor NEW_TAG_COLOR{229, 57, 53};

struct CellMenu {
    std::optional<TagId> toggle_tag;
    std::optional<NewTag> new_tag;
    std::optional<CopyText> copy_text;
    bool open = false;
    bool toggle_pick = false;
    bool toggle_mark = false;
    bool compare = false;
    bool clear_selection = false;
    bool copy_image = false;
    friend bool operator==(const CellMenu&, const CellMenu&) = default;
};

enum class MenuAction : std::uint8_t {
    Open,
    TogglePick,
    Compare,
    ClearSelection,
    CopyFileName,
    CopyFullPath,
    CopyImage,
    ToggleMark,
};

struct MenuEntry {
    enum class Kind : std::uint8_t { Button, Separator, Tags };
    Kind kind = Kind::Button;
    std::string label;
    MenuAction action = MenuAction::Open;  // buttons only
    bool enabled = true;
    std::optional<std::string> disabled_hint;  // shown on hover while disabled
    friend bool operator==(const MenuEntry&, const MenuEntry&) = default;
};

struct TagEntry {
    TagId id;
    std::string name;
    TagColor color;
    bool ticked = false;  // the frame carries it
    std::string hover;
    friend bool operator==(const TagEntry&, const TagEntry&) = default;
};

// Top to bottom, in the current language.
[[nodiscard]] std::vector<MenuEntry> cell_menu_entries(const CellMenuInput& input);
// One entry per catalogue tag, in catalogue order.
[[nodiscard]] std::vector<TagEntry> tag_entries(const CellMenuInput& input);

// What the menu draws on; the toolkit's popup, or a script in tests.
class MenuSurface {
public:
    virtual ~MenuSurface() = default;
    virtual bool button(const MenuEntry& entry) = 0;  // clicked
    virtual void separator() = 0;
    virtual bool begin_tags(std::string_view label) = 0;  // the sub-menu is open
    virtual void end_tags() = 0;
    virtual void no_tags(std::string_view label) = 0;
    virtual bool tag_button(const TagEntry& entry) = 0;
    // Edits the draft; true when the field lost focus to Enter.
    virtual bool name_field(std::string& draft, std::string_view hint) = 0;
    virtual bool create_button(std::string_view label, bool enabled) = 0;
    virtual void close() = 0;
};

// Draws the entries and records what was chosen; `draft` is the typed tag
// name, emptied once a tag is made of it.
CellMenu fill_cell_menu(MenuSurface& surface, const CellMenuInput& input, std::string& draft);

// The popup on the last drawn item, and the tag drafts of the popups it
// opened, kept by sub-menu id while they are typed.
class CellContextMenu {
public:
    // Called every frame right after the item is drawn; empty while closed.
    CellMenu show(const CellMenuInput& input);
    [[nodiscard]] const std::unordered_map<ImGuiID, std::string>& drafts() const { return drafts_; }

private:
    std::unordered_map<ImGuiID, std::string> drafts_;
};

}  // namespace kavelon_app
