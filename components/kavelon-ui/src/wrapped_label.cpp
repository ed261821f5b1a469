/*
 * Breaks text into lines that fit a width and draws them as one item. wrap_lines calls next_break
 * repeatedly, each call starting where the last one said the next line begins, and yields byte
 * ranges into the caller's text, which must outlive them. wrapped_label measures those ranges,
 * reserves a block in the layout and draws the lines that touch the clip rectangle.
 */
#include "kavelon_ui/wrapped_label.hpp"

#include <imgui_internal.h>

#include <algorithm>
#include <optional>

namespace kavelon_ui {

namespace {

bool blank(unsigned int c) { return c == ' ' || c == '\t'; }

// One line from `begin`: where it ends and where the next one starts.
struct Break {
    std::size_t end;
    std::size_t next;
};

// With room for four characters, "ab  cd" overflows at 'c': the break is {2, 4}, so the line is
// "ab" and the next one starts at 'c'.
Break next_break(std::string_view text, std::size_t begin, const ImFont& font, float scale, float width) {
    const char* base = text.data();
    const char* stop = base + text.size();
    float used = 0.0f;
    std::optional<Break> at_blank;  // the line's last run of blanks
    bool after_blank = false;
    std::size_t i = begin;
    while (i < text.size()) {
        unsigned int c = 0;
        // Taking at least one byte keeps the loop moving whatever the decoder returns.
        const auto length = static_cast<std::size_t>(std::max(1, ImTextCharFromUtf8(&c, base + i, stop)));
        if (c == '\n') return {i, i + 1};
        const float advance = font.GetCharAdvance(static_cast<ImWchar>(c)) * scale;
        if (blank(c)) {
            // Blanks may hang past the edge: they are never drawn at a break.
            if (!after_blank) at_blank = Break{i, i};
            at_blank->next = i + length;
            after_blank = true;
        } else {
            // The first character is accepted even when it is too wide; otherwise a narrow width
            // would give a line that consumes nothing and wrap_lines would not end. A word without
            // blanks is cut before the overflowing character.
            if (used + advance > width && i > begin) return at_blank.value_or(Break{i, i});
            after_blank = false;
        }
        used += advance;
        i += length;
    }
    return {text.size(), text.size()};
}

}  // namespace

std::vector<LineRange> wrap_lines(std::string_view text, const ImFont& font, float size, float width) {
    const float scale = size / font.FontSize;
    std::vector<LineRange> lines;
    std::size_t begin = 0;
    // Empty text still gives one empty line, while a newline at the very end adds no further line.
    do {
        const Break b = next_break(text, begin, font, scale, width);
        lines.push_back({begin, b.end});
        begin = b.next;
    } while (begin < text.size());
    return lines;
}

void wrapped_label(std::string_view text) { wrapped_label(text, ImGui::GetStyleColorVec4(ImGuiCol_Text)); }

// One text item, as the toolkit's own labels are: hovering and clicking
// take the whole block, and a log of the window holds the text unbroken.
void wrapped_label(std::string_view text, const ImVec4& colour) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    if (window->SkipItems) return;
    const ImVec2 at(window->DC.CursorPos.x, window->DC.CursorPos.y + window->DC.CurrLineTextBaseOffset);
    const float size = ImGui::GetFontSize();
    const std::vector<LineRange> lines =
        wrap_lines(text, *ImGui::GetFont(), size, std::max(window->WorkRect.Max.x - at.x, size));
    float widest = 0.0f;
    for (const LineRange& line : lines) {
        widest = std::max(widest, ImGui::CalcTextSize(text.data() + line.begin, text.data() + line.end).x);
    }
    const ImRect block(at, ImVec2(at.x + widest, at.y + size * static_cast<float>(lines.size())));
    // Space is reserved before the visibility test, so a clipped label still takes its place in
    // the layout.
    ImGui::ItemSize(block.GetSize(), 0.0f);
    if (!ImGui::ItemAdd(block, 0)) return;
    const ImU32 ink = ImGui::GetColorU32(colour);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const ImVec2 pen(at.x, at.y + size * static_cast<float>(i));
        if (pen.y > window->ClipRect.Max.y) break;
        if (pen.y + size < window->ClipRect.Min.y) continue;
        window->DrawList->AddText(ImGui::GetFont(), size, pen, ink, text.data() + lines[i].begin,
                                  text.data() + lines[i].end);
    }
    ImGui::LogRenderedText(&at, text.data(), text.data() + text.size());
}

}  // namespace kavelon_ui
