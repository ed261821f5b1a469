#pragma once
// A long wrapped text inside a scroll area: wrapped once per text and
// width (as kavelon_ui::wrap_lines breaks lines), and only the lines in
// view are drawn. The toolkit's own wrapped
// label emits every glyph each frame, which runs past its vertex limit
// with a text of some tens of kilobytes.

#include <string>
#include <string_view>
#include <vector>

#include "kavelon_ui/wrapped_label.hpp"

namespace kavelon_app::widgets {

class WrappedText {
public:
    // Inside the current scroll area, at its available width.
    void draw(std::string_view text);

private:
    void wrap(std::string_view text, float width);

    std::string text_;
    float width_ = -1.0f;
    std::vector<kavelon_ui::LineRange> lines_;
};

}  // namespace kavelon_app::widgets
