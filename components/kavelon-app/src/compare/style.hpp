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

}  // namespace kavelon_app::compare::style
