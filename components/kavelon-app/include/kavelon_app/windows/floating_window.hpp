#pragma once
// The frame of every floating window: it owns Begin/End, the placement and
// the fading; a window only says who it is and draws its contents.

#include <cstdint>
#include <string>
#include <string_view>

#include <imgui.h>

#include "kavelon_ui/ui_context.hpp"

namespace kavelon_app {

class KavelonApp;

enum class WindowKind : std::uint8_t {
    Placed,    // movable: reopens centred on its remembered rectangle
    Anchored,  // centred on the screen each time it opens
    PlacedOnce,  // as Placed, but only the first time in a run
};

struct WindowLook {
    WindowKind kind = WindowKind::Placed;
    bool fades = false;  // slightly transparent while inactive
    ImVec2 size{0.0f, 0.0f};  // first size; 0 fits the contents
    ImGuiWindowFlags flags = ImGuiWindowFlags_None;
    bool closable = true;  // a close button in the title bar
    // Limits of the user's resizing; none while the maximum is 0.
    ImVec2 min_size{0.0f, 0.0f};
    ImVec2 max_size{0.0f, 0.0f};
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
    // Inside Begin/End, while the window is open and not collapsed.
    virtual void contents(KavelonApp& app, kavelon_ui::UiContext& ctx) = 0;
    // Every frame before the switch is read, open or not.
    virtual void before(KavelonApp&, kavelon_ui::UiContext&) {}
    // After End, in frames the window was drawn; the switch tells whether
    // its close button was used.
    virtual void after(KavelonApp&, kavelon_ui::UiContext&) {}

    // Draws the window while its switch is on; the title bar's close button
    // turns the switch off. Skips all work while closed.
    void draw(KavelonApp& app, kavelon_ui::UiContext& ctx);
};

}  // namespace kavelon_app
