#include "kavelon_app/compare/panel.hpp"

#include <imgui.h>

#include <chrono>

#include "compare/panel/analysis.hpp"
#include "compare/panel/pass.hpp"
#include "compare/panel/widgets.hpp"
#include "kavelon_i18n/keys.hpp"

namespace kavelon_app::compare::panel {

namespace {

namespace keys = i18n::keys;

// Width of a slider in a row, in font heights.
constexpr float ROW_SLIDER_WIDTH = 12.0f;

// A collapsing section titled by its text, which also keys its open state;
// a closed one draws and runs nothing.
template <class Body>
void section(i18n::Key title, const char* id, Body&& body, bool open_at_first = false) {
    if (!ImGui::CollapsingHeader(text(title).c_str(), open_at_first ? ImGuiTreeNodeFlags_DefaultOpen : 0)) return;
    ImGui::PushID(id);
    body();
    ImGui::PopID();
}

void editing_sections(Comparison& view, Pass& pass, kavelon_ui::UiContext& ui) {
    section(keys::light_and_tone, "light", [&] { light_section(pass, ui); }, true);
    section(keys::color, "color", [&] { color_section(pass, ui); });
    section(keys::curves, "curves", [&] { curves_section(pass, ui); });
    section(keys::detail, "detail", [&] { detail_section(pass, ui); });
    section(keys::effects, "effects", [&] { effects_section(pass, ui); });
    section(keys::crop, "crop", [&] { crop_section(view, pass, ui); });
}

// Prepared whether the sections are open or not.
void analysis_sections(Comparison& view, bool vertical, kavelon_ui::UiContext& ui) {
    const DifferenceInputs difference = difference_inputs(view, vertical);
    section(keys::difference, "difference", [&] { apply_difference(view, difference_controls(ui, difference)); });
    const PublicationInputs publication{view.publication,
                                        view.active && *view.active < view.entries.size()
                                            ? &view.entries[*view.active]
                                            : nullptr,
                                        vertical};
    PublicationSettings working = publication.before;
    section(keys::publishing, "publishing", [&] {
        publication_controls(ui, publication, working);
        apply_publication(view, publication.before, working);
    });
}

}  // namespace

void edit_controls(Comparison& view, kavelon_ui::UiContext& ui) {
    const bool vertical = view.edit_side != kavelon_settings::EditPanelSide::Top;
    frame_selector(view, vertical, ui);
    if (!view.active) {
        weak_label(i18n::tr(keys::select_a_frame_to_apply_edits));
        return;
    }
    std::optional<Pass> pass = Pass::begin(view);
    if (!pass) return;
    const bool wheel_moved = ui.input().smooth_scroll.y != 0.0f;
    // On top, rows of sliders share the width instead of each taking most of it.
    if (!vertical) ImGui::PushItemWidth(ImGui::GetFontSize() * ROW_SLIDER_WIDTH);
    edit_row(view, *pass, ui);
    preset_row(view, *pass, ui);
    editing_sections(view, *pass, ui);
    finish_edits(view, *pass);
    // A control that took the wheel keeps the step open until the burst
    // pauses, so a burst of notches is undone at once, as a drag is.
    if (wheel_moved && ui.input().smooth_scroll.y == 0.0f && view.pending_snapshot) {
        view.wheel_gesture_at = ui.input_time();
        ui.repainter()->request_repaint_after(std::chrono::duration<double>(kavelon_edit::kWheelGesturePause));
    }
    analysis_sections(view, vertical, ui);
    if (!vertical) ImGui::PopItemWidth();
}

}  // namespace kavelon_app::compare::panel
