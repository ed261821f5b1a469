#pragma once
// The style colours the compare view paints with, as draw-list colours.

#include <imgui.h>

namespace kavelon_app::compare::style {

// The background of selected text, opaque.
[[nodiscard]] ImU32 selection();
[[nodiscard]] ImU32 weak_text();
[[nodiscard]] ImU32 error_text();
// The border of widgets that take no input.
[[nodiscard]] ImU32 border();
// The "temporary" label of held switches: light blue on a dark ground, a
// deep blue of the same hue on a light one.
[[nodiscard]] ImVec4 temporary_text();

}  // namespace kavelon_app::compare::style
