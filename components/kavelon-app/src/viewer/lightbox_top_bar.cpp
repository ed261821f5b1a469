// The viewer's top bar: back, the frame's name, caption and place, and on
// the right, from the edge inwards, its mark, pick, grid, panels and edit.

#include <imgui_internal.h>

#include "kavelon_app/compare/overlay.hpp"
#include "kavelon_i18n/keys.hpp"
#include "viewer/lightbox.hpp"
#include "kavelon_ui/tooltip.hpp"

namespace kavelon_app::viewer {

namespace {

namespace keys = i18n::keys;
using kavelon_settings::Action;

constexpr const char* GRID_POPUP = "kavelon_lightbox_grid";

void hover(const std::string& text) {
    if (ImGui::IsItemHovered()) kavelon_ui::tooltip(text);
}

// Measures the label as a button draws it: text after "##" is ignored, and padding is added on
// both sides. A text 40 wide with a padding of 4 gives 48.
float button_width(const std::string& label) {
    return ImGui::CalcTextSize(label.c_str(), nullptr, true).x + ImGui::GetStyle().FramePadding.x * 2.0f;
}

// A selectable that shows and flips a copy of a switch; true when clicked.
bool toggle(const std::string& label, bool on, float width) {
    // Selectable takes the state by value here, so the click changes nothing by itself; the switch
    // flips when the requests are applied. Frame height lines it up with the buttons.
    return ImGui::Selectable(label.c_str(), on, ImGuiSelectableFlags_None, ImVec2(width, ImGui::GetFrameHeight()));
}

// The labels of the right-hand controls, kept together so the group's width is known before its
// first item is placed. The six items have five gaps between them; adding an item means changing
// the factor in width() as well as its list.
struct RightGroup {
    std::string edit, exif, histogram, grid, pick, mark;
    [[nodiscard]] float width() const {
        const float spacing = ImGui::GetStyle().ItemSpacing.x;
        float sum = spacing * 5.0f;
        for (const std::string* label : {&edit, &exif, &histogram, &grid, &pick, &mark}) sum += button_width(*label);
        return sum;
    }
};

void right_group(KavelonApp& app, kavelon_ui::UiContext& ctx, const LightboxFrame& frame, LightboxRequests& requests) {
    const kavelon_settings::KeyBindings& bindings = app.chrome.key_bindings;
    // Built once and used for both measuring and drawing, so the two agree. The pick and mark
    // labels depend on the frame's state, which makes the width vary between photos.
    const RightGroup g{with_chord(i18n::tr(keys::edit), bindings, Action::CompareEditPanel),
                       with_chord(i18n::tr(keys::show_exif), bindings, Action::ViewExif),
                       with_chord(i18n::tr(keys::histogram), bindings, Action::ViewHistogram),
                       std::string(i18n::tr(keys::grid)),
                       std::string(i18n::tr(frame.picked ? keys::clear_selection : keys::select)),
                       std::string(i18n::tr(frame.marked ? keys::revert : keys::to_delete_243))};
    const float right = ImGui::GetWindowContentRegionMax().x;
    // Aligns the group to the right edge without moving back over the text already drawn. With the
    // edge at 1000 and a group 420 wide it starts at 580; if the text ends at 650, it starts there
    // and runs past the edge.
    ImGui::SameLine(std::max(ImGui::GetCursorPosX(), right - g.width()));
    if (ImGui::Button(g.edit.c_str())) requests.edit = true;
    // hover() asks about the last item, so it has to follow its control directly.
    hover(std::string(i18n::tr(keys::show_the_controls_and_edit_panel)));
    ImGui::SameLine();
    if (toggle(g.exif, app.gallery.ui.exif, button_width(g.exif))) requests.exif_toggled = true;
    hover(std::string(i18n::tr(keys::show_capture_parameters_above_the_histogram)));
    ImGui::SameLine();
    if (toggle(g.histogram, app.gallery.ui.histogram, button_width(g.histogram))) requests.histogram_toggled = true;
    hover(std::string(i18n::tr(keys::show_the_luminance_and_rgb_histogram_over)));
    ImGui::SameLine();
    if (ImGui::Button(g.grid.c_str())) ImGui::OpenPopup(GRID_POPUP);
    hover(with_chord(i18n::tr(keys::grid), bindings, Action::ViewerGrid));
    // Called on every frame, not just on the click, because ImGui keeps the popup open only while
    // it is submitted. EndPopup belongs to a true result alone.
    if (ImGui::BeginPopup(GRID_POPUP)) {
        compare::overlay::overlay_controls(ctx, app.viewer.overlay, "lightbox_overlay");
        ImGui::EndPopup();
    }
    ImGui::SameLine();
    if (ImGui::Button(g.pick.c_str())) requests.toggle_pick = true;
    ImGui::SameLine();
    if (ImGui::Button(g.mark.c_str())) requests.toggle_mark = true;
}

}  // namespace

std::string with_chord(std::string_view label, const kavelon_settings::KeyBindings& bindings, Action action) {
    // An action without a chord keeps its bare label; "Grid" with the chord "G" becomes "Grid
    // (G)".
    const std::string chord = kavelon_settings::keybindings::hint(bindings, action);
    if (chord.empty()) return std::string(label);
    return std::string(label) + " (" + chord + ")";
}

void lightbox_top_bar(KavelonApp& app, kavelon_ui::UiContext& ctx, const LightboxFrame& frame,
                      LightboxRequests& requests) {
    ImGui::AlignTextToFramePadding();
    if (ImGui::Button(std::string(i18n::tr(keys::back_to_gallery)).c_str())) requests.close = true;
    ImGui::SameLine();
    ImGui::SeparatorEx(ImGuiSeparatorFlags_Vertical);
    ImGui::SameLine();
    ImGui::TextUnformatted(frame.name.c_str());
    ImGui::SameLine();
    // The caption goes through "%s" so that a percent sign in it is not read as a format.
    ImGui::TextDisabled("%s", frame.caption.c_str());
    if (frame.position) {
        ImGui::SameLine();
        ImGui::TextDisabled("%zu/%zu", frame.position->first, frame.position->second);
    }
    right_group(app, ctx, frame, requests);
}

}  // namespace kavelon_app::viewer
