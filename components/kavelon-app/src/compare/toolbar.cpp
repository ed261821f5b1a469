// The compare view's toolbar, a row that wraps where it does not fit, and
// the one button shown in full-screen mode.

#include <imgui.h>

#include "kavelon_app/compare/cell_menu.hpp"
#include "kavelon_app/compare/layout.hpp"
#include "kavelon_app/compare/overlay.hpp"
#include "kavelon_app/compare/view.hpp"
#include "kavelon_app/compare/view_rules.hpp"
#include "kavelon_i18n/keys.hpp"
#include "style.hpp"
#include "kavelon_ui/tooltip.hpp"

namespace kavelon_app::compare {

using kavelon_edit::CompareOutcome;
using kavelon_edit::Comparison;

namespace {

namespace keys = i18n::keys;
using kavelon_settings::Action;
using kavelon_settings::EditPanelSide;

std::string text(i18n::Key key) { return std::string(i18n::tr(key)); }

// Asks about the item drawn last, so it has to follow its widget directly, with nothing drawn in
// between.
void hover(i18n::Key key) {
    if (ImGui::IsItemHovered()) kavelon_ui::tooltip(i18n::tr(key));
}

// Keeps the next item on this line when it fits, else starts a new one.
class Flow {
public:
    // Call once before each item with the width it will take. The first call only notes that the
    // row has begun. Later ones go on to the same line, measure what is left and break the line if
    // it is too little: with 60 pixels left, an item of 50 stays and one of 80 wraps.
    void next(float width) {
        if (first_) {
            first_ = false;
            return;
        }
        ImGui::SameLine();
        if (ImGui::GetContentRegionAvail().x < width) ImGui::NewLine();
    }
    // The text plus the frame padding on both sides: a label 40 wide with a padding of 4 makes 48.
    // It must match what ImGui draws, or buttons would wrap too early or be cut off.
    static float button(const std::string& label) {
        return ImGui::CalcTextSize(label.c_str()).x + ImGui::GetStyle().FramePadding.x * 2.0f;
    }
    // The box is a square as high as a frame, followed by the inner spacing and the label.
    static float checkbox(const std::string& label) {
        return ImGui::GetFrameHeight() + ImGui::GetStyle().ItemInnerSpacing.x + ImGui::CalcTextSize(label.c_str()).x;
    }
    void separator() {
        next(ImGui::CalcTextSize("|").x);
        ImGui::TextDisabled("|");
    }

private:
    bool first_ = true;
};

// Returns whether it was clicked and changes no state; the caller flips the switch. The explicit
// size keeps the Selectable as wide as its label, as a width of zero would fill the rest of the
// row.
bool toggle(Flow& flow, const std::string& label, bool on) {
    const ImVec2 size = ImGui::CalcTextSize(label.c_str());
    flow.next(size.x);
    return ImGui::Selectable(label.c_str(), on, 0, size);
}

bool button(Flow& flow, const std::string& label) {
    flow.next(Flow::button(label));
    return ImGui::Button(label.c_str());
}

void check(Flow& flow, const std::string& label, bool& value, i18n::Key hover_key) {
    flow.next(Flow::checkbox(label));
    ImGui::Checkbox(label.c_str(), &value);
    hover(hover_key);
}

// The panel's switch and its place; the side is written back after the row.
void panel_controls(Flow& flow, Comparison& view, EditPanelSide& side) {
    flow.separator();
    // A click fixes the panel as shown or hidden through show_edit_panel, which replaces whatever
    // mode was set before.
    if (toggle(flow, text(keys::edit), view.panel_shown)) show_edit_panel(view, !view.panel_shown);
    hover(keys::edit_panel_shown_automatically_when_there_is);
    const std::string position = text(keys::position_label);
    flow.next(ImGui::CalcTextSize(position.c_str()).x);
    ImGui::TextUnformatted(position.c_str());
    for (const auto& [choice, label, tip] :
         {std::tuple{EditPanelSide::Top, keys::top, keys::edit_panel_on_top_convenient_for_vertical},
          std::tuple{EditPanelSide::Left, keys::left, keys::edit_panel_on_the_left_convenient_for},
          std::tuple{EditPanelSide::Right, keys::right, keys::edit_panel_on_the_right_convenient_for}}) {
        // Works like a radio group: each label lights up when it equals side, and a click writes
        // only to the caller's copy.
        if (toggle(flow, text(label), side == choice)) side = choice;
        hover(tip);
    }
}

// The sync switches as the checkboxes edit them; draw_toolbar fills this from the view and writes
// it back after the row.
struct SyncCopies {
    bool view;
    bool edits;
    bool crop;
};

void sync_controls(Flow& flow, const Comparison& view, SyncCopies& sync) {
    check(flow, text(keys::sync_view), sync.view, keys::same_zoom_and_pan_across_all_frames);
    check(flow, text(keys::sync_edits), sync.edits, keys::apply_rotation_and_settings_to_all_frames);
    check(flow, text(keys::sync_crop), sync.crop, keys::apply_the_same_crop_area_to_all);
    // The "temporary" label appears while at least one held switch is on, and goes when the last
    // is let go.
    if (!(view.held_sync_view || view.held_sync_edits || view.held_sync_crop || view.held_original)) return;
    flow.separator();
    const std::string label = text(keys::temporary);
    flow.next(ImGui::CalcTextSize(label.c_str()).x);
    ImGui::TextColored(style::temporary_text(), "%s", label.c_str());
}

void overlay_toggles(Flow& flow, Comparison& view, kavelon_ui::UiContext& ctx) {
    // The rest of the toolbar is still drawn in this frame; ui puts the single button in its place
    // from the next one.
    if (button(flow, with_hint(text(keys::fullscreen), &view.keybindings, Action::ComparePanels))) view.fullscreen = true;
    hover(keys::hide_all_panels_and_leave_only_the);
    // The same in both languages, like the grid's "Safe areas".
    if (toggle(flow, "EXIF (I)", view.show_exif)) view.show_exif = !view.show_exif;
    hover(keys::show_capture_data_over_the_frame);
    if (toggle(flow, with_hint(text(keys::histogram), &view.keybindings, Action::ViewHistogram), view.show_histogram)) {
        view.show_histogram = !view.show_histogram;
    }
    hover(keys::show_the_luminance_and_rgb_histogram_over);
    flow.separator();
    // The overlay's controls go on as one row of their own width.
    flow.next(ImGui::GetFontSize() * 24.0f);
    overlay::overlay_controls(ctx, view.overlay, "compare_overlay", true);
}

}  // namespace

// Draws the row from left to right through one Flow, so the order of the calls is the order on
// screen. Leaving and moving on are only flagged in outcome for the caller to act on.
void draw_toolbar(Comparison& view, kavelon_ui::UiContext& ctx, CompareOutcome& outcome) {
    Flow flow;
    const std::string heading = text(view.single_editor ? keys::frame_edit_label : keys::comparison);
    flow.next(ImGui::CalcTextSize(heading.c_str()).x);
    ImGui::TextUnformatted(heading.c_str());
    flow.separator();
    if (button(flow, text(view.single_editor ? keys::back_to_viewer : keys::back_to_gallery))) outcome.close = true;
    // Offered only when comparing in golden mode, as the single editor has no next selection to go
    // to.
    if (view.golden_mode && !view.single_editor) {
        const std::string label = with_hint(text(keys::next_selection), &view.keybindings, Action::GalleryGoldenRatio) + " →";
        if (button(flow, label)) outcome.next_selection = true;
        hover(keys::show_the_next_selection_of_similar_shots);
    }
    // The controls work on copies, so the view keeps one side and one set of sync switches until
    // the whole row is drawn.
    EditPanelSide side = view.edit_side;
    SyncCopies sync{view.sync_view, view.sync_edits, view.sync_crop};
    panel_controls(flow, view, side);
    // In the single editor these boxes are not drawn, and the copies go back unchanged.
    if (!view.single_editor) sync_controls(flow, view, sync);
    overlay_toggles(flow, view, ctx);
    view.edit_side = side;
    view.sync_view = sync.view;
    view.sync_crop = sync.crop;
    // Goes through the setter where the other two are plain assignments, and is called on each
    // frame the toolbar is drawn, whether or not the box was clicked.
    view.set_sync_edits(sync.edits);
}

float draw_fullscreen_button(Comparison& view) {
    // The view's own corner: the application's toolbar may lie above it.
    const ImVec2 at = ImGui::GetWindowPos();
    const ImVec2 corner(at.x + ImGui::GetWindowWidth() + FULLSCREEN_BUTTON_OFFSET.x,
                        at.y + FULLSCREEN_BUTTON_OFFSET.y);
    // The pivot (1, 0) puts the window's top right corner at this point, so a longer label makes
    // it grow to the left and not out of the view.
    ImGui::SetNextWindowPos(corner, ImGuiCond_Always, ImVec2(1.0f, 0.0f));
    constexpr ImGuiWindowFlags FLAGS = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize |
                                       ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoFocusOnAppearing |
                                       ImGuiWindowFlags_NoNav;
    if (ImGui::Begin("compare_fullscreen_exit", nullptr, FLAGS)) {
        if (ImGui::Button(i18n::tr(keys::panels_esc).data())) view.fullscreen = false;
        hover(keys::show_the_controls_and_edit_panel);
    }
    // Has to be read before End, while this window is still the current one. ui uses it as the
    // lower edge of the bars.
    const float bottom = ImGui::GetWindowPos().y + ImGui::GetWindowHeight();
    ImGui::End();
    return bottom;
}

}  // namespace kavelon_app::compare
