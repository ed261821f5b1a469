#pragma once
// The composition overlay: guide lines and the 9:16 story safe zones
// painted over a picture, and the controls that change its settings. Used
// by the full-screen viewer and the compare view; only ever on screen.

#include <cstdint>
#include <string_view>

#include <imgui.h>

#include "kavelon_app/viewer/geometry.hpp"
#include "kavelon_domain/overlay.hpp"
#include "kavelon_ui/ui_context.hpp"

namespace kavelon_app::compare::overlay {

using kavelon_domain::OverlaySettings;
using viewer::Rect;

// The lines' colour as premultiplied bytes: alpha = round(colour alpha ×
// opacity), each channel × alpha / 255.
struct LineColour {
    std::uint8_t r = 0, g = 0, b = 0, a = 0;
    friend constexpr bool operator==(const LineColour&, const LineColour&) = default;
};
[[nodiscard]] LineColour line_colour(const OverlaySettings& settings);

// The largest 9:16 rectangle centred in the picture.
[[nodiscard]] Rect story_frame(const Rect& picture);

// Nothing for a rectangle without width or height.
void draw_overlay(ImDrawList& painter, const Rect& picture, const OverlaySettings& settings);

// Adds the controls to the current layout, one under the other or, with
// `in_row`, side by side; true when a setting changed. `salt` makes the
// kind chooser's id.
bool overlay_controls(kavelon_ui::UiContext& ctx, OverlaySettings& settings, std::string_view salt,
                      bool in_row = false);

}  // namespace kavelon_app::compare::overlay
