// Opening the viewer and moving the active frame within the visible order;
// a page move also scrolls the grid by a page.

#include <algorithm>

#include "kavelon_app/keys/page_scroll.hpp"
#include "keys/key_steps.hpp"

namespace kavelon_app::key_steps {

namespace {

// Opens the active frame, or the first visible one when no active index lies inside the gallery;
// with nothing visible the viewer stays closed.
void open_viewer(KavelonApp& app) {
    const auto& shown = app.gallery.gallery;
    const auto active = app.selection.active;
    if (shown && active && *active < shown->items.size()) {
        app.viewer.open_index = active;
        return;
    }
    const std::vector<std::size_t> order = app.visible_indices();
    if (!order.empty()) app.viewer.open_index = order.front();
}

// The later key of a pair wins: `forward` is checked first.
std::int64_t step_of(bool back, bool forward, std::uint32_t size) {
    // A size of 0 moves by 1; with a size of 4, back gives -4 and both keys together give 4.
    const auto n = static_cast<std::int64_t>(std::max<std::uint32_t>(size, 1));
    if (forward) return n;
    return back ? -n : 0;
}

void page(KavelonApp& app, const GalleryKeys& keys) {
    auto& area = app.gallery;
    const std::int64_t step = step_of(keys[Action::GalleryPageUp], keys[Action::GalleryPageDown], area.page_frames);
    // The grid scrolls only when the active frame has moved.
    if (step == 0 || !app.move_active_by(step)) return;
    // Measured offsets are preferred, first for a page down and second for a page up; without them
    // the target is worked out from an even row step.
    if (area.page_offsets) {
        area.scroll_target = step > 0 ? area.page_offsets->first : area.page_offsets->second;
    } else {
        area.scroll_target =
            page_scroll_target(area.scroll_offset, area.row_step, area.page_frames, area.columns, step > 0);
    }
}

}  // namespace

void gallery_moves(KavelonApp& app, const GalleryKeys& keys) {
    // Runs before the moves, so the viewer opens on the frame active until now.
    if (keys[Action::GalleryOpenViewer]) open_viewer(app);
    // The back key wins here, unlike in step_of.
    if (keys[Action::GalleryPrevious]) {
        app.move_active_by(-1);
    } else if (keys[Action::GalleryNext]) {
        app.move_active_by(1);
    }
    const std::int64_t row = step_of(keys[Action::GalleryRowUp], keys[Action::GalleryRowDown], app.gallery.columns);
    if (row != 0) app.move_active_by(row);
    page(app, keys);
    // With both pressed the last frame wins, as its jump runs later.
    if (keys[Action::GalleryFirst]) app.jump_active(false);
    if (keys[Action::GalleryLast]) app.jump_active(true);
}

}  // namespace kavelon_app::key_steps
