// Moving the active frame and the viewer frame within the visible order,
// and what else acts on the visible frames.

#include <algorithm>
#include <unordered_set>
#include <utility>

#include "kavelon_app/app.hpp"

namespace kavelon_app {

namespace {

// Turns an item index into its place in the visible order by a linear search. Nothing is returned
// both for no index and for a frame that the order does not contain.
std::optional<std::size_t> position_of(const std::vector<std::size_t>& order,
                                       std::optional<std::size_t> index) {
    if (!index) return std::nullopt;
    const auto found = std::find(order.begin(), order.end(), *index);
    if (found == order.end()) return std::nullopt;
    return static_cast<std::size_t>(found - order.begin());
}

}  // namespace

// Moves within the visible order and stops at its ends. When the active frame is unset or not
// visible, the first visible frame is taken whatever the offset. The result tells whether the
// active frame changed.
bool KavelonApp::move_active_by(std::int64_t offset) {
    const std::vector<std::size_t> order = visible_indices();
    if (order.empty()) return false;
    auto& active = selection.active;
    const auto at = position_of(order, active);
    if (!at) {
        active = order.front();
        return true;
    }
    // Signed values let the offset be compared with the room on either side before anything is
    // added. With last = 9 and here = 7, an offset of 5 exceeds the room of 2 and gives 9, -10 is
    // below -7 and gives 0, and 1 gives 8.
    const auto last = static_cast<std::int64_t>(order.size() - 1);
    const auto here = static_cast<std::int64_t>(*at);
    // Offsets near the range of the type saturate instead of wrapping.
    const std::int64_t target = offset > last - here ? last : offset < -here ? 0 : here + offset;
    active = order[static_cast<std::size_t>(target)];
    return target != here;
}

// An empty order leaves the active frame as it was.
void KavelonApp::jump_active(bool to_last) {
    const std::vector<std::size_t> order = visible_indices();
    if (!order.empty()) selection.active = to_last ? order.back() : order.front();
}

// The range check covers an open index that no longer fits the current items.
std::optional<PhotoId> KavelonApp::lightbox_id() const {
    const auto index = viewer.open_index;
    if (!index || !gallery.gallery || *index >= gallery.gallery->items.size()) return std::nullopt;
    return gallery.gallery->items[*index].id;
}

void KavelonApp::jump_lightbox(bool to_last) {
    if (!viewer.open_index) return;
    const std::vector<std::size_t> order = visible_indices();
    if (!order.empty()) viewer.open_index = to_last ? order.back() : order.front();
}

// Paging does not wrap. At position 0, going back stays at 0; going forward from the last frame
// gives a position equal to the size, which the check below rejects. A shown frame outside the
// visible order stays open.
void KavelonApp::page_lightbox(bool forward) {
    if (!viewer.open_index) return;
    const std::vector<std::size_t> order = visible_indices();
    const auto at = position_of(order, viewer.open_index);
    if (!at) return;
    const std::size_t next = forward ? *at + 1 : (*at == 0 ? 0 : *at - 1);
    if (next < order.size()) viewer.open_index = order[next];
}

void KavelonApp::close_lightbox() {
    viewer.open_index.reset();
    // The flag is read and cleared in one step, so a later close does not return to the comparison
    // by mistake.
    const bool back = std::exchange(viewer.opened_from_comparison, false);
    if (back && compare.open) chrome.central_view = kavelon_domain::AppState::Comparing;
}

// Takes the visible frames out of the deletion queue. Marks on frames outside the visible order
// stay, in their old order, and the result is persisted.
void KavelonApp::clear_visible_marks() {
    if (!gallery.gallery) return;
    auto& queue = catalogue.marks.panel().queue;
    // One pass over the marks: removing them one by one would search the
    // list once per visible frame.
    std::unordered_set<PhotoId> visible;
    // Indices are used unchecked here, so visible_indices must name only existing items.
    for (const std::size_t i : visible_indices()) visible.insert(gallery.gallery->items[i].id);
    std::vector<PhotoId> kept;
    for (const PhotoId& id : queue.ids()) {
        if (!visible.contains(id)) kept.push_back(id);
    }
    queue = kavelon_domain::DeletionQueue(kept);
    catalogue.marks.persist_deletion();
}

void KavelonApp::queue_thumbnail_requests(std::span<const std::size_t> indices) {
    if (!gallery.gallery || !gallery.load_session) return;
    const auto& items = gallery.gallery->items;
    std::vector<kavelon_preview::ThumbnailRequest> cells;
    cells.reserve(indices.size());
    for (const std::size_t i : indices) {
        // Frames without a media path have nothing to load from and are left out of the batch.
        if (i < items.size() && items[i].media_path) cells.push_back({items[i].id, *items[i].media_path});
    }
    gallery.load_session->request_thumbnails(cells);
}

// checked keeps the order in which frames were ticked, while checked_set answers membership
// quickly. Both must change together, or a later toggle would add a frame twice or fail to remove
// it.
void KavelonApp::toggle_checked(const PhotoId& id) {
    auto& checked = selection.checked;
    if (selection.checked_set.erase(id) > 0) {
        std::erase(checked, id);
        return;
    }
    selection.checked_set.insert(id);
    checked.push_back(id);
}

}  // namespace kavelon_app
