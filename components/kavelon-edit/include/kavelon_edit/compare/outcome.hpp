#pragma once
// What one frame of the compare view asks of the application.

#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

#include "kavelon_domain/ids.hpp"
#include "kavelon_domain/tag.hpp"
#include "kavelon_edit/recipes/stored_edits.hpp"

namespace kavelon_edit {

struct CompareOutcome {
    std::vector<std::pair<std::size_t, kavelon_domain::TagId>> tag_toggles;  // frame index, tag
    std::vector<kavelon_domain::PhotoId> removed;
    // Removed frames whose last edit was not stored yet; the view no longer
    // lists them, so only this carries their recipes to the store.
    std::vector<FrameRecipe> removed_edits;
    // Present when a mark changed: true where the frame is to be deleted.
    std::optional<std::vector<bool>> rejected;
    std::optional<kavelon_domain::PhotoId> open_in_viewer;
    bool close = false;
    bool overlay_changed = false;
    bool next_selection = false;
};

}  // namespace kavelon_edit
