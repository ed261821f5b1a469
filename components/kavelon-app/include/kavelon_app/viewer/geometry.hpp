#pragma once
// The viewer's arithmetic, free of the toolkit: zoom and wheel paging,
// the fitted and shown sizes, the pan clamp, the minimap and the size of
// a copied image. Points throughout, y growing downwards.

#include <cstdint>
#include <optional>
#include <span>
#include <utility>

#include "kavelon_ui/input.hpp"

namespace kavelon_app::viewer {

struct Vec2 {
    float x = 0.0f;
    float y = 0.0f;
    friend constexpr bool operator==(const Vec2&, const Vec2&) = default;
};

struct Rect {
    Vec2 min;
    Vec2 max;
    [[nodiscard]] constexpr float width() const { return max.x - min.x; }
    [[nodiscard]] constexpr float height() const { return max.y - min.y; }
    [[nodiscard]] constexpr Vec2 size() const { return {width(), height()}; }
    [[nodiscard]] constexpr Vec2 centre() const { return {(min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f}; }
    // Edges included.
    [[nodiscard]] constexpr bool contains(Vec2 p) const {
        return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y;
    }
    friend constexpr bool operator==(const Rect&, const Rect&) = default;
};

inline constexpr float ZOOM_MIN = 0.1f;
inline constexpr float ZOOM_MAX = 8.0f;
inline constexpr float ZOOM_STEP = 1.25f;
inline constexpr float WHEEL_ZOOM_DIVISOR = 200.0f;
inline constexpr float WHEEL_LINE_POINTS = 40.0f;
inline constexpr float LIGHTBOX_WHEEL_PAGE = 30.0f;
inline constexpr float ZOOM_CHANGE_THRESHOLD = 1.1920929e-7f;
inline constexpr float HINT_RESERVE = 22.0f;
inline constexpr float MIN_IMAGE_HEIGHT = 64.0f;
inline constexpr float MINIMAP_SHARE = 0.22f;
inline constexpr float MINIMAP_MIN_SIDE = 56.0f;
inline constexpr float MINIMAP_MAX_SIDE = 340.0f;
inline constexpr float MINIMAP_MARGIN = 14.0f;
// Longest side of an image put on the clipboard.
inline constexpr std::uint32_t CLIPBOARD_MAX_SIDE = 2048;

[[nodiscard]] float clamp_zoom(float zoom);

// The frame's zoom factor: the product of exp(d / 200) over the wheel
// events that carried Shift, d being the larger axis in points (a line is
// 40, a page the image area's height). The window reports no pinch.
[[nodiscard]] float wheel_zoom_factor(std::span<const kavelon_ui::WheelEvent> wheel, float page_height);

enum class PageDirection : std::uint8_t { Next, Previous };

// The zoom and paging keys of one frame.
struct ZoomKeys {
    bool zoom_in = false;
    bool zoom_out = false;
    bool actual_size = false;
    bool fit = false;
    std::optional<std::uint32_t> digit_percent;  // 100 … 1000
};

struct ViewState {
    float zoom = 1.0f;
    Vec2 pan;
    float wheel = 0.0f;  // plain wheel movement kept for paging
    // The wheel movement under way zoomed: the window hands out its
    // smoothed remainder as scrolling, which must not page afterwards.
    bool wheel_zoomed = false;
    friend constexpr bool operator==(const ViewState&, const ViewState&) = default;
};

struct ZoomInput {
    float factor = 1.0f;    // wheel_zoom_factor of the frame
    float scroll_y = 0.0f;  // smoothed vertical movement, positive away from the user
    bool hovered = false;   // the pointer is over the image area
    bool scrolling = false; // a wheel movement is in progress
    ZoomKeys keys;
    float fit_scale = 1.0f;
};

// Zoom first (a frame that zooms does not page, nor does the rest of that
// wheel movement), at most one page a frame, the accumulation dropped once
// the wheel movement ends, then the keys.
[[nodiscard]] std::pair<ViewState, std::optional<PageDirection>> step_zoom_and_paging(ViewState state,
                                                                                      const ZoomInput& input);

// The scale that fits the texture into the area; 1 without a texture.
[[nodiscard]] float fit_scale(Vec2 area, std::optional<Vec2> texture);
[[nodiscard]] Vec2 shown_size(float zoom, float fit, Vec2 texture);
// The image area's size under the top bar: the available width, and the
// available height less the room of the hint below it (never less than
// HINT_RESERVE).
[[nodiscard]] Vec2 image_area_size(Vec2 available, float hint_room = HINT_RESERVE);

// Each axis within ±max(shown − area, 0) / 2.
[[nodiscard]] Vec2 clamp_pan(Vec2 pan, Vec2 shown, Vec2 area);
[[nodiscard]] Rect image_rect(const Rect& area, Vec2 shown, Vec2 pan);

// Shown only when the image is more than a point larger than the area on
// some axis; in the area's bottom-left corner.
[[nodiscard]] std::optional<Rect> minimap_rect(const Rect& area, Vec2 shown);
// The pan that centres the view on the pointed place of the minimap.
[[nodiscard]] Vec2 minimap_pan(const Rect& minimap, Vec2 pointer, Vec2 shown);
// The part of the image inside the view, mapped onto the minimap; none
// when the image has no width or does not meet the view.
[[nodiscard]] std::optional<Rect> minimap_view_outline(const Rect& minimap, const Rect& image, const Rect& view);

// The size an image is copied to the clipboard at: unchanged up to 2048 on
// its longer side, else scaled to 2048 there, each side rounded, at least 1.
[[nodiscard]] std::pair<std::uint32_t, std::uint32_t> clipboard_size(std::uint32_t width, std::uint32_t height);

}  // namespace kavelon_app::viewer
