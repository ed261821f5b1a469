#pragma once
// The recipes the application must store when it shuts down with the
// compare view open, or with a comparison parked behind the single editor.

#include <optional>
#include <string>
#include <vector>

#include "kavelon_edit/compare/comparison.hpp"

namespace kavelon_edit {

// Every frame of the open view, then the frames of the parked comparison
// that the open view does not show; the open view's recipe of a photo is
// the newer one. Either view may be absent.
std::vector<FrameRecipe> recipes_to_store(const Comparison* open, const Comparison* parked);

// What the application calls as it shuts down, before it drops the views:
// stores their recipes as closing the view would. Gives the status text
// when something was not stored.
std::optional<i18n::Message> store_at_shutdown(StoredEdits& edits, const Comparison* open,
                                             const Comparison* parked);

}  // namespace kavelon_edit
