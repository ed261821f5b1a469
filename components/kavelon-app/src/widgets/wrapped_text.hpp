#pragma once
// A long wrapped text inside a scroll area: wrapped once per text and
// width, and only the lines in view are drawn. The toolkit's own wrapped
// label emits every glyph each frame, which runs past its vertex limit
// with a text of some tens of kilobytes.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kavelon_app::widgets {

class WrappedText {
public:
    // Inside the current scroll area, at its available width.
    void draw(std::string_view text);

private:
    void wrap(std::string_view text, float width);

    std::string text_;
    float width_ = -1.0f;
    std::vector<std::pair<std::size_t, std::size_t>> lines_;  // byte ranges
};

}  // namespace kavelon_app::widgets
