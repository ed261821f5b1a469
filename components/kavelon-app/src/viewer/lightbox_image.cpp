// The viewer's image area: one read of the frame's input for zoom, paging,
// rotation and the before-and-after gesture, the pan by drag or minimap,
// then the picture with what is painted over it.

#include <cfloat>

#include <imgui.h>

#include "kavelon_app/compare/edited_badge.hpp"
#include "kavelon_app/compare/overlay.hpp"
#include "kavelon_app/viewer/histogram_panel.hpp"
#include "kavelon_app/viewer/minimap.hpp"
#include "kavelon_i18n/keys.hpp"
#include "kavelon_settings/labels.hpp"
#include "viewer/lightbox.hpp"
#include "viewer/preview_request.hpp"

namespace kavelon_app::viewer {

namespace {

using kavelon_settings::Action;

constexpr float LOADING_FONT_SIZE = 14.0f;

ImVec2 im(Vec2 v) { return {v.x, v.y}; }
Vec2 vec(ImVec2 v) { return {v.x, v.y}; }

// Zoom keys and the rotate, reset and edit keys; none while typing.
ZoomKeys read_keys(const KavelonApp& app, const kavelon_ui::FrameInput& in, LightboxRequests& requests) {
    ZoomKeys keys;
    // Default keys mean no zoom input, and the requests stay untouched, so letters typed into a
    // text field do not turn or reset the photo.
    if (in.text_field_active || ImGui::GetIO().WantTextInput) return keys;
    const kavelon_settings::KeyInput input = in.keys();
    const kavelon_settings::KeyBindings& b = app.chrome.key_bindings;
    keys.zoom_in = b.pressed(Action::ViewerZoomIn, input);
    keys.zoom_out = b.pressed(Action::ViewerZoomOut, input);
    keys.actual_size = b.pressed(Action::ViewerActualSize, input);
    keys.fit = b.pressed(Action::ViewerFit, input);
    keys.digit_percent = kavelon_settings::gestures::zoom_level(input);
    const bool left = b.pressed(Action::CompareRotateLeft, input);
    const bool right = b.pressed(Action::CompareRotateRight, input);
    // When both turns are pressed in one frame, right wins.
    if (left) requests.rotation = right ? Rotation::Right : Rotation::Left;
    else if (right) requests.rotation = Rotation::Right;
    if (b.pressed(Action::CompareReset, input)) requests.reset = true;
    if (b.pressed(Action::CompareEditPanel, input)) requests.edit = true;
    return keys;
}

// While Ctrl is held on an edited frame: its unedited render, asked for
// once its edited preview is in memory, shown once it is there.
std::optional<kavelon_ui::TextureHandle> before_and_after(KavelonApp& app, kavelon_ui::UiContext& ctx,
                                                          const LightboxFrame& frame) {
    // Without Ctrl, or on a frame with no edits, there is nothing to compare and the normal
    // texture is used.
    if (!ctx.input().held.ctrl || !frame.edited) return frame.texture;
    const auto& held = app.viewer.held_original;
    // The held original may be another photo's, so its id is checked before use. Until the right
    // one is there, the function falls through to the edited texture and the picture does not go
    // blank.
    if (held && held->first == frame.id) return *held->second;
    if (frame.path && app.viewer.preview_cache.contains(frame.id)) {
        app.preview_loader(ctx).request(preview_request(app, frame.id, *frame.path, {}, true));
    }
    return frame.texture;
}

// Moves the pan from the mouse. Where the button went down decides the mode: a drag begun on the
// minimap keeps steering it after leaving it, and one begun on the picture keeps panning while it
// crosses the minimap.
void pointer(const Rect& area, const std::optional<Rect>& minimap, Vec2 shown, bool dragged, ViewState& view) {
    const ImGuiIO& io = ImGui::GetIO();
    const bool pointer_known = ImGui::IsMousePosValid();
    if (minimap && io.MouseDown[0] && minimap->contains(vec(io.MouseClickedPos[0]))) {
        // Without a valid mouse position the pan stays as it is, since ImGui reports an unknown
        // pointer as a huge negative coordinate.
        if (pointer_known) view.pan = minimap_pan(*minimap, vec(io.MousePos), shown);
    } else if (dragged && io.MouseDown[0]) {
        view.pan.x += io.MouseDelta.x;
        view.pan.y += io.MouseDelta.y;
    }
    // Clamped on each call, not just after a drag, because a zoom step or another texture can
    // change the shown size and with it the allowed pan.
    view.pan = clamp_pan(view.pan, shown, area.size());
}

// Paints back to front: picture, overlay, minimap, badge, then the panels. Without a texture it
// paints just the centred loading text. Both ways out pop the clip rectangle pushed at the start,
// which the draw list needs to stay balanced.
void paint(KavelonApp& app, kavelon_ui::UiContext& ctx, const LightboxFrame& frame, const Rect& area,
           const std::optional<kavelon_ui::TextureHandle>& texture, Vec2 shown, const ViewState& view,
           const std::optional<Rect>& minimap) {
    ImDrawList& painter = *ImGui::GetWindowDrawList();
    painter.PushClipRect(im(area.min), im(area.max), true);
    if (!texture) {
        const std::string loading(i18n::tr(i18n::keys::loading_dots));
        const ImVec2 size = ImGui::GetFont()->CalcTextSizeA(LOADING_FONT_SIZE, FLT_MAX, 0.0f, loading.c_str());
        const Vec2 c = area.centre();
        painter.AddText(ImGui::GetFont(), LOADING_FONT_SIZE, ImVec2(c.x - size.x * 0.5f, c.y - size.y * 0.5f),
                        ImGui::GetColorU32(ImGuiCol_Text), loading.c_str());
        painter.PopClipRect();
        return;
    }
    const Rect image = image_rect(area, shown, view.pan);
    painter.AddImage(texture->imgui_id(), im(image.min), im(image.max));
    compare::overlay::draw_overlay(painter, image, app.viewer.overlay);
    if (minimap) Minimap::draw(*minimap, painter, texture->imgui_id(), image, area);
    if (frame.edited) compare::cell::draw_edited_badge(painter, area, 0.0f);
    const bool histogram_on = app.gallery.ui.histogram;
    // Histogram data is looked up by photo id; when there is none for this photo, the panel is
    // left out although its switch is on.
    if (const auto h = app.viewer.histograms.find(frame.id); histogram_on && h != app.viewer.histograms.end()) {
        histogram::draw(painter, area, h->second);
    }
    if (const auto e = app.viewer.exif_summaries.find(frame.id); app.gallery.ui.exif && e != app.viewer.exif_summaries.end()) {
        // Placement gets the histogram's switch, not whether its data was found, so this input
        // does not change when the data arrives later.
        const histogram::ExifPlacement place = histogram::exif_placement(area, histogram_on);
        histogram::draw_exif(painter, area, kavelon_settings::labels::exif_lines(e->second), place.above_histogram,
                             place.bottom, ctx.monospace_font());
    }
    painter.PopClipRect();
}

}  // namespace

void lightbox_image_area(KavelonApp& app, kavelon_ui::UiContext& ctx, const LightboxFrame& frame, ViewState& view,
                         LightboxRequests& requests) {
    const Vec2 available = vec(ImGui::GetContentRegionAvail());
    // The reserve uses the zoom from before this frame's input, because the wheel factor and the
    // fit scale both need the area's height or size first.
    const Vec2 size = image_area_size(available, hint_reserve(hint_text(view.zoom), available.x));
    const Vec2 at = vec(ImGui::GetCursorScreenPos());
    // This button is the item that the hover, drag and context menu calls refer to. It accepts the
    // right button as well, and the queries must run before another item is submitted.
    ImGui::InvisibleButton("##kavelon_lightbox_image", im(size),
                           ImGuiButtonFlags_MouseButtonLeft | ImGuiButtonFlags_MouseButtonRight);
    const Rect area{at, {at.x + size.x, at.y + size.y}};
    const bool hovered = ImGui::IsItemHovered();
    const bool dragged = ImGui::IsItemActive();
    const kavelon_ui::FrameInput& in = ctx.input();
    ZoomInput input;
    input.factor = wheel_zoom_factor(in.wheel, size.y);
    input.scroll_y = in.smooth_scroll.y;
    input.hovered = hovered;
    input.scrolling = in.scrolling;
    input.keys = read_keys(app, in, requests);
    // Chosen before the zoom step, since the texture's size sets the fit scale. The original shown
    // under Ctrl may differ in size from the edited preview.
    const auto texture = before_and_after(app, ctx, frame);
    const std::optional<Vec2> texels =
        texture ? std::optional<Vec2>(Vec2{static_cast<float>(texture->width), static_cast<float>(texture->height)})
                : std::nullopt;
    input.fit_scale = fit_scale(size, texels);
    // Wheel and keys resolve to a new view and perhaps a page turn in one step, so both come from
    // the same read of the input.
    auto [next, page] = step_zoom_and_paging(view, input);
    view = next;
    requests.page = page;
    // With no texture the shown size is zero, and that is what the minimap and the pan clamp get.
    const Vec2 shown = texels ? shown_size(view.zoom, input.fit_scale, *texels) : Vec2{};
    const auto minimap = minimap_rect(area, shown);
    pointer(area, minimap, shown, dragged, view);
    // Tested separately so that a double click on the minimap does not close the viewer.
    const bool over_minimap = minimap && ImGui::IsMousePosValid() && minimap->contains(vec(ImGui::GetIO().MousePos));
    if (hovered && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left) && !over_minimap) requests.close = true;
    paint(app, ctx, frame, area, texture, shown, view, minimap);
    lightbox_context_menu(app, frame, requests);  // on the image area, still the last item
}

}  // namespace kavelon_app::viewer
