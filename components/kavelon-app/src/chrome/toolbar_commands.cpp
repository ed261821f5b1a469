// The toolbar's second row: the commands used most while culling.

#include <imgui.h>

#include "chrome/view_modes.hpp"
#include "kavelon_app/app.hpp"
#include "kavelon_ui/pictographs.hpp"
#include "sort_bar/row_flow.hpp"
#include "viewer/lightbox.hpp"
#include "widgets/widgets.hpp"

namespace kavelon_app {

namespace {

namespace keys {
constexpr i18n::Key VIEW_MODE{55};
constexpr i18n::Key SWITCH_VIEW{525};
constexpr i18n::Key GOLDEN{118};
constexpr i18n::Key GOLDEN_HINT{858};
constexpr i18n::Key GOLDEN_HELP_HINT{859};
constexpr i18n::Key OPEN_FOLDER{661};
constexpr i18n::Key OPEN_FOLDER_HINT{80};
constexpr i18n::Key DESKTOP_ONLY{73};
constexpr i18n::Key CONNECT_DISK{60};
constexpr i18n::Key OPEN_DISK{6};
constexpr i18n::Key SIGN_IN_TO_WORK{58};
constexpr i18n::Key PICK_DISK_FOLDER{7};
constexpr i18n::Key SIGN_IN_BY_VARIABLE{66};
constexpr i18n::Key SIGN_IN_UNAVAILABLE{65};
constexpr i18n::Key TAGS{574};
constexpr i18n::Key TAGS_HINT{274};
constexpr i18n::Key DELETE_MARKED{599};
constexpr i18n::Key DELETE_MARKED_HINT{297};
constexpr i18n::Key CLEAR_MARKS{529};
constexpr i18n::Key CLEAR_MARKS_HINT{590};
constexpr i18n::Key MARKS_CLEARED{350};
constexpr i18n::Key HIDE_MARKED{520};
constexpr i18n::Key HIDE_MARKED_HINT{539};
}  // namespace keys

using kavelon_settings::Action;
using widgets::text;

// The height is shared by the whole row. Buttons that pass 0 as the width are fitted to their
// label by ImGui and take only the 34 from here.
const ImVec2 BIG_BUTTON(190.0f, 34.0f);
constexpr float GOLDEN_HEIGHT = 34.0f;
const ImVec4 GOLDEN_TEXT = widgets::rgba(48, 36, 6);
const ImVec4 GOLDEN_FILL = widgets::rgba(212, 175, 55);

// Builds a tooltip from the text and the keys bound to the action. The bindings are read on each
// call, so a changed binding shows without any refresh.
std::string with_chords(const KavelonApp& app, i18n::Key key, Action action) {
    return viewer::with_chord(text(key), app.chrome.key_bindings, action);
}

}  // namespace

// Draws the row from left to right: view mode, golden ratio with its help, sources, tags, then the
// marks. Most clicks act at once on the app's state; only the choice of a local folder or a recent
// source is left in requests for the caller to open.
void KavelonApp::toolbar_commands(kavelon_ui::UiContext& ctx, ToolbarRequests& requests) {
    // The label is made before the click is handled, so the name of the new mode appears on the
    // next frame.
    const std::string view = i18n::tr_format(keys::VIEW_MODE, {{"arg0", i18n::Arg::text(text(view_mode_name(gallery.view_mode)))}});
    if (ImGui::Button(view.c_str(), ImVec2(0.0f, BIG_BUTTON.y))) {
        gallery.view_mode = kavelon_settings::next_view_mode(gallery.view_mode);
        persist_gallery_view();
    }
    widgets::hover(with_chords(*this, keys::SWITCH_VIEW, Action::GalleryCycleView));
    widgets::row_separator();
    // A missing gallery and an empty one both disable the button; the pointer is tested before the
    // items are read.
    const bool has_frames = gallery.gallery && !gallery.gallery->items.empty();
    ImGui::BeginDisabled(!has_frames);
    ImGui::PushStyleColor(ImGuiCol_Text, GOLDEN_TEXT);
    // Rest, hover and press share one fill, so the theme's own colours do not replace the gold
    // under the pointer.
    ImGui::PushStyleColor(ImGuiCol_Button, GOLDEN_FILL);
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, GOLDEN_FILL);
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, GOLDEN_FILL);
    if (ImGui::Button(text(keys::GOLDEN).c_str(), ImVec2(0.0f, GOLDEN_HEIGHT))) run_golden_ratio();
    // Must equal the number of colours pushed above, one for the text and three for the button.
    ImGui::PopStyleColor(4);
    ImGui::EndDisabled();
    widgets::hover(with_chords(*this, keys::GOLDEN_HINT, Action::GalleryGoldenRatio));
    ImGui::SameLine();
    // Only sets the flag, so pressing again while the help is open does not close it.
    if (ImGui::Button("?", ImVec2(0.0f, BIG_BUTTON.y))) windows.golden_help = true;
    widgets::hover(keys::GOLDEN_HELP_HINT);
    widgets::row_separator();
    source_buttons(ctx, requests);
    widgets::row_separator();
    // Selectable text sits at the top left by default; centring keeps it level with the labels of
    // the tall buttons.
    ImGui::PushStyleVar(ImGuiStyleVar_SelectableTextAlign, ImVec2(0.5f, 0.5f));
    const std::string tags = text(keys::TAGS);
    // The open state is passed by value, so ImGui only highlights the item and toggle_tag_window
    // makes the change. The width is measured because a selectable of width 0 would take the rest
    // of the row.
    if (ImGui::Selectable(tags.c_str(), windows.tag_window.open, 0,
                          ImVec2(ImGui::CalcTextSize(tags.c_str()).x, BIG_BUTTON.y))) {
        toggle_tag_window();
    }
    ImGui::PopStyleVar();
    widgets::hover(keys::TAGS_HINT);
    marks_buttons();
}

