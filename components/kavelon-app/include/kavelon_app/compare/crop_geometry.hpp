#pragma once
// The crop tool's geometry, free of the toolkit. In fixed-frame mode the
// frame F stays put and the photo slides under it; in free mode the crop
// rectangle is moved and its corners dragged over the picture.

#include <cstdint>
#include <optional>

#include "kavelon_app/compare/layout.hpp"
#include "kavelon_domain/edits/recipe.hpp"

namespace kavelon_app::compare::crop {

using kavelon_domain::NormalizedCrop;

// Points kept free around the fixed frame inside the picture area.
inline constexpr float FRAME_INSET = 8.0f;
// A released frame this close to a magnet glides onto it.
inline constexpr float SNAP_DISTANCE = 8.0f;
inline constexpr float HANDLE_HALF = 7.0f;

enum class Corner : std::uint8_t { TopLeft, TopRight, BottomLeft, BottomRight };
inline constexpr Corner CORNERS[] = {Corner::TopLeft, Corner::TopRight, Corner::BottomLeft, Corner::BottomRight};

// The largest rectangle of width ÷ height `ratio` inside `area` inset by
// 8, centred; empty at the centre when the inset leaves no room.
[[nodiscard]] Rect fixed_frame(const Rect& area, float ratio);

// The least zoom at which the fitted texture covers the frame, 0.1 … 8;
// 0.1 for a texture with a zero side or a fit that is not positive.
[[nodiscard]] float cover_zoom(const Rect& frame, float fit, Vec2 texture);

// The picture's centre kept so the picture covers the frame on each axis it
// is large enough for, else on the frame's centre; as a pan from `area`'s
// centre.
[[nodiscard]] kavelon_edit::Pan clamp_frame_pan(const Rect& area, const Rect& frame, Vec2 picture, Vec2 centre);

// The rectangle of the texture at this view: centred on the area's centre
// plus the pan, zoom × fit × the texture's size.
[[nodiscard]] Rect picture_rect(const Rect& area, float fit, Vec2 texture, const View& view);

// The part of the picture under the frame; the whole frame when the
// picture has no size.
[[nodiscard]] NormalizedCrop crop_of_frame(const Rect& frame, const Rect& picture);

struct FixedView {
    Rect frame;    // F
    View view;     // zoom and pan to show
    Rect picture;  // I at that view
    NormalizedCrop crop;
};

// One frame of fixed-frame cropping: the frame's view raised to the cover
// zoom, a pending wheel `factor` and the frame's `drag` applied, the pan
// clamped, and the crop under the frame.
[[nodiscard]] FixedView fixed_frame_view(const Rect& area, float ratio, float fit, Vec2 texture, View view,
                                         Vec2 drag, float factor);

// The crop rectangle over the picture.
[[nodiscard]] Rect crop_rect(const Rect& picture, const NormalizedCrop& crop);
// The crop moved by a drag of `delta` points over the picture.
[[nodiscard]] NormalizedCrop moved_crop(const NormalizedCrop& crop, const Rect& picture, Vec2 delta);
// The crop with one corner dragged by `delta` points.
[[nodiscard]] NormalizedCrop dragged_corner(const NormalizedCrop& crop, const Rect& picture, Corner corner,
                                            Vec2 delta);
// The handle square of a corner of the crop rectangle.
[[nodiscard]] Rect handle_rect(const Rect& crop, Corner corner);

}  // namespace kavelon_app::compare::crop
