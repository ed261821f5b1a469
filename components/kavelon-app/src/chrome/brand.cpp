/*
 * Draws the logo and the product name beside it as one row. Without a logo texture the name is
 * still drawn, alone.
 */
#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "kavelon_app/app.hpp"
#include "kavelon_app/chrome/brand.hpp"

namespace kavelon_app {

namespace {

constexpr float HERO_GAP = 6.0f;
constexpr float NAME_SCALE = 1.6f;
constexpr const char* PRODUCT_NAME = "Kavelon";

}  // namespace

// A size of 64 gives 14.08, rounded to 14; sizes whose radius would pass 255 stop there.
float brand_corner_radius(float size) { return std::clamp(std::round(size * 0.22f), 0.0f, 255.0f); }

std::optional<bool> KavelonApp::brand_logo(float size) {
    // No value means nothing was drawn, which brand_hero() tells apart from a logo that was not
    // clicked.
    if (!chrome.brand_logo) return std::nullopt;
    const bool clicked = ImGui::InvisibleButton("kavelon_brand_logo", ImVec2(size, size));
    ImGui::GetWindowDrawList()->AddImageRounded(chrome.brand_logo->imgui_id(), ImGui::GetItemRectMin(),
                                                ImGui::GetItemRectMax(), ImVec2(0.0f, 0.0f), ImVec2(1.0f, 1.0f),
                                                IM_COL32_WHITE, brand_corner_radius(size));
    return clicked;
}

void KavelonApp::brand_hero(float size) {
    const float top = ImGui::GetCursorPosY();
    const bool logo = brand_logo(size).has_value();
    // Gives SameLine an item of this row to follow; otherwise the name would join whatever was
    // drawn before.
    if (!logo) ImGui::Dummy(ImVec2(0.0f, 0.0f));
    ImGui::SameLine(0.0f, HERO_GAP);
    // The name sits level with the middle of the logo.
    if (logo) ImGui::SetCursorPosY(top + (size - ImGui::GetTextLineHeight() * NAME_SCALE) * 0.5f);
    // Set after the line height was read above, hence the factor there.
    ImGui::SetWindowFontScale(NAME_SCALE);
    ImGui::TextUnformatted(PRODUCT_NAME);
    ImGui::SetWindowFontScale(1.0f);
    // The row ends below the logo, not below the lowered name.
    if (logo) ImGui::SetCursorPosY(top + size + ImGui::GetStyle().ItemSpacing.y);
}

}  // namespace kavelon_app
