#pragma once
// The frame of every floating window: it owns Begin/End, the placement and
// the fading; a window only says who it is and draws its contents. Every
// window lies wholly on the screen and is never narrower than its title.

#include <cstdint>
#include <string>
#include <string_view>

#include <imgui.h>

#include "kavelon_ui/ui_context.hpp"

namespace kavelon_app {

class KavelonApp;

enum class WindowKind : std::uint8_t {
    Placed,    // movable: reopens centred on its remembered rectangle
    Anchored,  // pinned to a point of the screen every frame, never remembered
};

// Where an anchored window sits: `align` picks the point of the content
// rectangle (0 left or top, 1 right or bottom) that is also the window's
// own pivot, `offset` moves it from there.
struct Anchor {
    ImVec2 align{0.5f, 0.5f};
    ImVec2 offset{0.0f, 0.0f};
};

inline const Anchor ANCHOR_CENTRE{};
inline const Anchor ANCHOR_BOTTOM_CENTRE{ImVec2(0.5f, 1.0f), ImVec2(0.0f, -16.0f)};

struct WindowLook {
    WindowKind kind = WindowKind::Placed;
    bool fades = false;  // slightly transparent while inactive
    // First size; a 0 axis fits the contents. A window that cannot be
    // resized keeps the width and fits its height every frame.
    ImVec2 size{0.0f, 0.0f};
    ImGuiWindowFlags flags = ImGuiWindowFlags_None;  // NoResize, NoCollapse, …
    bool closable = true;                            // a close button in the title bar
    Anchor anchor = ANCHOR_CENTRE;                   // Anchored only
    // Placed once in a run; later openings keep the toolkit's last place.
    bool placed_once_per_run = false;
    // Limits of the user's resizing; none while the maximum is 0.
    ImVec2 min_size{0.0f, 0.0f};
    ImVec2 max_size{0.0f, 0.0f};
    // Anchored only: takes its anchor's place as it opens, then keeps that
    // top-left corner and never narrows while open, so the controls stay
    // under the pointer when a choice changes the contents.
    bool keeps_place = false;
    // Resizable only: the user sets the width, the height always fits the
    // contents as they change (within the screen; the rest scrolls).
    bool fits_height = false;
};

class FloatingWindow {
public:
    virtual ~FloatingWindow() = default;

    // "kavelon_<name>_window": the toolkit's identity of the window.
    [[nodiscard]] virtual std::string_view id() const = 0;
    // The title in the current language.
    [[nodiscard]] virtual std::string title() const = 0;
    // The application's switch for this window.
    [[nodiscard]] virtual bool& open_flag(KavelonApp& app) const = 0;
    [[nodiscard]] virtual WindowLook look() const { return {}; }
    // Whether the window asks for the keyboard focus this frame.
    [[nodiscard]] virtual bool take_focus(KavelonApp&) { return false; }
    // Around the window, in every frame in which its switch is on: the work
    // before drawing, and applying what the contents left behind.
    virtual void before_drawing(KavelonApp&, kavelon_ui::UiContext&) {}
    virtual void after_drawing(KavelonApp&, kavelon_ui::UiContext&) {}
    // Every frame in which the switch is off.
    virtual void while_closed(KavelonApp&) {}
    // Inside Begin/End, while the window is open and not collapsed.
    virtual void contents(KavelonApp& app, kavelon_ui::UiContext& ctx) = 0;

    // Draws the window while its switch is on; the title bar's close button
    // turns the switch off. Skips all work while closed. A window that the
    // frame hosts in its own way draws itself instead.
    virtual void draw(KavelonApp& app, kavelon_ui::UiContext& ctx);

    // The toolkit's identity of the window made from `id`.
    [[nodiscard]] static ImGuiID toolkit_id(std::string_view id);
};

}  // namespace kavelon_app
