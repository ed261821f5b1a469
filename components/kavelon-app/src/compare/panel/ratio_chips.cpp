/*
 * Lays out the aspect chips as invisible buttons and paints each one over the rectangle its button
 * has just taken. A chip's label decides its width, the width decides whether it stays on the
 * current line, and its aspect decides the small outline drawn in it. The stored aspect is only
 * highlighted here; a click is returned to the caller, which has to apply it.
 */
#include "compare/panel/ratio_chips.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include <imgui.h>

#include "compare/panel/widgets.hpp"
#include "kavelon_app/compare/overlay.hpp"
#include "kavelon_i18n/keys.hpp"

namespace kavelon_app::compare::panel {

namespace {

using kavelon_edit::CropAspect;

constexpr float BOX_WIDTH = 14.0f;
constexpr float BOX_HEIGHT = 16.0f;
constexpr float BOX_INSET = 5.0f;
constexpr float LABEL_X = 24.0f;
constexpr float LABEL_SIZE = 11.0f;

// A held chip outranks a hovered one, and a hovered one outranks the selected one. Zero means no
// fill, and paint_chip then skips the rectangle.
ImU32 chip_fill(bool selected, bool hovered, bool held) {
    if (held) return ImGui::GetColorU32(ImGuiCol_HeaderActive);
    if (hovered) return ImGui::GetColorU32(ImGuiCol_HeaderHovered);
    if (selected) return ImGui::GetColorU32(ImGuiCol_Header);
    return 0;
}

// Reads the rectangle and the hover and held state of the last item, so it must run right after
// the chip's button.
void paint_chip(CropAspect aspect, const std::string& label, bool selected) {
    const ImVec2 lo = ImGui::GetItemRectMin();
    const ImVec2 hi = ImGui::GetItemRectMax();
    ImDrawList& painter = *ImGui::GetWindowDrawList();
    if (const ImU32 fill = chip_fill(selected, ImGui::IsItemHovered(), ImGui::IsItemActive()))
        painter.AddRectFilled(lo, hi, fill, 4.0f);
    const Miniature m = miniature(aspect);
    const ImVec2 at(lo.x + BOX_INSET + m.x, lo.y + BOX_INSET + m.y);
    painter.AddRect(at, ImVec2(at.x + m.width, at.y + m.height), ImGui::GetColorU32(ImGuiCol_Text), 1.0f, 0, 1.0f);
    const float text_height = LABEL_SIZE;
    painter.AddText(ImGui::GetFont(), LABEL_SIZE, ImVec2(lo.x + LABEL_X, lo.y + (CHIP_HEIGHT - text_height) * 0.5f),
                    ImGui::GetColorU32(ImGuiCol_Text), label.c_str());
}

// Wide enough for its label; most chips keep the common width.
float chip_width(const std::string& label) {
    // Measured at the size paint_chip draws with, not at the current font size. A 40.2 wide label
    // gives 24 + 40.2 + 5 = 69.2, rounded up to 70; a 20 wide one gives 49 and keeps the common
    // 64.
    const float text = ImGui::GetFont()->CalcTextSizeA(LABEL_SIZE, FLT_MAX, 0.0f, label.c_str()).x;
    return std::max(CHIP_WIDTH, std::ceil(LABEL_X + text + BOX_INSET));
}

}  // namespace

std::string chip_label(CropAspect aspect) {
    switch (aspect) {
        case CropAspect::Free: return text(i18n::keys::free);
        case CropAspect::Square: return "1:1";
        case CropAspect::Portrait4x5: return "4:5";
        case CropAspect::Portrait3x4: return "3:4";
        case CropAspect::Landscape3x2: return "3:2";
        case CropAspect::Wide16x9: return "16:9";
        case CropAspect::Wide191x1: return "1.91:1";
        case CropAspect::Story9x16: return "9:16";
        case CropAspect::Golden: return "\u03C6 1,618";
    }
    return {};
}

Miniature miniature(CropAspect aspect) {
    const auto ratio = kavelon_edit::aspect_ratio(aspect);
    if (!ratio) return {0.0f, 0.0f, BOX_WIDTH, BOX_HEIGHT};
    // Each side is limited by the box and by what the other side allows, so the shape always fits.
    // Ratio 1 gives 14 by 14, moved down by 1 to sit in the middle; ratio 9:16 gives 9 by 16,
    // moved right by 2.5.
    const float width = std::min(BOX_WIDTH, BOX_HEIGHT * *ratio);
    const float height = std::min(BOX_HEIGHT, BOX_WIDTH / *ratio);
    return {(BOX_WIDTH - width) * 0.5f, (BOX_HEIGHT - height) * 0.5f, width, height};
}

std::optional<CropAspect> aspect_chips(CropAspect stored) {
    std::optional<CropAspect> picked;
    // Taken once before the first chip, while the cursor still stands at the start of the row.
    const float right = ImGui::GetCursorScreenPos().x + ImGui::GetContentRegionAvail().x;
    for (std::size_t i = 0; i < std::size(ASPECTS); ++i) {
        const CropAspect aspect = ASPECTS[i];
        const std::string label = chip_label(aspect);
        const float width = chip_width(label);
        if (i > 0) {
            // The right edge this chip would have on the current line. If the last chip ends at
            // 200 and the spacing is 8, a chip of 64 needs 272; when that is past the limit,
            // SameLine is left out and the chip starts a new line.
            const float next = ImGui::GetItemRectMax().x + ImGui::GetStyle().ItemSpacing.x + width;
            if (next <= right) ImGui::SameLine();
        }
        // The buttons all share the name "chip", so the index is what keeps their ids apart.
        ImGui::PushID(static_cast<int>(i));
        if (ImGui::InvisibleButton("chip", ImVec2(width, CHIP_HEIGHT))) picked = aspect;
        paint_chip(aspect, label, aspect == stored);
        hover_text(label);
        ImGui::PopID();
    }
    return picked;
}

void draw_overlay_controls(kavelon_edit::Comparison& view, kavelon_ui::UiContext& ui, bool in_row) {
    (void)overlay::overlay_controls(ui, view.overlay, "compare_crop_grid", in_row);
}

}  // namespace kavelon_app::compare::panel
