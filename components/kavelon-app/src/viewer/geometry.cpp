/*
 * Turns wheel, keys and sizes into the viewer's zoom, pan and rectangles. The fit scale comes from
 * the area and the texture, zoom multiplies it into the shown size, and that size bounds the pan
 * and places the image; the minimap is derived from the same shown size. Nothing is stored here:
 * the view state comes in by value and goes back to the caller, who must keep it between frames.
 */
#include "kavelon_app/viewer/geometry.hpp"

#include <algorithm>
#include <cmath>

namespace kavelon_app::viewer {

namespace {

float unit_points(kavelon_ui::ScrollUnit unit, float page_height) {
    switch (unit) {
        case kavelon_ui::ScrollUnit::Point: return 1.0f;
        case kavelon_ui::ScrollUnit::Line: return WHEEL_LINE_POINTS;
        case kavelon_ui::ScrollUnit::Page: return page_height;
    }
    return 1.0f;
}

float minimap_side(float area_side) { return std::clamp(area_side * MINIMAP_SHARE, MINIMAP_MIN_SIDE, MINIMAP_MAX_SIDE); }

// Takes a corner from image coordinates to the minimap by its share of the width and height. The
// image must have a positive size, which minimap_view_outline checks before calling.
Vec2 map_into(const Rect& minimap, const Rect& image, Vec2 corner) {
    const float u = std::clamp((corner.x - image.min.x) / image.width(), 0.0f, 1.0f);
    const float v = std::clamp((corner.y - image.min.y) / image.height(), 0.0f, 1.0f);
    return {minimap.min.x + u * minimap.width(), minimap.min.y + v * minimap.height()};
}

}  // namespace

float clamp_zoom(float zoom) { return std::clamp(zoom, ZOOM_MIN, ZOOM_MAX); }

// Only events with shift held count towards zoom. The axis with the larger movement is used, as
// shift can turn a vertical wheel into horizontal scrolling. Through the exponent, steps multiply
// evenly: equal turns forth and back return the factor to 1.
float wheel_zoom_factor(std::span<const kavelon_ui::WheelEvent> wheel, float page_height) {
    float factor = 1.0f;
    for (const kavelon_ui::WheelEvent& event : wheel) {
        if (!event.mods.shift) continue;
        const float scale = unit_points(event.unit, page_height);
        const float x = event.delta.x * scale;
        const float y = event.delta.y * scale;
        factor *= std::exp((std::abs(x) > std::abs(y) ? x : y) / WHEEL_ZOOM_DIVISOR);
    }
    return factor;
}

// Applies the wheel first and the keys after it. A scroll that has zoomed once cannot turn pages
// until scrolling stops, so the tail of a zoom gesture does not leave the frame.
std::pair<ViewState, std::optional<PageDirection>> step_zoom_and_paging(ViewState state, const ZoomInput& input) {
    std::optional<PageDirection> page;
    if (input.hovered) {
        if (std::abs(input.factor - 1.0f) > ZOOM_CHANGE_THRESHOLD) {
            state.zoom = clamp_zoom(state.zoom * input.factor);
            state.wheel_zoomed = true;
            state.wheel = 0.0f;
        } else if (!state.wheel_zoomed) {
            // Turning the wheel towards the user moves forward.
            state.wheel += input.scroll_y;
            if (state.wheel <= -LIGHTBOX_WHEEL_PAGE) {
                page = PageDirection::Next;
                // The distance beyond the threshold is kept for the next page: at 1.2 thresholds
                // one page turns and 0.2 remains. At most one page turns per call.
                state.wheel += LIGHTBOX_WHEEL_PAGE;
            } else if (state.wheel >= LIGHTBOX_WHEEL_PAGE) {
                page = PageDirection::Previous;
                state.wheel -= LIGHTBOX_WHEEL_PAGE;
            }
        }
    }
    // The end of scrolling drops the unfinished distance, so separate small turns do not add up to
    // a page.
    if (!input.scrolling) {
        state.wheel = 0.0f;
        state.wheel_zoomed = false;
    }
    const ZoomKeys& keys = input.keys;
    if (keys.zoom_in) state.zoom = clamp_zoom(state.zoom * ZOOM_STEP);
    if (keys.zoom_out) state.zoom = clamp_zoom(state.zoom / ZOOM_STEP);
    if (keys.fit) {
        state.zoom = 1.0f;
        state.pan = {};
    }
    // Zoom is relative to the fitted size, so the inverse of the fit scale shows the texture at
    // its own size: a fit of 0.25 asks for a zoom of 4, then limited by clamp_zoom. A digit key is
    // applied last and wins over the other keys; its percentage is of the fitted size.
    if (keys.actual_size && input.fit_scale > 0.0f) state.zoom = clamp_zoom(1.0f / input.fit_scale);
    if (keys.digit_percent) state.zoom = clamp_zoom(static_cast<float>(*keys.digit_percent) / 100.0f);
    return {state, page};
}

float fit_scale(Vec2 area, std::optional<Vec2> texture) {
    if (!texture || texture->x <= 0.0f || texture->y <= 0.0f) return 1.0f;
    return std::min(area.x / texture->x, area.y / texture->y);
}

Vec2 shown_size(float zoom, float fit, Vec2 texture) { return {zoom * fit * texture.x, zoom * fit * texture.y}; }

Vec2 image_area_size(Vec2 available, float hint_room) {
    return {available.x, std::max(available.y - std::max(hint_room, HINT_RESERVE), MIN_IMAGE_HEIGHT)};
}

// The pan may reach half of what sticks out on each axis: 1400 shown in 1000 allows 200 either
// way. An axis that fits gets 0 and stays centred.
Vec2 clamp_pan(Vec2 pan, Vec2 shown, Vec2 area) {
    const float mx = std::max(shown.x - area.x, 0.0f) * 0.5f;
    const float my = std::max(shown.y - area.y, 0.0f) * 0.5f;
    return {std::clamp(pan.x, -mx, mx), std::clamp(pan.y, -my, my)};
}

Rect image_rect(const Rect& area, Vec2 shown, Vec2 pan) {
    const Vec2 c = area.centre();
    const Vec2 centre{c.x + pan.x, c.y + pan.y};
    return {{centre.x - shown.x * 0.5f, centre.y - shown.y * 0.5f}, {centre.x + shown.x * 0.5f, centre.y + shown.y * 0.5f}};
}

std::optional<Rect> minimap_rect(const Rect& area, Vec2 shown) {
    if (shown.x <= 0.0f || shown.y <= 0.0f) return std::nullopt;
    // The image must exceed the area by more than one point on some axis, so rounding at the
    // fitted size does not bring up the minimap.
    if (!(area.width() + 1.0f < shown.x || area.height() + 1.0f < shown.y)) return std::nullopt;
    // One factor for both axes keeps the image's proportions within the two side limits.
    const float k = std::min(minimap_side(area.width()) / shown.x, minimap_side(area.height()) / shown.y);
    const Vec2 size{k * shown.x, k * shown.y};
    const float left = area.min.x + MINIMAP_MARGIN;
    const float bottom = area.max.y - MINIMAP_MARGIN;
    return Rect{{left, bottom - size.y}, {left + size.x, bottom}};
}

// The pan that brings the pointed spot to the centre of the area: the middle of the minimap gives
// 0, its left edge half the shown width. A pointer outside counts as on the edge. The result is
// not limited to the image's overhang; clamp_pan does that.
Vec2 minimap_pan(const Rect& minimap, Vec2 pointer, Vec2 shown) {
    const float u = std::clamp((pointer.x - minimap.min.x) / minimap.width(), 0.0f, 1.0f);
    const float v = std::clamp((pointer.y - minimap.min.y) / minimap.height(), 0.0f, 1.0f);
    return {(0.5f - u) * shown.x, (0.5f - v) * shown.y};
}

// The visible part of the image, drawn on the minimap's scale. Nothing is returned when the image
// is empty or lies wholly outside the view.
std::optional<Rect> minimap_view_outline(const Rect& minimap, const Rect& image, const Rect& view) {
    if (image.width() <= 0.0f || image.height() <= 0.0f) return std::nullopt;
    const Rect overlap{{std::max(image.min.x, view.min.x), std::max(image.min.y, view.min.y)},
                       {std::min(image.max.x, view.max.x), std::min(image.max.y, view.max.y)}};
    if (overlap.width() <= 0.0f || overlap.height() <= 0.0f) return std::nullopt;
    return Rect{map_into(minimap, image, overlap.min), map_into(minimap, image, overlap.max)};
}

// Scales the longer side down to the limit and keeps the proportions; smaller images are left as
// they are. The floor of 1 matters for thin strips: at four times the limit a side of 1 pixel
// becomes 0.25, which would round to 0.
std::pair<std::uint32_t, std::uint32_t> clipboard_size(std::uint32_t width, std::uint32_t height) {
    const std::uint32_t longer = std::max(width, height);
    if (longer <= CLIPBOARD_MAX_SIDE) return {width, height};
    const double scale = static_cast<double>(CLIPBOARD_MAX_SIDE) / longer;
    const auto side = [&](std::uint32_t s) {
        return static_cast<std::uint32_t>(std::max<long>(1, std::lround(static_cast<double>(s) * scale)));
    };
    return {side(width), side(height)};
}

}  // namespace kavelon_app::viewer
