/*
 * Draws a long text as lines wrapped earlier, wrapping again only when the text or the available
 * width changes.
 */
#include "widgets/wrapped_text.hpp"

#include <imgui.h>

namespace kavelon_app::widgets {

void WrappedText::wrap(std::string_view text, float width) {
    // The ranges in lines_ are offsets into this copy, so the two must be replaced together.
    text_.assign(text);
    width_ = width;
    lines_ = kavelon_ui::wrap_lines(text_, *ImGui::GetFont(), ImGui::GetFontSize(), width);
}

void WrappedText::draw(std::string_view text) {
    const float width = ImGui::GetContentRegionAvail().x;
    if (width != width_ || text != text_) wrap(text, width);
    ImGuiListClipper clipper;
    // The clipper takes all lines to be equally high.
    clipper.Begin(static_cast<int>(lines_.size()));
    while (clipper.Step()) {
        for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
            const auto [begin, end] = lines_[static_cast<std::size_t>(i)];
            ImGui::TextUnformatted(text_.data() + begin, text_.data() + end);
        }
    }
}

}  // namespace kavelon_app::widgets
