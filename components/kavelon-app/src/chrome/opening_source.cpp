// A remote source replaces the gallery only once it answers: a link or a
// Disk folder that cannot be listed leaves the user's work where it was.

#include <variant>

#include "chrome/load_messages.hpp"
#include "kavelon_preview/backend_resolver.hpp"
#include "kavelon_preview/media_source.hpp"
#include "kavelon_ui/log_buffer.hpp"

namespace kavelon_app {

namespace {

void install_opening(KavelonApp& app, kavelon_ui::UiContext& ctx, OpeningSource opening) {
    kavelon_preview::media_source::switch_remote_source(
        std::make_shared<kavelon_preview::BackendResolver>(std::move(opening.reader)));
    app.sources.directory_tree.reset();  // a remote source has none
    app.gallery.source = std::move(opening.source);
    app.reset_gallery_state(ctx);
    app.gallery.disk_folder = std::move(opening.disk_folder);
    app.chrome.central_view = kavelon_domain::AppState::Gallery;
    app.gallery.loading = true;
    app.gallery.load_progress = {};
    app.chrome.status = std::move(opening.status);
    app.gallery.load_session = std::move(opening.session);
}

}  // namespace

void KavelonApp::begin_opening(OpeningSource opening) {
    chrome.status = opening.status;
    // A source still on its way is dropped, which stops its load.
    sources.opening = std::move(opening);
}

void KavelonApp::take_opening_source(kavelon_ui::UiContext& ctx) {
    if (!sources.opening) return;
    auto message = sources.opening->session.receiver().try_recv();
    if (!message && message.error() == kavelon_base::RecvError::Empty) return;
    OpeningSource opening = std::move(*sources.opening);
    sources.opening.reset();
    if (!message) {
        kavelon_ui::log_buffer::record(kavelon_ui::log_buffer::Level::Warn, "load",
                                       "загрузчик завершился без итогового сообщения");
        return;
    }
    if (const auto* failed = std::get_if<kavelon_preview::LoadMessage::Error>(&message->value)) {
        report_load_failure(*this, opening.source, failed->text);
        return;
    }
    install_opening(*this, ctx, std::move(opening));
    apply_load_message(*this, ctx, *gallery.load_session, *message);
}

}  // namespace kavelon_app
