/*
 * Decides which thumbnail textures stay loaded as the gallery scrolls. The drawn range is widened
 * into a window of positions in the visible order, and textures of photos that are neither inside
 * it nor pinned are destroyed and dropped from the map. The returned ids tell the caller what was
 * released.
 */
#include "kavelon_app/gallery/thumbnail_residency.hpp"

#include <algorithm>
#include <unordered_set>

namespace kavelon_app {

KeepWindow keep_window(std::size_t first_drawn, std::size_t end_drawn, std::size_t visible_count,
                       std::size_t columns) {
    end_drawn = std::min(end_drawn, visible_count);
    first_drawn = std::min(first_drawn, end_drawn);
    // One screen is what was drawn, but at least a row: positions 40 to 52 in 4 columns give 12,
    // an empty range gives 4.
    const std::size_t screen = std::max({end_drawn - first_drawn, columns, std::size_t{1}});
    const std::size_t reach = screen * KEEP_SCREENS;
    // Compared before subtracting, because an unsigned difference below zero would wrap.
    return {first_drawn > reach ? first_drawn - reach : 0, std::min(visible_count, end_drawn + reach)};
}

std::vector<kavelon_domain::PhotoId> release_far_thumbnails(
    std::unordered_map<kavelon_domain::PhotoId, kavelon_ui::TextureHandle>& thumbnails,
    std::span<const std::size_t> visible, std::span<const kavelon_gallery::GalleryItem> items, KeepWindow window,
    std::span<const kavelon_domain::PhotoId> pinned, kavelon_ui::TextureManager& textures) {
    std::vector<kavelon_domain::PhotoId> released;
    if (thumbnails.empty()) return released;
    std::unordered_set<kavelon_domain::PhotoId> kept(pinned.begin(), pinned.end());
    for (std::size_t pos = window.first; pos < window.end && pos < visible.size(); ++pos) {
        if (visible[pos] < items.size()) kept.insert(items[visible[pos]].id);
    }
    for (auto it = thumbnails.begin(); it != thumbnails.end();) {
        if (kept.contains(it->first)) {
            ++it;
            continue;
        }
        // Destroyed before the erase, which removes the handle along with its entry.
        textures.destroy(it->second);
        released.push_back(it->first);
        it = thumbnails.erase(it);
    }
    return released;
}

std::size_t resident_bytes(const std::unordered_map<kavelon_domain::PhotoId, kavelon_ui::TextureHandle>& thumbnails) {
    std::size_t bytes = 0;
    for (const auto& [id, texture] : thumbnails) {
        // Negative sizes count as zero before the unsigned cast; 320 by 240 at four bytes a pixel
        // adds 307,200.
        bytes += static_cast<std::size_t>(std::max(0, texture.width)) * static_cast<std::size_t>(std::max(0, texture.height)) * 4;
    }
    return bytes;
}

}  // namespace kavelon_app
