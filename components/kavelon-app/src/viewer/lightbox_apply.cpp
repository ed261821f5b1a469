// What the viewer's controls and keys asked for in one frame, applied
// after its window in a fixed order, so that each step sees the ones
// before it: the recipe, the editor, closing, paging, the frame's marks,
// the panels, the clipboard, tags and last the comparison.

#include <utility>

#include "kavelon_app/viewer/geometry.hpp"
#include "kavelon_i18n/keys.hpp"
#include "kavelon_preview/scale.hpp"
#include "viewer/lightbox.hpp"

namespace kavelon_app {

namespace {

namespace keys = i18n::keys;
using viewer::LightboxFrame;
using viewer::LightboxRequests;
using viewer::Rotation;

// Reset is applied before the turn, so both in one frame leave a default recipe with just that
// turn. A left turn adds 3 instead of subtracting 1, which keeps the unsigned value from wrapping:
// 0 becomes 3, and a right turn takes 3 back to 0.
kavelon_domain::EditRecipe turned(kavelon_domain::EditRecipe recipe, const LightboxRequests& r) {
    if (r.reset) recipe = {};
    const unsigned q = recipe.rotation_quarters;
    if (r.rotation == Rotation::Right) recipe.rotation_quarters = static_cast<std::uint8_t>((q + 1) % 4);
    if (r.rotation == Rotation::Left) recipe.rotation_quarters = static_cast<std::uint8_t>((q + 3) % 4);
    return recipe;
}

// The shown frame's decoded pixels, at most 2048 on the longer side.
void copy_image(KavelonApp& app, kavelon_ui::UiContext& ctx) {
    // The id is read here, after closing and paging have run, so it names the photo open at this
    // step and not necessarily the one in the prepared frame.
    const auto shown = app.lightbox_id();
    if (!shown) return;
    const auto& held = app.viewer.lightbox_image;
    // Pixels held for another photo count as still loading, so a wrong picture is not copied.
    if (!held || held->id != *shown) {
        app.chrome.status = i18n::Message(keys::loading_dots);
        return;
    }
    const auto [w, h] = viewer::clipboard_size(held->image.width, held->image.height);
    // Either branch gives a separate image, so moving its pixels out below leaves the held one
    // intact for a later copy.
    kavelon_image::Rgba8Image image = w == held->image.width && h == held->image.height
                                          ? held->image
                                          : kavelon_preview::box_scale(held->image, {w, h});
    ctx.copy_image(image.width, image.height, std::move(image.pixels));
    app.chrome.status = i18n::Message(keys::image_copied_to_the_clipboard);
    app.chrome.toasts.push(ctx, app.chrome.status, kavelon_ui::ToastKind::Success);
}

}  // namespace

void viewer::apply_requests(KavelonApp& app, const LightboxRequests& r, const LightboxFrame& frame,
                            kavelon_ui::UiContext& ctx) {
    // The recipe changes only while the open index is still the one this frame was prepared for.
    const bool same_frame = app.viewer.open_index == frame.index;
    if (same_frame && frame.path && (r.rotation != Rotation::None || r.reset)) {
        app.set_lightbox_recipe(frame.id, *frame.path, turned(app.lightbox_recipe_for(frame.id), r));
    }
    // Reads the recipe again, after the step above, so a turn asked for in the same frame is taken
    // into account.
    if (r.edit) app.start_single_editor(ctx, app.lightbox_recipe_for(frame.id));
    if (r.close) app.close_lightbox();
    if (r.page && app.viewer.open_index) app.page_lightbox(*r.page == viewer::PageDirection::Next);
    // Picks, marks and tags go by the prepared frame's id, so they reach the photo the user was
    // looking at even if paging has moved on.
    if (r.toggle_pick) app.toggle_selection(frame.id);
    if (r.toggle_mark) app.catalogue.marks.toggle_reject(frame.id);
    if (r.histogram_toggled) {
        app.gallery.ui.histogram = !app.gallery.ui.histogram;
        app.persist_gallery_ui();
    }
    if (r.exif_toggled) {
        app.gallery.ui.exif = !app.gallery.ui.exif;
        app.persist_gallery_ui();
    }
    if (r.copy_image) copy_image(app, ctx);
    if (r.copy_text) app.copy_clipboard_text(ctx, r.copy_text->text, r.copy_text->kind);
    if (r.toggle_tag) app.catalogue.tags.toggle_tag_on(frame.id, *r.toggle_tag);
    if (r.create_tag) app.catalogue.tags.create_tag_on_frame(frame.id, r.create_tag->name, r.create_tag->color);
    if (r.clear_selection) {
        app.selection.comparison.clear();
        app.chrome.status = i18n::Message(keys::comparison_selection_reset);
    }
    if (r.start_comparison) (void)app.start_comparison(ctx);
}

}  // namespace kavelon_app
