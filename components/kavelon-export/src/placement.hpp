#pragma once
// Where the chosen frames' outputs go, worked out without making a path
// per output: each names its gallery item and one of the few folders the
// frames share. The outputs of a collection and the routing window's
// summary are both read off it.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "kavelon_export/outputs.hpp"
#include "tag_picks.hpp"

namespace kavelon_export::placement {

inline constexpr std::uint32_t NO_RECIPE = UINT32_MAX;

// One chosen frame as the layout reads it.
struct Frame {
    std::uint32_t item = 0;            // gallery index
    std::uint32_t picks = 0;           // its set of tags
    std::uint32_t recipe = NO_RECIPE;  // into the recipes: it has an edited copy
};

struct PlacedOutput {
    std::uint32_t item = 0;            // gallery index
    std::uint32_t folder = 0;          // into Placements::folders
    std::uint32_t recipe = NO_RECIPE;  // into Placements::recipes: an edited copy
};

struct Placements {
    std::vector<PlacedOutput> outputs;  // production order
    std::vector<std::string> folders;   // relative, "/"-separated; may be empty
    std::vector<SharedRecipe> recipes;
    std::size_t missing = 0;
    std::size_t frames = 0;
};

// Only these layouts lay frames out under the root.
[[nodiscard]] inline bool uses_root(const ExportLayoutSetting& layout) {
    return layout.by_tags || layout.for_print;
}

// The frame's saved recipe, or none. Counting alone may answer with any
// recipe for "has one".
using RecipeOf = std::function<SharedRecipe(const kavelon_gallery::GalleryItem&)>;

// Whether a frame has an edited copy in `mode`: in the edited mode always
// (with the plain recipe when none was saved), in both only when saved.
[[nodiscard]] inline bool has_edited_copy(ExportMode mode, bool saved) {
    return mode == ExportMode::Edited || (mode == ExportMode::Both && saved);
}

// The recipe a frame's edited copy is made with, added to `recipes`; none
// without an edited copy.
[[nodiscard]] std::uint32_t recipe_slot(ExportMode mode, SharedRecipe saved,
                                        std::vector<SharedRecipe>& recipes);

// The outputs of the frames, in their order; `recipes` and `missing` are
// the caller's to fill in.
[[nodiscard]] Placements lay_out(const ExportLayoutSetting& layout,
                                 const std::vector<kavelon_gallery::GalleryItem>& items,
                                 std::span<const Frame> frames, const TagPicks& picks, ExportMode mode);

// As collect_export_outputs places them; the root must have been checked.
[[nodiscard]] Placements place(const ExportSource& source, std::span<const PhotoId> ids, ExportMode mode,
                               const RecipeOf& recipe_of);

}  // namespace kavelon_export::placement
