#include "kavelon_ui/palette.hpp"

namespace kavelon_ui {

namespace {

struct Moved {
    ImGuiCol colour;
    ImVec4 value;
};

// What the toolkit's dark colours lack: fields, check boxes and sliders
// that stand out from the window by their fill, with marks and grabs that
// stand out from it (the grabs dark, since a slider's value is drawn over
// its grab); weak text that reads on the menu bar and the table
// header; hovered and pressed buttons and rows dark enough under white
// text, yet as blue as the toolkit's; a scroll bar grab that stands out
// from its track.
const Moved DARK[] = {
    {ImGuiCol_TextDisabled, {0.60f, 0.60f, 0.60f, 1.00f}},
    {ImGuiCol_FrameBg, {0.25f, 0.40f, 0.62f, 1.00f}},
    {ImGuiCol_FrameBgHovered, {0.28f, 0.45f, 0.70f, 1.00f}},
    {ImGuiCol_FrameBgActive, {0.29f, 0.46f, 0.72f, 1.00f}},
    {ImGuiCol_CheckMark, {0.62f, 0.84f, 1.00f, 1.00f}},
    {ImGuiCol_ButtonHovered, {0.16f, 0.40f, 0.95f, 1.00f}},
    {ImGuiCol_ButtonActive, {0.06f, 0.40f, 0.80f, 1.00f}},
    {ImGuiCol_HeaderHovered, {0.16f, 0.40f, 0.95f, 0.80f}},
    {ImGuiCol_HeaderActive, {0.16f, 0.40f, 0.95f, 1.00f}},
    {ImGuiCol_SliderGrab, {0.03f, 0.08f, 0.18f, 1.00f}},
    {ImGuiCol_SliderGrabActive, {0.02f, 0.06f, 0.14f, 1.00f}},
    {ImGuiCol_ScrollbarGrab, {0.37f, 0.37f, 0.37f, 1.00f}},
};

// What the toolkit's light colours lack: a border that outlines the
// fields, check boxes and sliders, white on the near-white window (a fill
// dark enough to stand out would not leave black text and the weak hint
// of a field readable on it); weak text dark enough for the window; marks
// and grabs that stand out from white and hovered frames, with a grab
// light enough for the black value drawn over it, and so hovered and
// pressed frames paler than the toolkit's.
const Moved LIGHT[] = {
    {ImGuiCol_TextDisabled, {0.37f, 0.37f, 0.37f, 1.00f}},
    {ImGuiCol_Border, {0.00f, 0.00f, 0.00f, 0.45f}},
    {ImGuiCol_CheckMark, {0.13f, 0.40f, 0.80f, 1.00f}},
    {ImGuiCol_FrameBgHovered, {0.26f, 0.59f, 0.98f, 0.15f}},
    {ImGuiCol_FrameBgActive, {0.26f, 0.59f, 0.98f, 0.20f}},
    {ImGuiCol_SliderGrab, {0.22f, 0.48f, 0.85f, 1.00f}},
    {ImGuiCol_SliderGrabActive, {0.22f, 0.48f, 0.85f, 1.00f}},
    {ImGuiCol_ScrollbarGrab, {0.45f, 0.45f, 0.45f, 0.90f}},
    {ImGuiCol_ScrollbarGrabHovered, {0.38f, 0.38f, 0.38f, 0.90f}},
};

float lightness(const ImVec4& c) { return 0.299f * c.x + 0.587f * c.y + 0.114f * c.z; }

}  // namespace

void apply_palette(Palette palette, ImGuiStyle& style) {
    const bool light = palette == Palette::Light;
    if (light) {
        ImGui::StyleColorsLight(&style);
        for (const Moved& m : LIGHT) style.Colors[m.colour] = m.value;
    } else {
        ImGui::StyleColorsDark(&style);
        for (const Moved& m : DARK) style.Colors[m.colour] = m.value;
    }
    style.FrameBorderSize = light ? 1.0f : 0.0f;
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
