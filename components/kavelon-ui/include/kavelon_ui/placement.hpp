#pragma once
// Floating windows come back where the user left them, as long as that place
// is still on screen, always lie wholly on the screen, and fade slightly
// while the user works elsewhere.
// UI thread only.

#include <optional>
#include <unordered_map>

#include <imgui.h>

namespace kavelon_ui {

// Opacity of a window that has been inactive for the whole fade time.
inline constexpr float FADE_FLOOR = 0.92f;
inline constexpr float FADE_SECONDS = 0.6f;

struct ScreenRect {
    ImVec2 min;
    ImVec2 max;
};

// Where each placed window was last drawn; kept in memory for the run.
class WindowPlacement {
public:
    // The remembered rectangle when it lies wholly inside `content` (borders
    // included); none for an unknown window, one partly off screen, or NaN.
    [[nodiscard]] std::optional<ScreenRect> remembered(ImGuiID window, const ScreenRect& content) const;
    // After drawing: the rectangle the toolkit reported for the window.
    void remember(ImGuiID window, const ScreenRect& rect) { rects_[window] = rect; }
    [[nodiscard]] bool empty() const { return rects_.empty(); }

private:
    std::unordered_map<ImGuiID, ScreenRect> rects_;
};

// `window` moved, and first shrunk where it is larger, so that it lies
// wholly inside `screen`; a window already inside is returned as it is.
[[nodiscard]] ScreenRect fitted_inside(const ScreenRect& window, const ScreenRect& screen);

// FADE_FLOOR … 1 for this frame: towards 1 while the window has the keyboard
// focus or the pointer is over it, towards FADE_FLOOR otherwise, over
// FADE_SECONDS. Reads the window's rectangle of the previous frame.
[[nodiscard]] float inactive_window_opacity(ImGuiID window);

// A colour whose channels are multiplied by `factor`, each rounded and
// clamped to 0..255.
[[nodiscard]] ImVec4 faded_colour(const ImVec4& colour, float factor);

// Pushes the window frame colours (fill, outline, shadow) multiplied by the
// factor; pop with ImGui::PopStyleColor(FADED_COLOUR_COUNT).
inline constexpr int FADED_COLOUR_COUNT = 3;
void push_faded_frame(float factor);

}  // namespace kavelon_ui
