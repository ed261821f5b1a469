/*
 * Copies a string to the clipboard and reports it in the status line and a success toast; kind 0
 * is announced as a file name, other values as a full path.
 */
#include "kavelon_app/app.hpp"
#include "kavelon_i18n/keys.hpp"

namespace kavelon_app {

void KavelonApp::copy_clipboard_text(kavelon_ui::UiContext& ctx, const std::string& text, std::uint8_t kind) {
    ctx.copy_text(text);
    const i18n::Key said = kind == 0 ? i18n::keys::file_name_copied_to_the_clipboard
                                     : i18n::keys::full_path_copied_to_the_clipboard;
    chrome.status = i18n::Message(said);
    chrome.toasts.push(ctx, chrome.status, kavelon_ui::ToastKind::Success);
}

}  // namespace kavelon_app
