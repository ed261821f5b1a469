/*
 * Runs the shortcuts window once per frame: key presses go to the dialog first, then the search
 * row, filter chips and table are drawn, and their clicks are carried out afterwards. Widgets
 * mostly leave requests behind, which apply turns into changes of the dialog and the bindings, so
 * the table is not altered while it is being drawn. The dialog state and the key bindings both
 * live in the app and are shared with the conflict prompt. Each step reports an outcome; these are
 * merged, shown as a status and, if a binding changed, written to the settings.
 */
#include "windows/shortcuts_window.hpp"

#include <algorithm>
#include <array>
#include <tuple>
#include <utility>

#include <imgui_stdlib.h>

#include "kavelon_app/app.hpp"
#include "kavelon_i18n/keys.hpp"
#include "kavelon_settings/write_back.hpp"

namespace kavelon_app {

namespace {

namespace k = i18n::keys;
using shortcuts::TableRequests;

constexpr float SEARCH_WIDTH = 220.0f;
constexpr float BUTTON_GAP = 4.0f;
constexpr float MAX_TABLE_HEIGHT = 560.0f;

std::string text(i18n::Key key) { return std::string(i18n::tr(key)); }
// Appends the id to the translated text. With a "###" id the button keeps its identity when the
// language changes.
std::string labelled(i18n::Key key, const char* id) { return text(key) + id; }

// A later report of the same frame replaces the earlier one.
void merge(ShortcutsOutcome& into, ShortcutsOutcome next) {
    // A report without a status leaves the earlier message standing, while the changed flag, once
    // set, stays set, so a change is not lost to a later empty report.
    if (next.status) into.status = std::move(next.status);
    into.changed = into.changed || next.changed;
}

// Clicks from the search row, held until the table has been drawn.
struct BodyRequests {
    bool close = false;
    bool reset_all = false;
};

void search_row(ShortcutsDialog& dialog, const KeyBindings& bindings, BodyRequests& requests) {
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(text(k::search_label).c_str());
    ImGui::SameLine();
    // The exchange clears the flag, so focus is asked for once and not taken back every frame. The
    // call applies to the next widget and must stay before the input field.
    if (std::exchange(dialog.focus_search, false)) ImGui::SetKeyboardFocusHere();
    ImGui::SetNextItemWidth(SEARCH_WIDTH);
    ImGui::InputTextWithHint(shortcuts::SEARCH_ID, text(k::all_keyboard_shortcuts_dots).c_str(), &dialog.query);
    ImGui::SameLine();
    requests.close = ImGui::Button(labelled(k::close, shortcuts::CLOSE_ID).c_str());
    ImGui::SameLine(0.0f, BUTTON_GAP);
    ImGui::BeginDisabled(bindings.empty());
    // A disabled button can still be pressed from the keyboard.
    requests.reset_all = ImGui::Button(labelled(k::reset_all_shortcuts, shortcuts::RESET_ALL_ID).c_str()) &&
                         !bindings.empty();
    ImGui::EndDisabled();
}

void filter_chips(Filter& filter) {
    const std::array<std::pair<i18n::Key, Filter>, 7> chips{{
        {k::all, Filter::all()},
        {kavelon_settings::group_label(Group::Global), Filter::of(Group::Global)},
        {kavelon_settings::group_label(Group::Gallery), Filter::of(Group::Gallery)},
        {kavelon_settings::group_label(Group::Viewer), Filter::of(Group::Viewer)},
        {kavelon_settings::group_label(Group::Comparison), Filter::of(Group::Comparison)},
        {kavelon_settings::group_label(Group::Dialog), Filter::of(Group::Dialog)},
        {k::mouse_and_gestures, Filter::gestures()},
    }};
    // The content edge is relative to the window, so the window position is added to compare it
    // with the screen position of the cursor.
    const float right = ImGui::GetWindowContentRegionMax().x + ImGui::GetWindowPos().x;
    for (std::size_t i = 0; i < chips.size(); ++i) {
        // The index keeps the ids apart even if two labels are translated alike. The part from
        // "##" on is not shown, and the width below is measured without it.
        const std::string label = text(chips[i].first) + "##filter" + std::to_string(i);
        const float width = ImGui::CalcTextSize(label.c_str(), nullptr, true).x;
        if (i > 0) {
            ImGui::SameLine();
            // SameLine has put the cursor behind the previous chip, so this asks whether the next
            // one still fits. With the edge at 400, a cursor at 360 and a chip 60 wide, the chip
            // would end at 420 and moves to a new line.
            if (ImGui::GetCursorScreenPos().x + width > right) ImGui::NewLine();
        }
        if (ImGui::Selectable(label.c_str(), filter == chips[i].second, 0, ImVec2(width, 0.0f))) {
            filter = chips[i].second;
        }
    }
}

void table_or_empty(const ShortcutsDialog& dialog, const KeyBindings& bindings, kavelon_domain::AppState view,
                    ImFont* monospace, TableRequests& requests) {
    const std::vector<Row> rows = dialog.rows(bindings);
    // The titles row is always there, so a size of 1 means that no action or gesture matched.
    if (rows.size() == 1) {
        ImGui::TextUnformatted(text(k::no_matches).c_str());
        return;
    }
    const float height = std::min(ImGui::GetContentRegionAvail().y, MAX_TABLE_HEIGHT);
    if (ImGui::BeginChild(shortcuts::TABLE_ID, ImVec2(0.0f, height))) {
        shortcuts::draw_table(rows, dialog, bindings, view, monospace, requests);
    }
    // ImGui needs EndChild even when BeginChild returned false, so it stands outside the
    // condition.
    ImGui::EndChild();
}

// Carries out the clicks of one frame once drawing is over. Each step that resets something
// overwrites the outcome, so the last one supplies the status; the reset of everything comes last
// and outdoes the narrower ones.
ShortcutsOutcome apply(ShortcutsDialog& dialog, KeyBindings& bindings, const TableRequests& table,
                       const BodyRequests& body) {
    ShortcutsOutcome out;
    if (table.record) dialog.recording = table.record;
    if (table.reset_slot) {
        // Puts back this slot alone, while the reset below drops the overrides of the whole
        // action.
        bindings.set_slot(table.reset_slot->action, table.reset_slot->slot, kavelon_settings::Slot::Default);
        out = {i18n::Message(k::shortcut_reset), true};
    }
    if (table.reset_action) {
        bindings.reset(*table.reset_action);
        out = {i18n::Message(k::shortcut_reset), true};
    }
    if (body.close) dialog.close();
    if (body.reset_all) {
        bindings.clear();
        out = {i18n::Message(k::shortcuts_reset), true};
    }
    return out;
}

}  // namespace

std::string ShortcutsWindow::title() const { return text(k::keyboard_shortcuts); }

// Returns a reference into the dialog, so whoever draws the window frame can clear the flag
// directly. contents therefore has to deal with finding it already false.
bool& ShortcutsWindow::open_flag(KavelonApp& app) const { return app.windows.shortcuts.open; }

void ShortcutsWindow::contents(KavelonApp& app, kavelon_ui::UiContext& ctx) {
    ShortcutsDialog& dialog = app.windows.shortcuts;
    KeyBindings& bindings = app.chrome.key_bindings;
    // Taken before capture, so the comparison at the end sees changes from key presses as well as
    // from clicks. The query is left out: search_row edits it before the table is built, so the
    // same frame already shows its effect.
    const auto before = std::tuple(dialog.open, dialog.recording, dialog.pending_conflict, dialog.filter);
    // Runs before anything is drawn, so the table shows the state that the key presses leave
    // behind.
    ShortcutsOutcome outcome = dialog.capture(ctx.input().key_presses, bindings);
    if (!dialog.open) {
        dialog.close();  // the title bar's close control, this frame
    } else {
        BodyRequests body;
        TableRequests table;
        search_row(dialog, bindings, body);
        filter_chips(dialog.filter);
        ImGui::Separator();
        table_or_empty(dialog, bindings, app.chrome.central_view, ctx.monospace_font(), table);
        merge(outcome, apply(dialog, bindings, table, body));
        // Tested after apply, so a conflict found by capture in this frame is shown at once.
        if (dialog.pending_conflict) merge(outcome, render_conflict(dialog, bindings));
    }
    app.report_shortcuts(outcome);
    // A change made by the last frame of an input burst would otherwise
    // show only at the next event.
    const bool moved = before != std::tuple(dialog.open, dialog.recording, dialog.pending_conflict, dialog.filter);
    if (moved || outcome.status || outcome.changed) ctx.repainter()->request_repaint();
}

ShortcutsOutcome ShortcutsWindow::render_conflict(ShortcutsDialog& dialog, KeyBindings& bindings) {
    // The pending conflict must be set, as contents checks before calling; an empty optional must
    // not be dereferenced.
    const PendingConflict conflict = *dialog.pending_conflict;
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    // Centred only when it appears, with the pivot at its middle, so the user can move it
    // afterwards.
    ImGui::SetNextWindowPos(viewport->GetWorkCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    const std::string title = text(k::shortcut_conflict) + shortcuts::CONFLICT_ID;
    bool replace = false, back = false, cancel = false;
    if (ImGui::Begin(title.c_str(), nullptr,
                     ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings)) {
        ImGui::TextUnformatted(shortcuts::conflict_text(conflict).c_str());
        // Replaces the normal item spacing by BUTTON_GAP: with a spacing of 8 the cursor goes up 8
        // and down 4, leaving a gap of 4.
        ImGui::SetCursorPosY(ImGui::GetCursorPosY() - ImGui::GetStyle().ItemSpacing.y + BUTTON_GAP);
        replace = ImGui::Button(labelled(k::replace, shortcuts::REPLACE_ID).c_str());
        ImGui::SameLine();
        back = ImGui::Button(labelled(k::back_to_recording, shortcuts::BACK_ID).c_str());
        ImGui::SameLine();
        cancel = ImGui::Button(labelled(k::cancel, shortcuts::CANCEL_ID).c_str());
    }
    ImGui::End();
    // The buttons act only after End, which must be called whatever Begin returned. Only replacing
    // passes on an outcome; the other two choices change the dialog and report nothing.
    if (replace) return dialog.replace(bindings);
    if (back) dialog.back_to_recording();
    if (cancel) dialog.cancel_conflict();
    return {};
}

void KavelonApp::open_shortcuts() { windows.shortcuts.open_window(); }

void KavelonApp::report_shortcuts(const ShortcutsOutcome& outcome) {
    if (outcome.status) chrome.status = *outcome.status;
    if (!outcome.changed) return;
    const std::string stored = KeyBindings::encode(chrome.key_bindings);
    // Saving happens only after a change. A failure overwrites the status set above, so the user
    // reads that saving failed and not that the shortcut was reset; the bindings in memory keep
    // their new value.
    if (auto failure = kavelon_settings::persist_key_bindings(backends.settings, stored)) chrome.status = *failure;
}

}  // namespace kavelon_app
