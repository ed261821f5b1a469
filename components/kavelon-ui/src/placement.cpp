/*
 * Keeps windows within a given area and fades the ones not in use. A remembered rectangle is given
 * back only if it still fits, while fitted_inside moves or shrinks one until it does.
 * inactive_window_opacity works out a fade factor from focus and pointer, and push_faded_frame
 * applies a factor to the background and border colours.
 */
#include "kavelon_ui/placement.hpp"

#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <utility>

namespace kavelon_ui {

namespace {

bool inside(float v, float lo, float hi) { return lo <= v && v <= hi; }  // false for NaN

// Linear easing towards the target, kept in the window's own storage under
// a key made of its id and "active". A new window starts fully shown.
float animate(ImGuiWindow& window, ImGuiID key, bool active) {
    float* t = window.StateStorage.GetFloatRef(key, 1.0f);
    // A full fade takes FADE_SECONDS. Each call moves one step, so a second call for the same
    // window in a frame would double the speed.
    const float step = ImGui::GetIO().DeltaTime / FADE_SECONDS;
    *t = active ? std::min(1.0f, *t + step) : std::max(0.0f, *t - step);
    return *t;
}

}  // namespace

std::optional<ScreenRect> WindowPlacement::remembered(ImGuiID window, const ScreenRect& c) const {
    const auto found = rects_.find(window);
    if (found == rects_.end()) return std::nullopt;
    const ScreenRect& r = found->second;
    const bool fits = inside(r.min.x, c.min.x, c.max.x) && inside(r.min.y, c.min.y, c.max.y) &&
                      inside(r.max.x, c.min.x, c.max.x) && inside(r.max.y, c.min.y, c.max.y);
    if (!fits) return std::nullopt;
    return r;
}

ScreenRect fitted_inside(const ScreenRect& window, const ScreenRect& screen) {
    const auto axis = [](float lo, float hi, float room_lo, float room_hi) {
        // A window at 900 to 1300 in a room of 0 to 1000 keeps its length of 400 and moves to 600
        // to 1000. One longer than the room is cut to fill it exactly.
        const float length = std::min(hi - lo, room_hi - room_lo);
        const float start = std::clamp(lo, room_lo, room_hi - length);
        return std::pair{start, start + length};
    };
    const auto [x0, x1] = axis(window.min.x, window.max.x, screen.min.x, screen.max.x);
    const auto [y0, y1] = axis(window.min.y, window.max.y, screen.min.y, screen.max.y);
    return {ImVec2(x0, y0), ImVec2(x1, y1)};
}

float inactive_window_opacity(ImGuiID window) {
    ImGuiContext& g = *GImGui;
    ImGuiWindow* w = ImGui::FindWindowByID(window);
    // Before its first frame a window does not exist yet; full opacity matches the value its
    // animation starts from.
    if (w == nullptr) return 1.0f;
    bool active = g.NavWindow != nullptr && g.NavWindow->ID == window;
    // Only the rectangle is tested, so the pointer also counts when another window covers this one
    // there.
    if (!active && ImGui::IsMousePosValid()) {
        const ImVec2 p = g.IO.MousePos;
        const ImRect r = w->Rect();
        active = r.Min.x <= p.x && p.x <= r.Max.x && r.Min.y <= p.y && p.y <= r.Max.y;
    }
    const float t = animate(*w, ImHashStr("active", 0, window), active);
    return FADE_FLOOR + (1.0f - FADE_FLOOR) * t;
}

ImVec4 faded_colour(const ImVec4& colour, float factor) {
    auto channel = [factor](float v) {
        // All four channels are scaled, alpha included, and rounded to 8-bit steps: 0.5 at factor
        // 0.5 gives 63.75, so 64 / 255.
        const float byte = std::clamp(std::round(v * 255.0f * factor), 0.0f, 255.0f);
        return byte / 255.0f;
    };
    return ImVec4(channel(colour.x), channel(colour.y), channel(colour.z), channel(colour.w));
}

void push_faded_frame(float factor) {
    const ImGuiStyle& style = ImGui::GetStyle();
    // Leaves three colours pushed, which the caller must pop. A second call before that would fade
    // the faded colours again.
    ImGui::PushStyleColor(ImGuiCol_WindowBg, faded_colour(style.Colors[ImGuiCol_WindowBg], factor));
    ImGui::PushStyleColor(ImGuiCol_Border, faded_colour(style.Colors[ImGuiCol_Border], factor));
    ImGui::PushStyleColor(ImGuiCol_BorderShadow, faded_colour(style.Colors[ImGuiCol_BorderShadow], factor));
}

}  // namespace kavelon_ui
