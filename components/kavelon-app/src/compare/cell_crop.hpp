#pragma once
// The crop tool inside the cell of the frame being cropped: its widgets,
// submitted before the picture so they take the pointer first, and what
// they paint and report.

#include <optional>

#include <imgui.h>

#include "kavelon_app/compare/cell_types.hpp"
#include "kavelon_app/compare/crop_geometry.hpp"

namespace kavelon_app::compare::cell {

// What the crop widgets were asked this frame.
struct CropDrag {
    Vec2 frame_delta;            // fixed frame: this frame's movement
    bool frame_dragged = false;  // fixed frame held and moving
    bool frame_released = false;
    std::optional<kavelon_domain::NormalizedCrop> free_crop;  // a free crop widget moved
};

// The fixed frame F as one drag widget.
CropDrag fixed_frame_widget(const Rect& frame);
// The free crop's move widget and its four corners over the crop of
// `picture`.
CropDrag free_crop_widgets(const Rect& picture, const kavelon_domain::NormalizedCrop& crop);

// Fixed-frame mode: the view under the frame, its crop, the guides while
// dragged and the glide target at release, into `out`; returns what to
// paint as the picture.
crop::FixedView fixed_frame_mode(ImDrawList& painter, const Rect& area, float ratio, float fit, Vec2 texture,
                                 const View& view, const CropDrag& drag, float wheel_factor, CellResult& out);
// Paints the fixed frame's dimming, overlay and border.
void paint_fixed_frame(ImDrawList& painter, const Rect& area, const crop::FixedView& shown,
                       const kavelon_domain::OverlaySettings& overlay);
// Paints the free crop's dimming, border and handles.
void paint_free_crop(ImDrawList& painter, const Rect& area, const Rect& picture,
                     const kavelon_domain::NormalizedCrop& crop);

}  // namespace kavelon_app::compare::cell
