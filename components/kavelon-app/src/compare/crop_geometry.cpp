/*
 * Turns the view's zoom and pan into screen rectangles and back into crops measured as fractions
 * of the picture. A fixed-ratio crop runs through fixed_frame_view: the frame stays centred in the
 * area while the picture is zoomed and panned beneath it, and the crop is read off where the two
 * overlap. A free crop goes the other way: crop_rect places it on screen, and drags in screen
 * points change its fractions. No state is kept between calls.
 */
#include "kavelon_app/compare/crop_geometry.hpp"

#include <algorithm>

namespace kavelon_app::compare::crop {

namespace {

// Gives the picture's centre on one axis so that no gap opens inside the frame. With a frame from
// 100 to 300 and a picture 400 long, the centre may lie from 100 to 300, so 350 becomes 300 and
// the picture's near edge sits on the frame's.
float axis_centre(float frame_min, float frame_max, float picture, float centre) {
    const float half = picture * 0.5f;
    // A picture shorter than the frame cannot cover it, so it is centred. This return also keeps
    // the clamp's lower bound from passing its upper one.
    if (picture < frame_max - frame_min) return (frame_min + frame_max) * 0.5f;
    return std::clamp(centre, frame_max - half, frame_min + half);
}

// Converts a screen drag to fractions of the picture: 50 points on a 200-point width is 0.25. The
// floor of 1 prevents division by zero.
Vec2 units(const Rect& picture, Vec2 delta) {
    return {delta.x / std::max(picture.width(), 1.0f), delta.y / std::max(picture.height(), 1.0f)};
}

}  // namespace

Rect fixed_frame(const Rect& area, float ratio) {
    const Vec2 c = area.centre();
    const float room_w = area.width() - 2.0f * FRAME_INSET;
    const float room_h = area.height() - 2.0f * FRAME_INSET;
    // The negated test also turns away a NaN ratio. The result is then an empty frame at the
    // area's centre.
    if (room_w <= 0.0f || room_h <= 0.0f || !(ratio > 0.0f)) return {c, c};
    // Takes the largest frame that fits both ways. In a room of 400 by 300, ratio 2 gives 400 by
    // 200 and ratio 1 gives 300 by 300.
    const float w = std::min(room_w, room_h * ratio);
    const float h = w / ratio;
    return {{c.x - w * 0.5f, c.y - h * 0.5f}, {c.x + w * 0.5f, c.y + h * 0.5f}};
}

float cover_zoom(const Rect& frame, float fit, Vec2 texture) {
    if (!(fit > 0.0f) || texture.x <= 0.0f || texture.y <= 0.0f) return viewer::ZOOM_MIN;
    // The larger quotient wins because both axes must be covered. A 300 by 200 frame over an 800
    // by 400 texture at fit 0.5 needs 0.75 across and 1.0 down, so the zoom is 1.0.
    return clamp_zoom(std::max(frame.width() / (fit * texture.x), frame.height() / (fit * texture.y)));
}

// The pan is the picture centre's offset from the area's centre, the same convention picture_rect
// uses to place it.
kavelon_edit::Pan clamp_frame_pan(const Rect& area, const Rect& frame, Vec2 picture, Vec2 centre) {
    const Vec2 origin = area.centre();
    return {axis_centre(frame.min.x, frame.max.x, picture.x, centre.x) - origin.x,
            axis_centre(frame.min.y, frame.max.y, picture.y, centre.y) - origin.y};
}

Rect picture_rect(const Rect& area, float fit, Vec2 texture, const View& view) {
    const Vec2 c{area.centre().x + view.pan.x, area.centre().y + view.pan.y};
    const float w = view.zoom * fit * texture.x;
    const float h = view.zoom * fit * texture.y;
    return {{c.x - w * 0.5f, c.y - h * 0.5f}, {c.x + w * 0.5f, c.y + h * 0.5f}};
}

NormalizedCrop crop_of_frame(const Rect& frame, const Rect& picture) {
    if (picture.width() <= 0.0f || picture.height() <= 0.0f) return NormalizedCrop{};
    // Only the part of the frame on the picture counts. A picture from 100 to 500 under a frame
    // from 200 to 400 gives a start of 0.25 and a length of 0.5.
    const float left = std::max(frame.min.x, picture.min.x);
    const float top = std::max(frame.min.y, picture.min.y);
    return NormalizedCrop::make((left - picture.min.x) / picture.width(), (top - picture.min.y) / picture.height(),
                                (std::min(frame.max.x, picture.max.x) - left) / picture.width(),
                                (std::min(frame.max.y, picture.max.y) - top) / picture.height());
}

FixedView fixed_frame_view(const Rect& area, float ratio, float fit, Vec2 texture, View view, Vec2 drag,
                           float factor) {
    FixedView out;
    out.frame = fixed_frame(area, ratio);
    // The wheel's factor goes in before the cover zoom, so no frame of the
    // window shows the frame with empty space in it.
    const float zoom = clamp_zoom(view.zoom * factor);
    // A zoom too small to cover the frame is raised to the cover zoom. Size, pan, picture and crop
    // below all derive from this final value, so the order matters.
    out.view.zoom = std::max(zoom, cover_zoom(out.frame, fit, texture));
    const Vec2 size{out.view.zoom * fit * texture.x, out.view.zoom * fit * texture.y};
    const Vec2 centre{area.centre().x + view.pan.x + drag.x, area.centre().y + view.pan.y + drag.y};
    out.view.pan = clamp_frame_pan(area, out.frame, size, centre);
    out.picture = picture_rect(area, fit, texture, out.view);
    out.crop = crop_of_frame(out.frame, out.picture);
    return out;
}

Rect crop_rect(const Rect& picture, const NormalizedCrop& crop) {
    const Vec2 min{picture.min.x + crop.x * picture.width(), picture.min.y + crop.y * picture.height()};
    return {min, {min.x + crop.width * picture.width(), min.y + crop.height * picture.height()}};
}

NormalizedCrop moved_crop(const NormalizedCrop& crop, const Rect& picture, Vec2 delta) {
    const Vec2 d = units(picture, delta);
    return NormalizedCrop::make(crop.x + d.x, crop.y + d.y, crop.width, crop.height);
}

// The corner opposite the dragged one stays put, so moving a left or top edge changes position and
// size by opposite amounts. With x 0.2 and width 0.5, a shift of 0.1 gives 0.3 and 0.4, and the
// right edge stays at 0.7.
NormalizedCrop dragged_corner(const NormalizedCrop& crop, const Rect& picture, Corner corner, Vec2 delta) {
    const Vec2 d = units(picture, delta);
    switch (corner) {
        case Corner::TopLeft: return NormalizedCrop::make(crop.x + d.x, crop.y + d.y, crop.width - d.x, crop.height - d.y);
        case Corner::TopRight: return NormalizedCrop::make(crop.x, crop.y + d.y, crop.width + d.x, crop.height - d.y);
        case Corner::BottomLeft: return NormalizedCrop::make(crop.x + d.x, crop.y, crop.width - d.x, crop.height + d.y);
        case Corner::BottomRight: return NormalizedCrop::make(crop.x, crop.y, crop.width + d.x, crop.height + d.y);
    }
    return crop;
}

Rect handle_rect(const Rect& crop, Corner corner) {
    const bool right = corner == Corner::TopRight || corner == Corner::BottomRight;
    const bool bottom = corner == Corner::BottomLeft || corner == Corner::BottomRight;
    const Vec2 at{right ? crop.max.x : crop.min.x, bottom ? crop.max.y : crop.min.y};
    return {{at.x - HANDLE_HALF, at.y - HANDLE_HALF}, {at.x + HANDLE_HALF, at.y + HANDLE_HALF}};
}

}  // namespace kavelon_app::compare::crop
