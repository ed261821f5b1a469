#include "kavelon_export/outputs.hpp"

#include <algorithm>
#include <string_view>
#include <unordered_map>

#include "kavelon_edit/recipes/stored_edits.hpp"
#include "kavelon_export/layout.hpp"
#include "kavelon_i18n/i18n.hpp"
#include "kavelon_i18n/keys.hpp"
#include "kavelon_tags/tag_catalog.hpp"

namespace kavelon_export {

namespace {

using kavelon_gallery::GalleryItem;
using kavelon_settings::TagRule;

// A tag as the layout uses it, worked out once per collection.
struct LayoutTag {
    bool kept = false;
    std::string folders;  // its sanitised pieces, "/"-joined; may be empty
};

class TagFolders {
public:
    TagFolders(const kavelon_tags::TagCatalog* catalog, TagRule rule) : catalog_(catalog), rule_(rule) {
        if (!catalog_) return;
        ordered_ = catalog_->tags_by_order();
        for (const auto& tag : ordered_) {
            const std::string& name = tag.name.text();
            LayoutTag entry;
            entry.kept = !name.starts_with('!') && (rule != TagRule::Enabled || tag.exported);
            routing::push_tag_path(entry.folders, name);
            order_.try_emplace(tag.id.text(), tags_.size());
            tags_.push_back(std::move(entry));
        }
    }

    // The frame's tag folders in export order, as one relative path.
    std::string folders_of(const PhotoId& photo) {
        std::string path;
        if (!catalog_ || tags_.empty()) return path;
        picked_.clear();
        catalog_->visit_tag_ids(photo, [&](const kavelon_domain::TagId& id) {
            const auto found = order_.find(id.text());
            if (found != order_.end() && tags_[found->second].kept) picked_.push_back(found->second);
        });
        std::ranges::sort(picked_);
        if (rule_ == TagRule::First && picked_.size() > 1) picked_.resize(1);
        for (std::size_t index : picked_) routing::push_component(path, tags_[index].folders);
        return path;
    }

private:
    const kavelon_tags::TagCatalog* catalog_;
    TagRule rule_;
    std::vector<kavelon_domain::Tag> ordered_;  // owns the keys of `order_`
    std::vector<LayoutTag> tags_;
    std::unordered_map<std::string_view, std::size_t> order_;
    std::vector<std::size_t> picked_;
};

// Item positions by id, first match in gallery order, in one flat table:
// planning runs on the UI thread and must not cost a node per item.
class ItemSlots {
public:
    explicit ItemSlots(const std::vector<GalleryItem>& items) {
        std::size_t size = 16;
        while (size < items.size() * 2) size *= 2;
        slots_.assign(size, 0);
        for (std::size_t i = 0; i < items.size(); ++i) {
            for (std::size_t at = hash(items[i].id) & (size - 1);; at = (at + 1) & (size - 1)) {
                if (slots_[at] == 0) {
                    slots_[at] = i + 1;
                    break;
                }
                if (items[slots_[at] - 1].id == items[i].id) break;  // the first one stays
            }
        }
    }
    std::optional<std::size_t> find(const std::vector<GalleryItem>& items, const PhotoId& id) const {
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t at = hash(id) & mask; slots_[at] != 0; at = (at + 1) & mask) {
            if (items[slots_[at] - 1].id == id) return slots_[at] - 1;
        }
        return std::nullopt;
    }

private:
    static std::size_t hash(const PhotoId& id) { return std::hash<std::string_view>{}(id.view()); }
    std::vector<std::size_t> slots_;
};

Orientation orientation_of(const GalleryItem& item, bool by_orientation) {
    if (!by_orientation || !item.dimensions) return Orientation::None;
    const auto [width, height] = *item.dimensions;
    return height <= width ? Orientation::Landscape : Orientation::Portrait;
}

// The folders one frame lands in, in layout order.
std::vector<std::string> target_folders(const ExportLayoutSetting& layout, const GalleryItem& item,
                                        const std::string& root, const std::string& tag_path) {
    const Orientation orientation = orientation_of(item, layout.by_orientation);
    const auto level = [&](std::string_view format, bool with_tags) {
        std::string path = root;
        routing::push_component(path, format);
        routing::push_component(path, orientation_folder(orientation));
        if (with_tags) routing::push_component(path, tag_path);
        return path;
    };
    std::vector<std::string> folders;
    if (layout.for_print) {
        for (const std::string& token : layout.formats) {
            const PrintFormat* format = print_format(token);
            if (!format) continue;
            if (item.dimensions &&
                !passes_resolution(*format, item.dimensions->first, item.dimensions->second, layout.dpi)) {
                continue;
            }
            folders.push_back(level(routing::sanitize_component(token).value_or(""), true));
        }
        if (folders.empty()) folders.push_back(level({}, false));
    } else if (layout.by_tags) {
        folders.push_back(level({}, true));
    } else {
        folders.emplace_back();
    }
    return folders;
}

bool uses_root(const ExportLayoutSetting& layout) { return layout.by_tags || layout.for_print; }

}  // namespace

RecipeLookup stored_recipe_lookup(const kavelon_edit::StoredEdits& edits) {
    return [&edits](const GalleryItem& item) -> std::optional<EditRecipe> {
        if (!item.media_path) return std::nullopt;
        return edits.stored_recipe(item.id, *item.media_path, item.version);
    };
}

std::expected<void, std::string> check_export_root(const ExportLayoutSetting& layout) {
    if (!uses_root(layout) || kavelon_settings::is_plain_folder_name(layout.root)) return {};
    return std::unexpected(i18n::tr_format(i18n::keys::the_export_root_arg0_cannot_be_used,
                                           {{"arg0", i18n::Arg::text(layout.root)}}));
}

std::expected<ExportOutputs, std::string> collect_export_outputs(const ExportSource& source,
                                                                std::span<const PhotoId> ids, ExportMode mode) {
    if (auto checked = check_export_root(source.layout); !checked) return std::unexpected(checked.error());
    ExportOutputs result;
    if (!source.gallery) return result;
    const auto& items = source.gallery->items;
    const ItemSlots by_id(items);

    const std::string root = routing::sanitize_component(source.layout.root).value_or("");
    TagFolders tags(uses_root(source.layout) ? source.tags : nullptr, source.layout.tag_rule);
    result.outputs.reserve(ids.size());
    for (const PhotoId& id : ids) {
        const auto found = by_id.find(items, id);
        if (!found) continue;
        const GalleryItem& item = items[*found];
        if (!item.media_path) {
            ++result.missing;
            continue;
        }
        const bool with_original = mode != ExportMode::Edited;
        SharedRecipe edited;
        if (mode != ExportMode::Originals) {
            std::optional<EditRecipe> saved = source.recipe ? source.recipe(item) : std::nullopt;
            if (saved) {
                edited = std::move(*saved);
            } else if (mode == ExportMode::Edited) {
                edited = EditRecipe{};
            }
        }
        const std::string media = item.media_path->string();
        for (std::string& dir : target_folders(source.layout, item, root, tags.folders_of(item.id))) {
            if (with_original) result.outputs.push_back({media, item.name, dir, item.size, std::nullopt, true});
            if (edited) result.outputs.push_back({media, item.name, std::move(dir), item.size, edited, false});
        }
        ++result.frames;
    }
    return result;
}

}  // namespace kavelon_export
