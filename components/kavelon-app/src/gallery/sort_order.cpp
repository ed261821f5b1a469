// A new sort order for the installed gallery, keeping the user's place.

#include "kavelon_app/app.hpp"

namespace kavelon_app {

namespace {

// Gives nothing for a missing gallery, an unset index or one past the end, so callers can pass
// stale positions.
std::optional<PhotoId> photo_at(const std::optional<kavelon_gallery::Gallery>& gallery,
                                std::optional<std::size_t> index) {
    if (!gallery || !index || *index >= gallery->items.size()) return std::nullopt;
    return gallery->items[*index].id;
}

std::optional<std::size_t> first_with(const kavelon_gallery::Gallery& gallery,
                                      const std::optional<PhotoId>& id) {
    if (!id) return std::nullopt;
    for (std::size_t i = 0; i < gallery.items.size(); ++i) {
        if (gallery.items[i].id == *id) return i;
    }
    return std::nullopt;
}

}  // namespace

// Sorting changes positions but not ids, so the active and the shown frame are remembered by id
// and looked up again after the rebuild.
void KavelonApp::apply_sort() {
    const auto active = photo_at(gallery.gallery, selection.active);
    const auto shown = photo_at(gallery.gallery, viewer.open_index);
    // Cleared before the check below, so without a gallery no old position survives. A frame not
    // found after the rebuild also leaves its index empty.
    selection.active.reset();
    viewer.open_index.reset();
    if (!gallery.gallery) return;
    gallery.gallery->sort = gallery.sort;
    gallery.gallery->rebuild();
    selection.active = first_with(*gallery.gallery, active);
    viewer.open_index = first_with(*gallery.gallery, shown);
}

}  // namespace kavelon_app
