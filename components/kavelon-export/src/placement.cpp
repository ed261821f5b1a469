/*
 * Turns chosen photo ids into output records that refer to gallery items, folders and recipes by
 * index. place resolves the ids, finds each frame's tag set and recipe slot, and hands the frames
 * to lay_out, which asks one Layouter for a frame's folders and writes the outputs folder by
 * folder. Folder strings live in a FolderTable, so outputs that share a folder share its number.
 * The indices hold only beside the vectors they were made with: the gallery's items,
 * Placements::folders and Placements::recipes.
 */
#include "placement.hpp"

#include <unordered_map>

#include "item_slots.hpp"
#include "kavelon_export/layout.hpp"

namespace kavelon_export::placement {

namespace {

using kavelon_gallery::GalleryItem;

Orientation orientation_of(const GalleryItem& item, bool by_orientation) {
    // Without dimensions there is nothing to compare, so the frame gets None. A square counts as
    // landscape: 3000 by 3000 meets height <= width, 2000 by 3000 does not.
    if (!by_orientation || !item.dimensions) return Orientation::None;
    const auto [width, height] = *item.dimensions;
    return height <= width ? Orientation::Landscape : Orientation::Portrait;
}

// Frames share few folders: each is built once, from its format, its
// orientation and its tags, and named by its number after that.
class FolderTable {
public:
    FolderTable(std::string root, const TagPicks& picks) : root_(std::move(root)), picks_(picks) {}

    // Under the root: the format (a position among the known print
    // formats, or -1), the orientation and the tags (when given).
    std::uint32_t laid_out(int format, std::string_view format_name, Orientation orientation,
                           std::optional<std::uint32_t> tags) {
        // Each part has its own bits: the tag set from 32, the has-tags flag at 24, the
        // orientation from 16, the format below that. The flag keeps tag set 0 apart from no tags
        // at all. Format -1 becomes 1 and position 0 becomes 2, which leaves key 0 to target().
        const std::uint64_t key =
            (std::uint64_t{tags.value_or(0)} << 32) | (std::uint64_t{tags.has_value()} << 24) |
            (static_cast<std::uint64_t>(orientation) << 16) | static_cast<std::uint16_t>(format + 2);
        return intern(key, [&] {
            std::string path = root_;
            routing::push_component(path, format_name);
            routing::push_component(path, orientation_folder(orientation));
            if (tags) routing::push_component(path, picks_.folders(*tags));
            return path;
        });
    }
    // The export target itself.
    std::uint32_t target() {
        return intern(0, [] { return std::string(); });
    }
    // The numbers in ids_ stay behind without their paths, so no folder may be asked for after
    // this.
    std::vector<std::string> take() { return std::move(folders_); }

private:
    template <class Build>
    std::uint32_t intern(std::uint64_t key, Build build) {
        // The size before the push is the index the new path will get: with three folders stored,
        // a new key becomes 3. Both containers must therefore grow together.
        const auto [at, added] = ids_.try_emplace(key, static_cast<std::uint32_t>(folders_.size()));
        if (added) folders_.push_back(build());
        return at->second;
    }

    std::string root_;
    // Held by reference, so the picks must outlive the table.
    const TagPicks& picks_;
    std::unordered_map<std::uint64_t, std::uint32_t> ids_;
    std::vector<std::string> folders_;
};

struct KnownFormat {
    const PrintFormat* format;
    std::string name;  // the token, sanitised
};

// The print formats of the layout that are known, in its order.
std::vector<KnownFormat> known_formats(const ExportLayoutSetting& layout) {
    std::vector<KnownFormat> known;
    for (const std::string& token : layout.formats) {
        // Unknown tokens are dropped, so positions count known formats only: in known, unknown,
        // known, the last one gets position 1.
        if (const PrintFormat* format = print_format(token)) {
            known.push_back({format, routing::sanitize_component(token).value_or("")});
        }
    }
    return known;
}

// What stays the same for every frame of one layout.
class Layouter {
public:
    Layouter(const ExportLayoutSetting& layout, const TagPicks& picks)
        : layout_(layout),
          folders_(routing::sanitize_component(layout.root).value_or(""), picks),
          formats_(known_formats(layout)) {}

