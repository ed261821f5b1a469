#pragma once
// Labels wrapped to the room there is, keeping paths and addresses whole:
// a line breaks only at a blank or a line break, and only a word wider than
// the whole line is cut, after its last character that fits. The toolkit's
// own wrapping also breaks after "." and ",", which splits an address.
// UI thread only.

#include <imgui.h>

#include <cstddef>
#include <string_view>
#include <vector>

namespace kavelon_ui {

// Byte offsets of one line within its text.
struct LineRange {
    std::size_t begin = 0;
    std::size_t end = 0;
    friend bool operator==(const LineRange&, const LineRange&) = default;
};

// The lines of `text` set in `font` at `size` points, each at most `width`
// points wide; the blanks at a break belong to no line. An empty text is
// one empty line.
[[nodiscard]] std::vector<LineRange> wrap_lines(std::string_view text, const ImFont& font, float size,
                                                float width);

// The text wrapped at the right edge of the current work area, every line
// starting at the cursor's x; in the style's text colour, or in `colour`.
// In a window that fits its contents, the other items set its width.
void wrapped_label(std::string_view text);
void wrapped_label(std::string_view text, const ImVec4& colour);

}  // namespace kavelon_ui
