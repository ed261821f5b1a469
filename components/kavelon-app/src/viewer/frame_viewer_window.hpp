#pragma once
// The full-screen viewer in the frame's order of floating windows. It is
// open while the viewer shows a gallery frame and is fixed over the whole
// content area, so its host draws it rather than the common frame.

#include "kavelon_app/windows/floating_window.hpp"

namespace kavelon_app {

class FrameViewerWindow final : public FloatingWindow {
public:
    [[nodiscard]] std::string_view id() const override { return "kavelon_frame_viewer"; }
    [[nodiscard]] std::string title() const override;
    // Whether the host drew the window in the last frame.
    [[nodiscard]] bool& open_flag(KavelonApp&) const override { return drawn_; }
    void contents(KavelonApp&, kavelon_ui::UiContext&) override {}
    void draw(KavelonApp& app, kavelon_ui::UiContext& ctx) override;

private:
    mutable bool drawn_ = false;
};

}  // namespace kavelon_app
