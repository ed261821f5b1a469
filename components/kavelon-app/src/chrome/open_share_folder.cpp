// A public link as the gallery's source.

#include "kavelon_app/app.hpp"
#include "kavelon_app/backends/share_folder_source.hpp"
#include "kavelon_i18n/keys.hpp"
#include "kavelon_preview/load_session.hpp"
#include "kavelon_ui/log_buffer.hpp"

namespace kavelon_app {

void KavelonApp::open_share_folder(kavelon_ui::UiContext& ctx, const kavelon_domain::ShareLink& link) {
    using kavelon_ui::log_buffer::Level;
    namespace keys = i18n::keys;
    if (!backends.share_source) {
        kavelon_ui::log_buffer::record(Level::Warn, "share",
                                       "публичная ссылка не открыта: источник ссылок недоступен в этой сборке");
        return;
    }
    // The key opens the folder to anyone: the log names it by token only.
    kavelon_ui::log_buffer::record(Level::Info, "share",
                                   std::string("открываю публичную ссылку: ") +
                                       (link.kind == kavelon_domain::ShareKind::File ? "файл " : "папка ") +
                                       link.log_token());
    const bool album = link.is_legacy_a_link();
    auto source = std::make_shared<ShareFolderSource>(link, backends.share_source);
    // A failure opens the window again with the link and the reason.
    sources.share.open = false;
    auto session = kavelon_preview::loader::spawn_remote_folder(source, kavelon_domain::ShareLinkSource{link},
                                                                kavelon_domain::RemotePath::root(), gallery.sort,
                                                                ctx.repainter(), thumbnail_settings());
    begin_opening({std::move(session), source, kavelon_domain::ShareLinkSource{link}, std::nullopt,
                   i18n::Message(album ? keys::loading_the_gallery_dots : keys::scanning_the_folder_dots)});
}

}  // namespace kavelon_app
