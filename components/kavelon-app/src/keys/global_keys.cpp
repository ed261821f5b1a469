#include <imgui.h>
#include <imgui_internal.h>

#include "kavelon_app/app.hpp"

namespace kavelon_app {

namespace {

using kavelon_settings::Action;

// Read in one pass over the same input, then acted on in this order.
constexpr Action WORKING_KEYS[] = {Action::GlobalOpenShortcuts, Action::GlobalRoutingFolders, Action::GlobalDemoTour,
                                   Action::GallerySendToDevice, Action::GalleryExportArchive};

// A popup menu lies over every window, so the close key closes it first;
// a modal dialog keeps its own buttons.
bool close_open_popup() {
    ImGuiContext* g = ImGui::GetCurrentContext();
    if (g == nullptr || g->OpenPopupStack.empty()) return false;
    const ImGuiWindow* top = g->OpenPopupStack.back().Window;
    if (top != nullptr && (top->Flags & ImGuiWindowFlags_Modal) != 0) return false;
    ImGui::ClosePopupToLevel(g->OpenPopupStack.Size - 1, true);
    return true;
}

}  // namespace

void KavelonApp::handle_global_keys(kavelon_ui::UiContext& ctx) {
    chrome.key_consumed = false;
    // A chord being recorded does nothing else.
    if (windows.shortcuts.recording) return;
    const kavelon_settings::KeyInput input = ctx.input().keys();
    const kavelon_settings::KeyBindings& bindings = chrome.key_bindings;
    if (bindings.pressed(Action::DialogClose, input) && (close_open_popup() || close_topmost_window())) {
        chrome.key_consumed = true;
    }
    if (bindings.pressed(Action::GlobalExit, input)) {
        exports.delivery.finish(backends.delivery.get());
        if (backends.archive) backends.archive->shutdown();
        if (backends.disk_archive) backends.disk_archive->shutdown();
        ctx.request_close();
    }
    // Closing and leaving work while typing; the rest belongs to the field.
    if (ctx.input().text_field_active || ImGui::GetIO().WantTextInput) return;
    bool pressed[std::size(WORKING_KEYS)];
    for (std::size_t i = 0; i < std::size(WORKING_KEYS); ++i) pressed[i] = bindings.pressed(WORKING_KEYS[i], input);
    if (pressed[0]) open_shortcuts();
    if (pressed[1]) windows.routing = true;
    if (pressed[2]) open_browser_dialog(ctx, BrowserPurpose::DemoTourFolder, std::nullopt);
    if (pressed[3]) exports.delivery.begin(backends.delivery.get(), delivery_files());
    if (pressed[4]) export_archive();
}

}  // namespace kavelon_app
