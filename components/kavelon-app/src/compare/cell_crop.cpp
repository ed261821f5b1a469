/*
 * Handles the pointer and the painting for cropping in a comparison cell, in two modes: a fixed
 * frame with the picture moving under it, and a free rectangle that is itself moved or resized.
 * The widget functions turn the pointer into a CropDrag. For the fixed frame, fixed_frame_mode
 * turns that drag into a view and a crop in CellResult and returns the layout to paint; a free
 * crop comes back in the CropDrag itself. The paint functions only draw.
 */
#include "cell_crop.hpp"

#include <algorithm>
#include <array>

#include "kavelon_app/compare/frame_align.hpp"
#include "kavelon_app/compare/overlay.hpp"
#include "kavelon_ui/colour.hpp"
#include "style.hpp"

namespace kavelon_app::compare::cell {

namespace {

ImVec2 im(Vec2 v) { return {v.x, v.y}; }

struct Drag {
    bool dragged = false;
    Vec2 delta;
};

// An invisible drag widget over `rect`.
Drag drag_widget(const char* id, const Rect& rect) {
    ImGui::SetCursorScreenPos(im(rect.min));
    // ImGui does not accept an invisible button of size zero, so a collapsed rectangle still gets
    // one point each way.
    ImGui::InvisibleButton(id, ImVec2(std::max(rect.width(), 1.0f), std::max(rect.height(), 1.0f)));
    // A press alone makes the item active; movement past ImGui's drag threshold is needed too, so
    // a plain click moves nothing.
    if (!ImGui::IsItemActive() || !ImGui::IsMouseDragging(ImGuiMouseButton_Left)) return {};
    // The movement since the previous frame only, so the caller has to add it to the current state
    // on each frame.
    const ImVec2 d = ImGui::GetIO().MouseDelta;
    return {true, {d.x, d.y}};
}

// Black over the part of `area` outside `keep`, as four bands.
void dim_outside(ImDrawList& painter, const Rect& area, const Rect& keep, std::uint8_t alpha) {
    const ImU32 black = kavelon_ui::premultiplied(0, 0, 0, alpha);
    const auto band = [&](Vec2 min, Vec2 max) {
        if (max.x > min.x && max.y > min.y) painter.AddRectFilled(im(min), im(max), black);
    };
    // Clamped so that a frame reaching beyond the area gives an empty band instead of one painted
    // outside it.
    const float top = std::clamp(keep.min.y, area.min.y, area.max.y);
    const float bottom = std::clamp(keep.max.y, area.min.y, area.max.y);
    // The top and bottom bands take the full width and the side bands only the height between
    // them, so no part is darkened twice. For an area of 0 to 100 and a keep of x 20 to 80, y 30
    // to 70, the side bands run from y 30 to 70.
    band(area.min, {area.max.x, top});
    band({area.min.x, bottom}, area.max);
    band({area.min.x, top}, {std::clamp(keep.min.x, area.min.x, area.max.x), bottom});
    band({std::clamp(keep.max.x, area.min.x, area.max.x), top}, {area.max.x, bottom});
}

void guides(ImDrawList& painter, const Rect& frame, const frame_align::FrameSnap& snap) {
    using frame_align::MagnetKind;
    const ImU32 colour = style::selection();
    // Any kind other than Start and End means the middle: 100 and 300 give 200.
    const auto at = [](MagnetKind kind, float min, float max) {
        return kind == MagnetKind::Start ? min : kind == MagnetKind::End ? max : (min + max) * 0.5f;
    };
    // Keeps a line lying on the frame's edge from spilling outside by half its thickness.
    painter.PushClipRect(im(frame.min), im(frame.max), true);
    if (snap.x) {
        const float x = at(snap.x->kind, frame.min.x, frame.max.x);
        painter.AddLine(ImVec2(x, frame.min.y), ImVec2(x, frame.max.y), colour, 1.5f);
    }
    if (snap.y) {
        const float y = at(snap.y->kind, frame.min.y, frame.max.y);
        painter.AddLine(ImVec2(frame.min.x, y), ImVec2(frame.max.x, y), colour, 1.5f);
    }
    painter.PopClipRect();
}

}  // namespace

CropDrag fixed_frame_widget(const Rect& frame) {
    CropDrag out;
    const Drag drag = drag_widget("crop_frame", frame);
    out.frame_dragged = drag.dragged;
    out.frame_delta = drag.delta;
    // The button is already up on release, so the dragging test no longer answers. The greatest
    // distance since the press is used instead, compared as squares: a threshold of 6 needs 36. A
    // drag that came back to its start therefore still counts.
    const float threshold = ImGui::GetIO().MouseDragThreshold;
    out.frame_released =
        ImGui::IsItemDeactivated() && ImGui::GetIO().MouseDragMaxDistanceSqr[0] >= threshold * threshold;
    return out;
}

CropDrag free_crop_widgets(const Rect& picture, const kavelon_domain::NormalizedCrop& crop) {
    const Rect rect = crop::crop_rect(picture, crop);
    ImGui::PushID("crop");
    // The corners go first so they, not the move widget, take the pointer.
    std::array<Drag, 4> corners;
    for (std::size_t k = 0; k < corners.size(); ++k) {
        // The four corners share one label, so the index is what gives each its own ID.
        ImGui::PushID(static_cast<int>(k));
        corners[k] = drag_widget("corner", crop::handle_rect(rect, crop::CORNERS[k]));
        ImGui::PopID();
    }
    const Drag move = drag_widget("move", rect);
    ImGui::PopID();
    CropDrag out;
    // free_crop stays empty unless something was dragged. Only one ImGui item is active at a time,
    // so the move and the corners do not compete.
    if (move.dragged) out.free_crop = crop::moved_crop(crop, picture, move.delta);
    for (std::size_t k = 0; k < corners.size(); ++k) {
        if (corners[k].dragged) out.free_crop = crop::dragged_corner(crop, picture, crop::CORNERS[k], corners[k].delta);
    }
    return out;
}

crop::FixedView fixed_frame_mode(ImDrawList& painter, const Rect& area, float ratio, float fit, Vec2 texture,
                                 const View& view, const CropDrag& drag, float wheel_factor, CellResult& out) {
    const crop::FixedView shown = crop::fixed_frame_view(area, ratio, fit, texture, view,
                                                         drag.frame_dragged ? drag.frame_delta : Vec2{}, wheel_factor);
    // Written on each call, even without a drag, so the caller's view follows what
    // fixed_frame_view settled on.
    out.set_view = std::pair{shown.view.zoom, shown.view.pan};
    out.crop = shown.crop;
    out.frame_dragged = drag.frame_dragged;
    const Vec2 size = shown.picture.size();
    const Vec2 pan{shown.view.pan.x, shown.view.pan.y};
    // While dragging, the snap is only shown as lines; the picture is not pulled until the
    // release.
    if (drag.frame_dragged) guides(painter, shown.frame, frame_align::align_snap(area, shown.frame, size, pan, crop::SNAP_DISTANCE));
    if (drag.frame_released) {
        const frame_align::FrameSnap snap = frame_align::align_snap(area, shown.frame, size, pan, crop::SNAP_DISTANCE);
        if (snap.x || snap.y) {
            // An axis without a snap keeps its pan. With a pan of (9, -40) and a snap on x alone
            // at 12, the target is (12, -40); with no snap at all no target is set.
            out.glide_target = kavelon_edit::Pan{snap.x ? snap.x->offset : pan.x, snap.y ? snap.y->offset : pan.y};
        }
    }
    return shown;
}

void paint_fixed_frame(ImDrawList& painter, const Rect& area, const crop::FixedView& shown,
                       const kavelon_domain::OverlaySettings& overlay) {
    // Dimming goes first, so the overlay and the white border are drawn over it.
    dim_outside(painter, area, shown.frame, 140);
    overlay::draw_overlay(painter, shown.frame, overlay);
    painter.AddRect(im(shown.frame.min), im(shown.frame.max), IM_COL32_WHITE, 0.0f, ImDrawFlags_None, 2.0f);
}

void paint_free_crop(ImDrawList& painter, const Rect& area, const Rect& picture,
                     const kavelon_domain::NormalizedCrop& crop) {
    // The same calculation as in free_crop_widgets, and so are the handles below: what is painted
    // has to match where the pointer takes hold.
    const Rect rect = crop::crop_rect(picture, crop);
    dim_outside(painter, area, rect, 120);
    painter.AddRect(im(rect.min), im(rect.max), IM_COL32_WHITE, 0.0f, ImDrawFlags_None, 2.0f);
    for (const crop::Corner corner : crop::CORNERS) {
        const Rect handle = crop::handle_rect(rect, corner);
        painter.AddRectFilled(im(handle.min), im(handle.max), IM_COL32_WHITE, 2.0f);
    }
}

}  // namespace kavelon_app::compare::cell
