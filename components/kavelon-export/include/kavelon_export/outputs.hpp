#pragma once
// The planned files of an export: for each chosen frame its original, its
// edited copy or both, in the folders the layout gives. UI thread; touches
// no files of its own.

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "kavelon_domain/edits/recipe.hpp"
#include "kavelon_export/copy_item.hpp"
#include "kavelon_domain/ids.hpp"
#include "kavelon_gallery/gallery.hpp"
#include "kavelon_settings/export_layout.hpp"

namespace kavelon_edit {
class StoredEdits;
}
namespace kavelon_tags {
class TagCatalog;
}

namespace kavelon_export {

using kavelon_domain::EditRecipe;
using kavelon_domain::PhotoId;
using kavelon_settings::ExportLayoutSetting;
using kavelon_settings::ExportMode;

struct ExportOutput {
    std::string source;  // the frame's media path as the gallery holds it
    std::string name;    // the frame's own file name, also for an edited copy
    std::string dir;     // relative to the export target, "/"-separated; may be empty
    std::uint64_t size = 0;  // an edited copy carries its original's size
    SharedRecipe recipe;  // exactly on edited copies
    bool original = true;

    friend bool operator==(const ExportOutput&, const ExportOutput&) = default;
};

struct ExportOutputs {
    std::vector<ExportOutput> outputs;
    std::size_t missing = 0;  // frames without a media path
    std::size_t frames = 0;   // frames placed
};

// A frame's saved recipe on its current version, never the identity.
using RecipeLookup = std::function<std::optional<EditRecipe>(const kavelon_gallery::GalleryItem&)>;
// Whether the frame has such a recipe, without reading it.
using RecipeCheck = std::function<bool(const kavelon_gallery::GalleryItem&)>;

// What planning reads of the application.
struct ExportSource {
    const kavelon_gallery::Gallery* gallery = nullptr;  // none: nothing to plan
    const kavelon_tags::TagCatalog* tags = nullptr;      // none: no tag folders
    ExportLayoutSetting layout;
    RecipeLookup recipe;  // none: no frame has a recipe
    // For counting alone; none: `recipe` is asked.
    RecipeCheck has_recipe;
};

// The lookup of an application's stored edits; `edits` must outlive it.
RecipeLookup stored_recipe_lookup(const kavelon_edit::StoredEdits& edits);
// The check by the gallery's edited markers, which follow the same rule
// without reading the store or the file; `edits` must outlive it.
RecipeCheck edited_marker_check(const kavelon_edit::StoredEdits& edits);

// The layout's root when it may be used; the refusal text (current
// language) when the layout needs a root and the stored one is not a plain
// folder name.
std::expected<void, std::string> check_export_root(const ExportLayoutSetting& layout);

// Refuses, planning nothing, when `check_export_root` does.
std::expected<ExportOutputs, std::string> collect_export_outputs(const ExportSource& source,
                                                                std::span<const PhotoId> ids, ExportMode mode);

}  // namespace kavelon_export
