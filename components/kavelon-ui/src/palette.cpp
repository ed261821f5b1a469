#include "kavelon_ui/palette.hpp"

namespace kavelon_ui {

namespace {

struct Moved {
    ImGuiCol colour;
    ImVec4 value;
};

// What the toolkit's dark colours lack: weak text that reads on the menu
// bar, the table header and fields; hovered and pressed buttons and rows
// dark enough under white text; grabs that stand out from their frame and
// track. The window border is also the border of frames; separators keep
// their own colour.
const Moved DARK[] = {
    {ImGuiCol_TextDisabled, {0.60f, 0.60f, 0.60f, 1.00f}},
    {ImGuiCol_Border, {0.40f, 0.40f, 0.46f, 1.00f}},
    {ImGuiCol_ButtonHovered, {0.18f, 0.45f, 0.80f, 1.00f}},
    {ImGuiCol_ButtonActive, {0.06f, 0.40f, 0.80f, 1.00f}},
    {ImGuiCol_HeaderHovered, {0.18f, 0.45f, 0.80f, 0.80f}},
    {ImGuiCol_HeaderActive, {0.18f, 0.45f, 0.80f, 1.00f}},
    {ImGuiCol_SliderGrab, {0.36f, 0.64f, 1.00f, 1.00f}},
    {ImGuiCol_SliderGrabActive, {0.55f, 0.78f, 1.00f, 1.00f}},
    {ImGuiCol_ScrollbarGrab, {0.37f, 0.37f, 0.37f, 1.00f}},
};

// What the toolkit's light colours lack: weak text dark enough for the
// window, marks and grabs that stand out from white and hovered frames,
// and a border that outlines the white frames on the near-white window.
const Moved LIGHT[] = {
    {ImGuiCol_TextDisabled, {0.37f, 0.37f, 0.37f, 1.00f}},
    {ImGuiCol_Border, {0.00f, 0.00f, 0.00f, 0.45f}},
    {ImGuiCol_CheckMark, {0.13f, 0.40f, 0.80f, 1.00f}},
    {ImGuiCol_SliderGrab, {0.13f, 0.40f, 0.80f, 1.00f}},
    {ImGuiCol_SliderGrabActive, {0.10f, 0.30f, 0.70f, 1.00f}},
    {ImGuiCol_ScrollbarGrab, {0.45f, 0.45f, 0.45f, 0.90f}},
    {ImGuiCol_ScrollbarGrabHovered, {0.38f, 0.38f, 0.38f, 0.90f}},
};

float lightness(const ImVec4& c) { return 0.299f * c.x + 0.587f * c.y + 0.114f * c.z; }

}  // namespace

void apply_palette(Palette palette, ImGuiStyle& style) {
    if (palette == Palette::Light) {
        ImGui::StyleColorsLight(&style);
        for (const Moved& m : LIGHT) style.Colors[m.colour] = m.value;
    } else {
        ImGui::StyleColorsDark(&style);
        for (const Moved& m : DARK) style.Colors[m.colour] = m.value;
    }
    // Outlined, a check box or a field stands out from the window whatever
    // its fill: the light look's are as light as its window.
    style.FrameBorderSize = 1.0f;
}

Palette palette_of(const ImGuiStyle& style) {
    return lightness(style.Colors[ImGuiCol_WindowBg]) > 0.5f ? Palette::Light : Palette::Dark;
}

ImVec4 error_text(Palette palette) {
    return palette == Palette::Light ? ImVec4(0.70f, 0.12f, 0.12f, 1.0f) : ImVec4(0.92f, 0.40f, 0.40f, 1.0f);
}

ImVec4 warning_text(Palette palette) {
    return palette == Palette::Light ? ImVec4(0.55f, 0.35f, 0.00f, 1.0f) : ImVec4(0.89f, 0.69f, 0.25f, 1.0f);
}

ImVec4 link_text(Palette palette) {
    return palette == Palette::Light ? ImVec4(0.10f, 0.35f, 0.75f, 1.0f) : ImVec4(0.26f, 0.59f, 0.98f, 1.0f);
}

ImVec4 error_text() { return error_text(palette_of(ImGui::GetStyle())); }
ImVec4 warning_text() { return warning_text(palette_of(ImGui::GetStyle())); }
ImVec4 link_text() { return link_text(palette_of(ImGui::GetStyle())); }

}  // namespace kavelon_ui
