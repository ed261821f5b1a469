#include "widgets/wrapped_text.hpp"

#include <imgui.h>
#include <imgui_internal.h>

namespace kavelon_app::widgets {

void WrappedText::wrap(std::string_view text, float width) {
    text_.assign(text);
    width_ = width;
    lines_.clear();
    ImFont* font = ImGui::GetFont();
    const float scale = ImGui::GetFontSize() / font->FontSize;
    const char* base = text_.data();
    const char* s = base;
    const char* end = base + text_.size();
    while (s < end) {
        const char* line_end = font->CalcWordWrapPositionA(scale, s, end, width);
        if (line_end == s && *s != '\n') {
            // Not even one character fits: take it anyway.
            unsigned int c = 0;
            line_end = s + ImTextCharFromUtf8(&c, s, end);
        }
        lines_.emplace_back(static_cast<std::size_t>(s - base), static_cast<std::size_t>(line_end - base));
        s = line_end;
        // As the toolkit wraps: blanks after a wrap and one line break go.
        while (s < end && (*s == ' ' || *s == '\t')) ++s;
        if (s < end && *s == '\n') ++s;
    }
}

void WrappedText::draw(std::string_view text) {
    const float width = ImGui::GetContentRegionAvail().x;
    if (width != width_ || text != text_) wrap(text, width);
    ImGuiListClipper clipper;
    clipper.Begin(static_cast<int>(lines_.size()));
    while (clipper.Step()) {
        for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
            const auto [begin, end] = lines_[static_cast<std::size_t>(i)];
            ImGui::TextUnformatted(text_.data() + begin, text_.data() + end);
        }
    }
}

}  // namespace kavelon_app::widgets
