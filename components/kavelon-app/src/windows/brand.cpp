/*
 * Draws the app's logo with rounded corners and sets the product name beside it, falling back to
 * the name alone when no logo texture is loaded.
 */
#include "windows/brand.hpp"

#include <algorithm>
#include <cmath>

#include "kavelon_app/app.hpp"

namespace kavelon_app {

namespace {
constexpr float CORNER_SHARE = 0.22f;
constexpr float HERO_GAP = 6.0f;
constexpr std::string_view PRODUCT = "Kavelon";
}  // namespace

// A logo of 112 points gives 24.64, which rounds to 25.
float logo_corner_radius(float size) { return std::clamp(std::round(size * CORNER_SHARE), 0.0f, 255.0f); }

void rounded_image(const kavelon_ui::TextureHandle& texture, float size, float radius) {
    // The draw list does not move the layout cursor, so the dummy reserves the square and supplies
    // the rectangle the image fills.
    ImGui::Dummy(ImVec2(size, size));
    ImGui::GetWindowDrawList()->AddImageRounded(texture.imgui_id(), ImGui::GetItemRectMin(), ImGui::GetItemRectMax(),
                                                ImVec2(0, 0), ImVec2(1, 1), IM_COL32_WHITE, radius);
}

bool KavelonApp::brand_logo(float size) {
    if (!chrome.brand_logo) return false;
    rounded_image(*chrome.brand_logo, size, logo_corner_radius(size));
    return true;
}

void KavelonApp::brand_hero(float size) {
    ImGui::BeginGroup();
    if (brand_logo(size)) {
        ImGui::SameLine(0.0f, HERO_GAP);
    } else {
        // Without a logo the name still starts after the same gap, here made by an empty item.
        ImGui::Dummy(ImVec2(HERO_GAP, 0.0f));
        ImGui::SameLine(0.0f, 0.0f);
    }
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(PRODUCT.data(), PRODUCT.data() + PRODUCT.size());
    ImGui::EndGroup();
}

}  // namespace kavelon_app
