/*
 * Draws the recent folders and public links, either as a submenu or as a button with a popup. A
 * chosen entry is handed back through the two optional arguments and is not opened here. Removals
 * and clicks on unavailable folders are gathered in a small struct while the rows are drawn, then
 * applied once the menu has ended, because the loops hold references into the lists that a removal
 * changes. Folder checks are polled on each call that has entries to show, but new ones are asked
 * for only while the menu is open.
 */
#include <imgui.h>

#include "kavelon_app/app.hpp"
#include "kavelon_ui/pictographs.hpp"
#include "kavelon_app/chrome/folder_browser.hpp"
#include "kavelon_settings/single_values.hpp"
#include "kavelon_settings/write_back.hpp"
#include "widgets/widgets.hpp"

namespace kavelon_app {

namespace {

namespace keys {
constexpr i18n::Key RECENT{280};
constexpr i18n::Key REMOVE{281};
constexpr i18n::Key PUBLIC_LINKS{892};
constexpr i18n::Key FOLDER_NOT_SAVED{222};
constexpr i18n::Key SETTINGS_NOT_SAVED{225};
constexpr i18n::Key UNAVAILABLE{282};
}  // namespace keys

// `OpenPopup` and `BeginPopup` must be given the same id, and at the same level of the ImGui id
// stack.
constexpr const char* POPUP = "kavelon_recent_sources";

using widgets::text;

// What the rows asked for, applied after the menu.
struct RecentRequests {
    // These are copies, so they stay valid while the entry they name is erased from its list.
    std::optional<std::string> remove_folder;
    std::optional<std::string> remove_link;
    std::optional<std::string> unavailable;  // the displayed path
};

std::string without_scheme(std::string_view url) {
    for (std::string_view scheme : {"https://", "http://"}) {
        if (url.starts_with(scheme)) return std::string(url.substr(scheme.size()));
    }
    return std::string(url);
}

// The label is the same in each row, so the caller must have pushed an id of its own for the row;
// otherwise the buttons would clash.
bool remove_button(i18n::Key hint) {
    const bool clicked = ImGui::SmallButton("\u2716");
    widgets::hover(hint);
    return clicked;
}

}  // namespace

// Both optionals are written only on a click and are otherwise left as the caller passed them.
// With both lists empty nothing is drawn, not even the button.
void KavelonApp::recent_folders_menu(kavelon_ui::UiContext& ctx, bool in_menu, std::optional<std::string>& folder_to_open,
                                     std::optional<std::string>& link_to_open) {
    auto& folders = sources.recent_folders;
    auto& links = sources.recent_shares;
    if (folders.empty() && links.empty()) return;
    FolderAvailability& availability = sources.recent_availability;
    availability.poll();
    const std::string label = text(keys::RECENT);
    bool open = false;
    if (in_menu) {
        open = ImGui::BeginMenu(label.c_str());
    } else {
        if (ImGui::Button(label.c_str(), ImVec2(0.0f, 34.0f))) ImGui::OpenPopup(POPUP);
        open = ImGui::BeginPopup(POPUP);
    }
    // ImGui wants the matching End call only when Begin returned true, so leaving here without one
    // is correct.
    if (!open) return;
    std::vector<std::string> paths;
    for (const auto& f : folders) paths.push_back(f.path);
    availability.refresh(paths, ctx.input_time(), ctx.repainter());

    RecentRequests requests;
    for (std::size_t i = 0; i < folders.size(); ++i) {
        const std::string& stored = folders[i].path;
        const std::string shown = kavelon_settings::strip_verbatim_prefix(stored);
        const std::string name = folders::folder_display_name(shown);
        // Two folders in different places can share a display name, and the index keeps their
        // buttons apart.
        ImGui::PushID(static_cast<int>(i));
        // Until its first check a folder counts as there.
        if (availability.known(stored).value_or(true)) {
            if (ImGui::Button(name.c_str())) {
                // The stored path is returned, not the stripped form used for the label and the
                // hover text.
                folder_to_open = stored;
                ImGui::CloseCurrentPopup();
            }
        } else {
            ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
            const std::string marked = "\u26a0 " + name;
            // The flag keeps the menu open after the click. The width is set to that of the text
            // because a selectable otherwise fills the row and leaves no room for the remove
            // button beside it.
            if (ImGui::Selectable(marked.c_str(), false, ImGuiSelectableFlags_DontClosePopups,
                                  ImVec2(ImGui::CalcTextSize(marked.c_str()).x, 0.0f))) {
                requests.unavailable = shown;
            }
            ImGui::PopStyleColor();
        }
        widgets::hover(shown);
        ImGui::SameLine();
        if (remove_button(keys::REMOVE)) requests.remove_folder = stored;
        ImGui::PopID();
    }
    if (!links.empty()) {
        if (!folders.empty()) ImGui::Separator();
        widgets::weak(text(keys::PUBLIC_LINKS));
        for (std::size_t i = 0; i < links.size(); ++i) {
            const std::string& url = links[i].url;
            // Link ids continue after the folder ids: with 3 folders those use 0 to 2, and the
            // first link gets 3.
            ImGui::PushID(static_cast<int>(folders.size() + i));
            if (ImGui::Button((kavelon_ui::drawable("\U0001f517 ") + without_scheme(url)).c_str())) {
                link_to_open = url;
                ImGui::CloseCurrentPopup();
            }
            widgets::hover(url);
            ImGui::SameLine();
            if (remove_button(keys::REMOVE)) requests.remove_link = url;
            ImGui::PopID();
        }
    }
    if (in_menu) {
        ImGui::EndMenu();
    } else {
        ImGui::EndPopup();
    }

    namespace ks = kavelon_settings;
    const ks::SettingsEngine& engine = backends.settings;
    const auto note = [&](std::optional<i18n::Message> failed) {
        if (failed) chrome.status = std::move(*failed);
    };
    if (requests.remove_folder) {
        // The list in memory changes first and is then stored. If the write fails the entry is
        // still gone from the menu, and the status tells of the failure.
        ks::RecentFoldersSetting::remove(folders, *requests.remove_folder);
        note(ks::store_or_message<ks::RecentFoldersSetting>(engine, folders, keys::FOLDER_NOT_SAVED));
    }
    if (requests.remove_link) {
        ks::RecentShareLinksSetting::remove(links, *requests.remove_link);
        note(ks::store_or_message<ks::RecentShareLinksSetting>(engine, links, keys::SETTINGS_NOT_SAVED));
    }
    if (requests.unavailable) {
        chrome.status = i18n::Message(keys::UNAVAILABLE, {{"arg0", i18n::Arg::text(*requests.unavailable)}});
        chrome.toasts.push(ctx, chrome.status, kavelon_ui::ToastKind::Warning);
    }
}

}  // namespace kavelon_app