    // The folders one frame lands in, in layout order; at least one.
    void targets(const GalleryItem& item, std::uint32_t tags, std::vector<std::uint32_t>& out) {
        out.clear();
        const Orientation orientation = orientation_of(item, layout_.by_orientation);
        if (layout_.for_print) {
            const auto& dims = item.dimensions;
            for (std::size_t f = 0; f < formats_.size(); ++f) {
                // The resolution test needs dimensions; a frame without them is laid out in every
                // known format.
                if (dims && !passes_resolution(*formats_[f].format, dims->first, dims->second, layout_.dpi))
                    continue;
                out.push_back(folders_.laid_out(static_cast<int>(f), formats_[f].name, orientation, tags));
            }
            // With no known format, or none the frame has enough resolution for, it still gets one
            // folder, without format and tags.
            if (out.empty()) out.push_back(folders_.laid_out(-1, {}, orientation, std::nullopt));
        } else if (layout_.by_tags) {
            out.push_back(folders_.laid_out(-1, {}, orientation, tags));
        } else {
            out.push_back(folders_.target());
        }
    }
    std::vector<std::string> take_folders() { return folders_.take(); }

private:
    const ExportLayoutSetting& layout_;
    FolderTable folders_;
    std::vector<KnownFormat> formats_;
};

}  // namespace

// The result is the index of the recipe just pushed, so with two stored the next frame gets 2. A
// default recipe goes in only in the edited mode, since the both mode returns early when nothing
// was saved.
std::uint32_t recipe_slot(ExportMode mode, SharedRecipe saved, std::vector<SharedRecipe>& recipes) {
    if (!has_edited_copy(mode, saved.has_value())) return NO_RECIPE;
    recipes.push_back(saved ? std::move(saved) : SharedRecipe(EditRecipe{}));
    return static_cast<std::uint32_t>(recipes.size() - 1);
}

Placements lay_out(const ExportLayoutSetting& layout, const std::vector<GalleryItem>& items,
                   std::span<const Frame> frames, const TagPicks& picks, ExportMode mode) {
    Placements out;
    Layouter layouter(layout, picks);
    std::vector<std::uint32_t> targets;
    out.outputs.reserve(frames.size());
    for (const Frame& frame : frames) {
        layouter.targets(items[frame.item], frame.picks, targets);
        for (const std::uint32_t folder : targets) {
            // The original comes before its edited copy in each folder: two folders in the both
            // mode with a recipe give original, copy, original, copy. The copy depends on the
            // frame's recipe alone, so callers must leave that at NO_RECIPE for the originals
            // mode.
            if (mode != ExportMode::Edited) out.outputs.push_back({frame.item, folder, NO_RECIPE});
            if (frame.recipe != NO_RECIPE) out.outputs.push_back({frame.item, folder, frame.recipe});
        }
    }
    out.folders = layouter.take_folders();
    out.frames = frames.size();
    return out;
}

Placements place(const ExportSource& source, std::span<const PhotoId> ids, ExportMode mode,
                 const RecipeOf& recipe_of) {
    if (!source.gallery) return {};
    const auto& items = source.gallery->items;
    const ItemSlots by_id(items);
    // A layout that ignores the root gets no catalogue, and each frame then falls into set 0
    // without its tags being read.
    TagPicks picks(uses_root(source.layout) ? source.tags : nullptr, source.layout.tag_rule);
    std::vector<Frame> frames;
    std::vector<SharedRecipe> recipes;
    std::size_t missing = 0;
    for (const PhotoId& id : ids) {
        const auto found = by_id.find(id);
        // Ids that are not in the gallery are passed over uncounted; missing counts only items
        // without a media path.
        if (!found) continue;
        const GalleryItem& item = items[*found];
        if (!item.media_path) {
            ++missing;
            continue;
        }
        // Originals need no recipe, so none is fetched. Testing recipe_of first matters because
        // calling an empty std::function throws.
        const SharedRecipe saved =
            mode != ExportMode::Originals && recipe_of ? recipe_of(item) : SharedRecipe();
        frames.push_back({*found, picks.of(item.id), recipe_slot(mode, saved, recipes)});
    }
    Placements out = lay_out(source.layout, items, frames, picks, mode);
    out.recipes = std::move(recipes);
    out.missing = missing;
    return out;
}

}  // namespace kavelon_export::placement
