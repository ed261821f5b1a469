#pragma once
// Grid thumbnails are kept only for frames near what the grid shows: the
// others are released and forgotten by the load session, so they are
// asked for again (and come from the store) when they are scrolled back
// into view. Texture memory stays within a few screens whatever the
// gallery's size.

#include <cstddef>
#include <span>
#include <unordered_map>
#include <vector>

#include "kavelon_domain/ids.hpp"
#include "kavelon_gallery/gallery.hpp"
#include "kavelon_ui/texture_manager.hpp"

namespace kavelon_app {

// Screens kept on each side of the one shown.
inline constexpr std::size_t KEEP_SCREENS = 2;

// Visible positions first .. end - 1.
struct KeepWindow {
    std::size_t first = 0;
    std::size_t end = 0;
    friend bool operator==(const KeepWindow&, const KeepWindow&) = default;
};

// The drawn positions widened by KEEP_SCREENS screens on each side, a
// screen being what was drawn (at least one row), within the visible order.
[[nodiscard]] KeepWindow keep_window(std::size_t first_drawn, std::size_t end_drawn, std::size_t visible_count,
                                     std::size_t columns);

// Releases the textures of photos outside the window and not pinned, and
// gives their ids.
std::vector<kavelon_domain::PhotoId> release_far_thumbnails(
    std::unordered_map<kavelon_domain::PhotoId, kavelon_ui::TextureHandle>& thumbnails,
    std::span<const std::size_t> visible, std::span<const kavelon_gallery::GalleryItem> items, KeepWindow window,
    std::span<const kavelon_domain::PhotoId> pinned, kavelon_ui::TextureManager& textures);

// Bytes of RGBA texture memory the thumbnails hold.
[[nodiscard]] std::size_t resident_bytes(
    const std::unordered_map<kavelon_domain::PhotoId, kavelon_ui::TextureHandle>& thumbnails);

}  // namespace kavelon_app