void KavelonApp::source_buttons(kavelon_ui::UiContext& ctx, ToolbarRequests& requests) {
    ImGui::BeginDisabled(!startup.desktop);
    const std::string open_label = kavelon_ui::drawable(text(keys::OPEN_FOLDER));
    // Only notes the wish; toolbar_hand_off opens the dialog after the toolbar window has ended.
    if (ImGui::Button(open_label.c_str(), BIG_BUTTON)) requests.open_folder = true;
    ImGui::EndDisabled();
    widgets::hover(startup.desktop ? keys::OPEN_FOLDER_HINT : keys::DESKTOP_ONLY);
    if (startup.desktop) {
        ImGui::SameLine();
        recent_folders_menu(ctx, false, requests.folder_to_open, requests.link_to_open);
    }
    ImGui::SameLine();
    disk_button();
}

// With a Disk source the button opens its folder window once signed in (or
// when there is no sign-in at all); otherwise it leads to the sign-in.
void KavelonApp::disk_button() {
    const bool signed_in = sign_in.screen.signed_in;
    // Either a source to browse or a backend to sign in with gives the button something to do.
    const bool enabled = backends.disk_source || backends.auth;
    const i18n::Key label = backends.disk_source && signed_in ? keys::OPEN_DISK : keys::CONNECT_DISK;
    ImGui::BeginDisabled(!enabled);
    const bool clicked = ImGui::Button(text(label).c_str(), BIG_BUTTON);
    ImGui::EndDisabled();
    // Tells why the button is disabled, which differs between the desktop and elsewhere.
    if (!enabled) {
        widgets::hover(startup.desktop ? keys::SIGN_IN_BY_VARIABLE : keys::SIGN_IN_UNAVAILABLE);
    } else if (backends.disk_source && (signed_in || !backends.auth)) {
        widgets::hover(keys::PICK_DISK_FOLDER);
    } else {
        widgets::hover(keys::SIGN_IN_TO_WORK);
    }
    if (!clicked) return;
    // The same test as for the tooltip, and the two must stay alike so that the hint matches the
    // click. A source with a backend but no sign-in leads to the sign-in window; the same source
    // without a backend opens the folder window.
    if (backends.disk_source && (signed_in || !backends.auth)) {
        open_disk_window();
    } else {
        sign_in.window_open = true;
    }
}

// The marks' items wrap to a new toolbar line where the window ends, as
// long labels do in Russian once frames are marked.
void KavelonApp::marks_buttons() {
    using sort_row::RowFlow;
    RowFlow flow;
    flow.next(0.0f);  // the items before are on this line already
    flow.separator();
    const std::size_t marked = catalogue.marks.panel().queue.ids().size();
    // The count is part of the label, so the label has to be complete before its width is measured
    // on the next step.
    const std::string label = i18n::tr_format(
        keys::DELETE_MARKED, {{"rejected", i18n::Arg::integer(static_cast<std::int64_t>(marked))}});
    // The flow is told the width before the button is drawn, as it must choose the line first.
    flow.next(RowFlow::button_width(label.c_str()));
    ImGui::BeginDisabled(marked == 0);
    // The click only asks for the review; the queue is not changed here.
    if (ImGui::Button(label.c_str(), ImVec2(0.0f, BIG_BUTTON.y))) request_deletion_review();
    ImGui::EndDisabled();
    widgets::hover(keys::DELETE_MARKED_HINT);
    // With an empty queue the row ends at the disabled button: there is nothing to clear or hide.
    if (marked == 0) return;
    const std::string clear = text(keys::CLEAR_MARKS);
    flow.next(RowFlow::button_width(clear.c_str()));
    if (ImGui::Button(clear.c_str(), ImVec2(0.0f, BIG_BUTTON.y))) {
        clear_visible_marks();
        chrome.status = i18n::Message(keys::MARKS_CLEARED);
    }
    widgets::hover(keys::CLEAR_MARKS_HINT);
    flow.separator();
    const std::string hide = text(keys::HIDE_MARKED);
    flow.next(RowFlow::checkbox_width(hide.c_str()));
    // Level with the tall buttons beside it.
    ImGui::SetCursorPosY(ImGui::GetCursorPosY() + (BIG_BUTTON.y - ImGui::GetFrameHeight()) * 0.5f);
    // The checkbox writes straight into the setting and returns true only when it changed, so
    // settings are not saved on each frame.
    if (ImGui::Checkbox(hide.c_str(), &chrome.general.hide_rejected)) persist_app_settings();
    widgets::hover(keys::HIDE_MARKED_HINT);
}

}  // namespace kavelon_app
