#pragma once
// Hover texts wrapped to a readable width: the toolkit's own tooltip is as
// wide as its longest line and runs off a small screen. UI thread only.

#include <string_view>

namespace kavelon_ui {

// Widest line of a hover text, in font heights.
inline constexpr float TOOLTIP_WIDTH_IN_FONT_SIZES = 30.0f;

// Shows `text` as the hover text of this frame, in place of any other; an
// empty text shows none.
void tooltip(std::string_view text);

}  // namespace kavelon_ui
