/*
 * Draws the body of a folder browser, row by row, in ImGui's immediate mode. The row helpers act
 * on one shared FolderBrowser as soon as a widget reports a change, and a move to another folder
 * may give back a load, which is queued in BrowserAnswers for the caller. After the frame the
 * caller finds the results in three places: the requests and the cancel flag in the answers, and
 * the chosen folder in the browser itself. The two size functions at the end give the limits of
 * the surrounding window.
 */
#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "chrome/source_windows.hpp"
#include "kavelon_domain/photo_source.hpp"
#include "kavelon_i18n/keys.hpp"
#include "widgets/widgets.hpp"

namespace kavelon_app {

namespace {

namespace keys = i18n::keys;

using kavelon_ui::error_text;
constexpr float NAME_FIELD_WIDTH = 180.0f;
constexpr float MIN_ACTIONS_HEIGHT = 20.0f;

// Passes a bare pointer without a length, so it relies on the translated text ending in a null
// character.
const char* text(i18n::Key key) { return i18n::tr(key).data(); }

std::string display(const std::filesystem::path& path) { return kavelon_domain::source::display_path(path); }

// Refers to the item submitted last, so it must directly follow its widget. The "%s" keeps a
// percent sign in a folder name from being read as a format.
void hover_text(const std::string& tip) {
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", tip.c_str());
}

// A turning arc, so a slow folder visibly is being read.
void spinner() {
    const float radius = ImGui::GetTextLineHeight() * 0.5f;
    const ImVec2 at = ImGui::GetCursorScreenPos();
    // Drawing into the draw list takes no room in the layout, so this empty item reserves the
    // square.
    ImGui::Dummy(ImVec2(radius * 2.0f, radius * 2.0f));
    const ImVec2 centre(at.x + radius, at.y + radius);
    // The angle comes from the clock, so no state is kept: 6 radians a second is a little under
    // one full turn.
    const auto start = static_cast<float>(ImGui::GetTime() * 6.0);
    ImDrawList* draw = ImGui::GetWindowDrawList();
    // The arc covers 4.2 of about 6.28 radians, and the gap is what makes the turning visible.
    draw->PathArcTo(centre, radius - 1.5f, start, start + 4.2f, 16);
    draw->PathStroke(ImGui::GetColorU32(ImGuiCol_Text), 0, 2.0f);
}

void path_row(FolderBrowser& b, BrowserAnswers& out) {
    if (ImGui::Button(text(keys::up))) {
        if (auto load = b.go_up()) out.requests.push_back(std::move(*load));
    }
    hover_text(text(keys::up));
    ImGui::SameLine();
    ImGui::SetNextItemWidth(-FLT_MIN);
    // Typing changes path_text at once, but the call returns true only on Enter, so half-typed
    // paths are not submitted.
    if (ImGui::InputTextWithHint("##kavelon_browser_path", text(keys::folder_path), &b.path_text,
                                 ImGuiInputTextFlags_EnterReturnsTrue)) {
        if (auto load = b.submit_path()) out.requests.push_back(std::move(*load));
    }
}

void shortcuts_row(FolderBrowser& b, BrowserAnswers& out) {
    // A click is only noted in the loop and followed after it, so the list is not walked while
    // navigate changes the browser.
    std::optional<std::filesystem::path> target;
    for (std::size_t i = 0; i < b.shortcuts.size(); ++i) {
        const std::string full = display(b.shortcuts[i]);
        if (i > 0) ImGui::SameLine();
        // Two shortcuts can end in the same folder name, so the index keeps their ImGui IDs apart.
        ImGui::PushID(static_cast<int>(i));
        if (ImGui::SmallButton(folders::folder_display_name(full).c_str())) target = b.shortcuts[i];
        hover_text(full);
        ImGui::PopID();
    }
    if (target) {
        if (auto load = b.navigate(std::move(*target))) out.requests.push_back(std::move(*load));
    }
}

void listing(FolderBrowser& b, BrowserAnswers& out) {
    if (b.loading) spinner();
    if (b.error) ImGui::TextColored(error_text(), "%s", b.error->str().c_str());
    // The note waits until loading has ended, so a folder still being read is not called empty.
    if (!b.loading && b.listing.directories.empty() && b.listing.files.empty()) {
        ImGui::TextDisabled("%s", text(keys::no_subfolders_291));
    }
    // Moving empties the listing, so only after the loop.
    std::optional<std::filesystem::path> target;
    for (const auto& folder : b.listing.directories) {
        const std::string full = display(folder);
        ImGui::PushID(full.c_str());
        if (ImGui::Selectable(folders::folder_display_name(full).c_str(), false)) target = folder;
        hover_text(full);
        ImGui::PopID();
    }
    for (const auto& file : b.listing.files) {
        const std::string full = display(file);
        ImGui::TextUnformatted(folders::folder_display_name(full).c_str());
        hover_text(full);
        // Plain text reports no clicks, so the double click is tested by hand against the hovered
        // item.
        if (ImGui::IsItemHovered() && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) b.choose_file(file);
    }
    if (target) {
        if (auto load = b.navigate(std::move(*target))) out.requests.push_back(std::move(*load));
    }
}

void actions_row(FolderBrowser& b, BrowserAnswers& out) {
    bool create = false;
    if (ImGui::Button(text(keys::new_folder_label))) b.naming = true;
    if (b.naming) {
        ImGui::SameLine();
        ImGui::SetNextItemWidth(NAME_FIELD_WIDTH);
        create = ImGui::InputText("##kavelon_new_folder", &b.new_folder_name, ImGuiInputTextFlags_EnterReturnsTrue);
        ImGui::SameLine();
        // The button stands left of the || so that it is drawn even in the frame where Enter
        // already set create.
        create = ImGui::Button(text(keys::create)) || create;
    }
    ImGui::SameLine();
    // Takes the folder being shown, not text typed into the path field but not submitted.
    if (ImGui::Button(text(keys::select_this_folder))) b.chosen = b.path;
    hover_text(display(b.path));
    ImGui::SameLine();
    if (ImGui::Button(text(keys::cancel))) out.cancel = true;
    if (!create) return;
    auto load = b.create_folder(b.new_folder_name);
    if (load) {
        out.requests.push_back(std::move(*load));
    } else {
        // The listing was drawn before this row, so the error appears there from the next frame.
        b.error = std::move(load.error());
    }
}

}  // namespace

// Content 600 by 400 gives 576 by 376. Content 300 wide gives 360, so on a small window the lower
// limit wins over the margin.
ImVec2 browser_default_size(ImVec2 content) {
    return ImVec2(std::clamp(content.x - 24.0f, 360.0f, 660.0f), std::clamp(content.y - 24.0f, 260.0f, 520.0f));
}

// Uses the same margin and lower limits as the default size but no upper ones, so the maximum is
// never below the default.
ImVec2 browser_max_size(ImVec2 content) {
    return ImVec2(std::max(content.x - 24.0f, 360.0f), std::max(content.y - 24.0f, 260.0f));
}

void render_browser_window(FolderBrowser& b, BrowserAnswers& out, bool demo_tour) {
    path_row(b, out);
    if (demo_tour) widgets::wrapped(text(keys::the_tour_runs_over_the_chosen_folder));
    shortcuts_row(b, out);
    // The checkbox flips a copy, and the real change is left to toggle_hidden, which also gives
    // the load to queue.
    bool hidden = b.show_hidden;
    if (ImGui::Checkbox(text(keys::show_hidden), &hidden)) out.requests.push_back(b.toggle_hidden());
    ImGui::Separator();
    const ImGuiStyle& style = ImGui::GetStyle();
    // Room for the separator and the buttons below the list. With a frame height of 19 and a
    // spacing of 4 this is 20 + 8 + 1 = 29, and the negative height makes the child end that far
    // above the bottom.
    const float actions = std::max(ImGui::GetFrameHeight(), MIN_ACTIONS_HEIGHT) + style.ItemSpacing.y * 2.0f + 1.0f;
    if (ImGui::BeginChild("kavelon_browser_listing", ImVec2(0.0f, -actions))) listing(b, out);
    // ImGui wants EndChild even when BeginChild returned false.
    ImGui::EndChild();
    ImGui::Separator();
    actions_row(b, out);
}

}  // namespace kavelon_app
