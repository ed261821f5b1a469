/*
 * Keeps the tag window's selection and chosen folder, builds the name for a new tag from the two,
 * and filters tags by name.
 */
#include "kavelon_tags/tag_window_state.hpp"

#include <iterator>

#include "kavelon_base/unicode.hpp"
#include "kavelon_tags/name_key.hpp"

namespace kavelon_tags {

void TagWindowState::select(const TagId& id, bool multi) {
    if (multi) {
        // erase returns the number removed, so 0 means the id was not selected and has to be
        // added.
        if (selected.erase(id) == 0) selected.insert(id);
        return;
    }
    if (selected.size() == 1 && selected.contains(id)) {
        selected.clear();
        return;
    }
    selected = {id};
}

void TagWindowState::select_folder(const std::string& path) {
    if (selected_folder == path) {
        selected_folder.reset();
    } else {
        selected_folder = path;
    }
}

std::string TagWindowState::draft_tag_name() const {
    const std::string name(kavelon_base::trim_white_space(new_name));
    // Folder "Travel" with the draft " Rome " gives "Travel/Rome"; a blank draft gives "Travel/",
    // ending in an empty segment.
    if (!selected_folder || !tree_in_effect()) return name;
    return *selected_folder + "/" + name;
}

void TagWindowState::retain_filter(const TagCatalog& catalog) {
    // Ids the catalogue no longer holds would otherwise stay selected.
    std::erase_if(selected, [&](const TagId& id) { return !catalog.contains(id); });
}

std::vector<Tag> filter_tags(std::span<const Tag> tags, std::string_view filter) {
    std::vector<Tag> kept;
    std::copy_if(tags.begin(), tags.end(), std::back_inserter(kept),
                 [&](const Tag& tag) { return name_matches(tag.name.text(), filter); });
    return kept;
}

}  // namespace kavelon_tags
