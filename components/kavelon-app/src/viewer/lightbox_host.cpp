// The viewer while it is open: the shown frame prepared, the window drawn
// over the content area, then what the user asked for applied.

#include <algorithm>

#include <imgui.h>

#include "kavelon_app/gallery/gallery_cell.hpp"
#include "keys/key_steps.hpp"
#include "viewer/lightbox.hpp"
#include "viewer/release.hpp"

namespace kavelon_app {

namespace {

using kavelon_settings::Action;
using viewer::LightboxFrame;

// The work area leaves out space taken by main menu and status bars, so the viewer does not cover
// them.
viewer::Rect content_area() {
    const ImGuiViewport* v = ImGui::GetMainViewport();
    return {{v->WorkPos.x, v->WorkPos.y}, {v->WorkPos.x + v->WorkSize.x, v->WorkPos.y + v->WorkSize.y}};
}

// Finds a gallery index in the visible order and turns it into a 1-based place: index 7 in {4, 7,
// 9} gives 2 of 3. A photo that is not in that order has no place, and the top bar then leaves the
// counter out.
std::optional<std::pair<std::size_t, std::size_t>> place_in(const std::vector<std::size_t>& order, std::size_t index) {
    const auto found = std::ranges::find(order, index);
    if (found == order.end()) return std::nullopt;
    return std::pair{static_cast<std::size_t>(found - order.begin()) + 1, order.size()};
}

}  // namespace

void KavelonApp::render_lightbox(kavelon_ui::UiContext& ctx) {
    if (!viewer.open_index) {
        // Forgotten while nothing is open, so opening the same photo again counts as another view.
        viewer.last_viewed.reset();
        return;
    }
    if (chrome.central_view == kavelon_domain::AppState::Comparing) return;
    // The index may have outlived the gallery it pointed into. prepare_lightbox_frame indexes
    // without a check, so this test has to come first.
    if (!gallery.gallery || *viewer.open_index >= gallery.gallery->items.size()) {
        viewer.open_index.reset();
        viewer.opened_from_comparison = false;
        return;
    }
    LightboxFrame frame = prepare_lightbox_frame(ctx);
    // The window works on this copy. It is written back before the requests are applied, so that
    // whatever they do to the viewer's state is not overwritten.
    viewer::ViewState view{viewer.zoom, {viewer.pan[0], viewer.pan[1]}, viewer.wheel_accumulator, viewer.wheel_zoomed};
    viewer::LightboxRequests requests;
    requests.copy_image = copy_image_key_pressed(ctx);
    // The grid popup edits the overlay in place, so a copy from before the window shows whether
    // there is anything to save.
    const kavelon_domain::OverlaySettings overlay_before = viewer.overlay;
    viewer::draw_lightbox(*this, ctx, content_area(), frame, view, requests);
    viewer.zoom = view.zoom;
    viewer.pan = {view.pan.x, view.pan.y};
    viewer.wheel_accumulator = view.wheel;
    viewer.wheel_zoomed = view.wheel_zoomed;
    if (viewer.overlay != overlay_before) persist_overlay();
    viewer::apply_requests(*this, requests, frame, ctx);
}

viewer::LightboxFrame KavelonApp::prepare_lightbox_frame(kavelon_ui::UiContext& ctx) {
    const kavelon_gallery::GalleryItem& item = gallery.gallery->items[*viewer.open_index];
    LightboxFrame frame;
    frame.index = *viewer.open_index;
    frame.id = item.id;
    frame.name = item.name;
    frame.caption = caption(item);
    frame.path = item.media_path;
    // Counts a view when the photo changes, not per drawn frame: A, A, B, A makes three.
    if (viewer.last_viewed != item.id) {
        ++site.session_counters.photos_viewed;
        viewer.last_viewed = item.id;
    }
    frame.position = place_in(visible_indices(), frame.index);
    frame.picked = selection.comparison.contains(item.id);
    frame.marked = catalogue.marks.is_marked(item.id);
    // Zoom and pan belong to one photo. Their id is separate from last_viewed, which is cleared
    // whenever the viewer is not open.
    if (viewer.zoom_reset_photo != item.id) {
        viewer.zoom = 1.0f;
        viewer.pan = {0.0f, 0.0f};
        viewer.wheel_accumulator = 0.0f;
        viewer.wheel_zoomed = false;
        viewer.zoom_reset_photo = item.id;
    }
    bring_recipe_slot(item);
    frame.edited = !lightbox_recipe_for(item.id).is_identity();
    // Full pixels are kept for the shown photo only; they are handed to release_pixels before the
    // slot is emptied.
    if (viewer.lightbox_image && viewer.lightbox_image->id != item.id) {
        viewer::release_pixels(std::move(viewer.lightbox_image->image));
        viewer.lightbox_image.reset();
    }
    if (viewer.held_original && viewer.held_original->first != item.id) viewer.held_original.reset();
    if (item.media_path) ensure_preview(item.id, *item.media_path, false, ctx);
    frame.preview = viewer.preview_cache.get(item.id);
    if (frame.preview) {
        // The preview wins over the thumbnail; with neither, texture stays empty and the image
        // area shows its loading text.
        frame.texture = *frame.preview;
    } else if (const auto thumb = gallery.thumbnails.find(item.id); thumb != gallery.thumbnails.end()) {
        frame.texture = thumb->second;
    }
    frame.tags = catalogue.tags.catalog().tags();
    frame.frame_tags = catalogue.tags.catalog().tags_for(item.id);
    return frame;
}

bool KavelonApp::copy_image_key_pressed(kavelon_ui::UiContext& ctx) const {
    return key_steps::keyboard_free(*this, ctx) &&
           chrome.key_bindings.pressed(Action::CopyImageToClipboard, ctx.input().keys());
}

}  // namespace kavelon_app
