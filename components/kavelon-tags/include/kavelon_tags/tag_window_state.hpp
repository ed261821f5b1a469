#pragma once
// What the "Tags" window keeps between frames and between openings. Its
// selected tags are the gallery's tag filter: closing the window leaves
// the filter in effect. UI thread only.

#include <array>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "kavelon_domain/tag.hpp"
#include "kavelon_i18n/message.hpp"
#include "kavelon_tags/tag_catalog.hpp"

namespace kavelon_tags {

// The colours offered for a new tag, in the order shown.
inline constexpr std::array<TagColor, 6> NEW_TAG_PALETTE{{
    {229, 57, 53},
    {251, 140, 0},
    {67, 160, 71},
    {0, 172, 193},
    {30, 136, 229},
    {142, 36, 170},
}};

struct TagWindowState {
    std::string filter;    // the search text
    std::string new_name;  // typed for the next new tag
    // The tag being renamed in place, with the edited text.
    std::optional<std::pair<TagId, std::string>> renaming;
    std::optional<i18n::Message> error;  // of the last create or rename
    // The tree folder that new tags go into.
    std::optional<std::string> selected_folder;
    std::set<TagId> selected;         // the gallery's tag filter
    std::set<std::string> collapsed;  // full paths of collapsed folders
    bool open = false;
    bool export_order = false;
    bool tree = true;  // tree or list; ignored in the export order
    TagColor new_color = NEW_TAG_PALETTE[0];

    // The folder rows and the folder prefix of new tags exist only here.
    [[nodiscard]] bool tree_in_effect() const { return tree && !export_order; }

    // Ctrl adds or removes one tag; a plain click selects only this tag,
    // or nothing when it was the only one selected.
    void select(const TagId& id, bool multi);
    // Clicking the chosen folder again unchooses it.
    void select_folder(const std::string& path);
    // The trimmed typed name, inside the chosen folder in the tree view.
    [[nodiscard]] std::string draft_tag_name() const;
    // Forgets selected tags the catalogue no longer has.
    void retain_filter(const TagCatalog& catalog);
};

// The tags whose name contains the trimmed filter, ignoring letter case,
// in their given order; a blank filter keeps all.
[[nodiscard]] std::vector<Tag> filter_tags(std::span<const Tag> tags, std::string_view filter);

}  // namespace kavelon_tags
