// The viewer's keys: closing first, and nothing else in the frame that
// closed it; then paging, the panels and the shown frame's marks.

#include "keys/key_steps.hpp"

namespace kavelon_app::key_steps {

namespace {

void page(KavelonApp& app, const GalleryKeys& keys) {
    if (keys[Action::GalleryPrevious] || keys[Action::GalleryPageUp]) {
        app.page_lightbox(false);
    } else if (keys[Action::GalleryNext] || keys[Action::GalleryPageDown]) {
        app.page_lightbox(true);
    }
    if (keys[Action::GalleryFirst]) app.jump_lightbox(false);
    if (keys[Action::GalleryLast]) app.jump_lightbox(true);
}

void panels(KavelonApp& app, const GalleryKeys& keys) {
    if (keys[Action::ViewerGrid]) {
        app.viewer.overlay.visible = !app.viewer.overlay.visible;
        app.persist_overlay();
    }
    if (keys[Action::ViewHistogram]) {
        app.gallery.ui.histogram = !app.gallery.ui.histogram;
        app.persist_gallery_ui();
    }
    if (keys[Action::ViewExif]) {
        app.gallery.ui.exif = !app.gallery.ui.exif;
        app.persist_gallery_ui();
    }
}

}  // namespace

void viewer_steps(KavelonApp& app, const GalleryKeys& keys) {
    if (keys[Action::ViewerClose] || keys[Action::GalleryOpenViewer]) {
        app.close_lightbox();
        return;
    }
    page(app, keys);
    panels(app, keys);
    // The frame paged to, if the keys above paged.
    const auto shown = app.lightbox_id();
    if (!shown) return;
    if (keys[Action::GallerySelect]) app.toggle_selection(*shown);
    if (keys[Action::GalleryMarkRejected]) app.catalogue.marks.toggle_reject(*shown);
}

}  // namespace kavelon_app::key_steps
