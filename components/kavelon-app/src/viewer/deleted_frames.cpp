// Frames that went to the trash leave every per-photo map, the gallery and
// the preview store.

#include <unordered_set>

#include "kavelon_app/app.hpp"
#include "kavelon_preview/media_source.hpp"
#include "kavelon_preview/thumbnails.hpp"

namespace kavelon_app {

std::optional<std::uint64_t> thumbnail_key_of(const std::filesystem::path& media_path,
                                              kavelon_domain::HashAlgorithm algorithm) {
    const auto hash = kavelon_preview::media_source::preview_content_hash(media_path);
    if (!hash) return std::nullopt;
    return *hash ^ kavelon_preview::cache_salt(algorithm);
}

void KavelonApp::forget_deleted_frames(std::span<const DeletedFrame> moved, kavelon_ui::UiContext& ctx) {
    for (const DeletedFrame& frame : moved) {
        const PhotoId& id = frame.id;
        if (selection.comparison.contains(id)) (void)selection.comparison.toggle(id);
        if (const auto thumb = gallery.thumbnails.find(id); thumb != gallery.thumbnails.end()) {
            ctx.textures().destroy(thumb->second);
            gallery.thumbnails.erase(thumb);
        }
        gallery.thumbnail_errors.erase(id);
        viewer.preview_cache.remove(id);
        forget_preview_of(id);
        if (viewer.held_original && viewer.held_original->first == id) viewer.held_original.reset();
        purge_stored_previews(frame);
    }
    if (moved.empty()) return;
    // One pass and one rebuild for the whole run: a search per frame costs
    // the frame that applies a large run.
    if (gallery.gallery) {
        std::unordered_set<PhotoId> gone;
        for (const DeletedFrame& frame : moved) gone.insert(frame.id);
        const std::size_t before = gallery.gallery->items.size();
        std::erase_if(gallery.gallery->items, [&](const auto& item) { return gone.contains(item.id); });
        if (gallery.gallery->items.size() != before) gallery.gallery->rebuild();
    }
    selection.active.reset();
    viewer.open_index.reset();
    viewer.opened_from_comparison = false;
}

// Every key a viewer tier of the photo came under, and its thumbnail's:
// the one recorded when it arrived, else the one taken before the move.
void KavelonApp::purge_stored_previews(const DeletedFrame& frame) {
    std::set<std::uint64_t> keys;
    if (auto node = gallery.preview_keys.extract(frame.id)) keys = std::move(node.mapped());
    const auto recorded = gallery.thumbnail_keys.extract(frame.id);
    if (!backends.preview_store) return;
    if (recorded) {
        keys.insert(recorded.mapped());
    } else if (frame.thumbnail_key) {
        keys.insert(*frame.thumbnail_key);
    }
    for (const std::uint64_t key : keys) {
        for (const kavelon_preview::PreviewSize tier : kavelon_preview::ALL_PREVIEW_SIZES) {
            backends.preview_store->remove(key, tier);
        }
    }
}

}  // namespace kavelon_app
