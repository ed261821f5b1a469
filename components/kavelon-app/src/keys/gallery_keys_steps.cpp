// The gallery's keys in their fixed order: the panels and the view, the
// moves, then the selection and the marks.

#include <algorithm>

#include "kavelon_app/keys/page_scroll.hpp"
#include "keys/key_steps.hpp"

namespace kavelon_app {

// Twelve frames in 4 columns make 3 rows; with a row step of 100 a page down from 500 gives 800
// and a page up from 200 stops at 0. The end of the list is not known here; virtual_bands clamps
// to it.
float page_scroll_target(float offset, float row_step, std::uint32_t page_frames, std::uint32_t columns,
                         bool down) {
    // A count of zero is taken as 1, which keeps the division defined.
    const double rows = static_cast<double>(std::max<std::uint32_t>(page_frames, 1)) /
                        static_cast<double>(std::max<std::uint32_t>(columns, 1));
    // A page shorter than a row still moves by one row.
    const double travel = std::max(rows, 1.0) * static_cast<double>(row_step);
    const double target = static_cast<double>(offset) + (down ? travel : -travel);
    return static_cast<float>(std::max(target, 0.0));
}

namespace key_steps {

void gallery_steps(KavelonApp& app, const GalleryKeys& keys, kavelon_ui::UiContext& ctx) {
    auto& ui = app.gallery.ui;
    if (keys[Action::GalleryToolbar]) {
        app.set_fullscreen(!ui.fullscreen);
        ctx.repainter()->request_repaint();
    }
    if (keys[Action::GalleryGroupByDay]) {
        ui.group_by_day = !ui.group_by_day;
        app.persist_gallery_ui();
    }
    if (keys[Action::GalleryCycleView]) {
        app.gallery.view_mode = kavelon_settings::next_view_mode(app.gallery.view_mode);
        app.persist_gallery_view();
    }
    // Moves come first, so a mark made in the same pass lands on the frame just made active.
    gallery_moves(app, keys);
    gallery_marks(app, keys, ctx);
}

}  // namespace key_steps

}  // namespace kavelon_app
