/*
 * Opens a local folder as the gallery's source. The path is checked and resolved before anything
 * changes, so a folder that fails either step only sets the status and leaves the tree, the source
 * and the gallery as they were. After that the tree, the source and the gallery state are
 * switched, and a new load session takes over. That session starts last, once the loading flag,
 * the progress and the status are ready for it.
 */
#include <system_error>

#include "kavelon_app/app.hpp"
#include "kavelon_domain/photo_key.hpp"
#include "kavelon_i18n/keys.hpp"
#include "kavelon_preview/load_session.hpp"
#include "kavelon_preview/media_source.hpp"
#include "kavelon_ui/log_buffer.hpp"

namespace kavelon_app {

namespace {
using kavelon_ui::log_buffer::Level;
}  // namespace

void KavelonApp::open_folder_with_tree(const std::filesystem::path& folder, kavelon_ui::UiContext& ctx,
                                       bool keep_root) {
    std::error_code ec;
    // System calls take paths that end at the first NUL, so such a path would be cut short there
    // and could name a different folder.
    if (kavelon_domain::source::holds_nul(folder)) {
        kavelon_ui::log_buffer::record(Level::Warn, "folder",
                                       "путь папки содержит нулевой байт; папка не открыта");
        const std::string reason = std::make_error_code(std::errc::invalid_argument).message();
        chrome.status = i18n::Message(i18n::keys::failed_to_open_the_folder_error,
                                        {{"error", i18n::Arg::text(reason)}});
        return;
    }
    // This resolves symlinks and needs the folder to exist, so a missing folder is reported
    // through `ec` instead of an exception.
    const std::filesystem::path canonical = std::filesystem::canonical(folder, ec);
    // Log records name folders by token, never by path.
    const std::string token = kavelon_domain::photo_key::path_token(folder);
    if (ec) {
        kavelon_ui::log_buffer::record(Level::Error, "folder", "не удалось открыть " + token + ": " + ec.message());
        chrome.status = i18n::Message(i18n::keys::failed_to_open_the_folder_error,
                                        {{"error", i18n::Arg::text(ec.message())}});
        return;
    }
    auto& tree = sources.directory_tree;
    // With the tree rooted at /photos, opening /photos/2024 with `keep_root` keeps that root and
    // moves the selection. Opening /music fails the test and builds a new tree rooted there.
    const bool kept = keep_root && tree && lies_within(canonical, tree->root);
    const std::filesystem::path root = kept ? tree->root : canonical;
    kavelon_ui::log_buffer::record(Level::Info, "folder", "открываю каталог: " + token);
    if (kept) {
        tree->select(canonical);
    } else {
        tree.emplace(canonical);
    }
    gallery.source = kavelon_domain::LocalSource{kavelon_domain::source::display_path(root)};
    reset_gallery_state(ctx);
    if (kavelon_preview::media_source::remote_source_active()) kavelon_preview::media_source::switch_remote_source(nullptr);
    chrome.central_view = kavelon_domain::AppState::Gallery;
    gallery.loading = true;
    gallery.load_progress = {};
    chrome.status = i18n::Message(i18n::keys::loading_the_gallery_dots);
    // Comes after the loading status is set: a failed settings write replaces the status, and the
    // other order would hide that failure.
    remember_opened_folder(folder, root, keep_root);
    // Replacing the session drops the old one, which stops its load.
    gallery.load_session = kavelon_preview::loader::spawn_load(folder, root, gallery.sort, ctx.repainter(),
                                                               thumbnail_settings());
}

}  // namespace kavelon_app
