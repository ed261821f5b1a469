/*
 * Takes a paste that no text field claimed and tries to open it as a shared folder. Only the first
 * paste of the frame is looked at; it is parsed once, and the result decides between opening the
 * folder, showing the share window with the pasted text and a reason, or leaving the paste alone.
 */
#include <imgui.h>

#include "kavelon_app/app.hpp"
#include "kavelon_domain/share_link.hpp"
#include "kavelon_ui/log_buffer.hpp"

namespace kavelon_app {

namespace {
using kavelon_ui::log_buffer::Level;
constexpr i18n::Key SINGLE_FILE{887};
}  // namespace

void KavelonApp::handle_pasted_link(kavelon_ui::UiContext& ctx) {
    if (!backends.share_source || sources.share.open || windows.shortcuts.recording) return;
    if (ctx.input().text_field_active || ImGui::GetIO().WantTextInput) return;
    const auto& pastes = ctx.input().pastes;
    if (pastes.empty()) return;
    const std::string& text = pastes.front();
    kavelon_ui::log_buffer::record(Level::Info, "clipboard", "вставлена ссылка из буфера обмена");
    auto link = kavelon_domain::ShareLink::parse(text);
    // A bare word parses as a public key; pasted anywhere it is ordinary
    // text, so only something that looks like a Disk address counts.
    const bool disk_like = kavelon_domain::share::looks_like_disk_link(text);
    if (link && !disk_like) return;
    if (link && link->kind == kavelon_domain::ShareKind::File) {
        kavelon_ui::log_buffer::record(Level::Warn, "clipboard", "вставленная ссылка ведёт на файл, а не на папку");
        sources.share.show(text, i18n::Message(SINGLE_FILE));
    } else if (link) {
        open_share_folder(ctx, *link);
    } else if (disk_like) {
        kavelon_ui::log_buffer::record(Level::Warn, "clipboard", "вставленная ссылка на Диск не распознана");
        // Parsed links have all been handled above, so link holds an error here and can be asked
        // for it.
        sources.share.show(text, kavelon_domain::share::message(link.error()));
    }
}

}  // namespace kavelon_app
