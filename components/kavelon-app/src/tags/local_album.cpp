// The local album: its folder is made on a worker, then its frames go to
// a routing copy into it, handled like any routing copy.

#include "kavelon_app/app.hpp"
#include "kavelon_i18n/keys.hpp"

namespace kavelon_app {

namespace k = i18n::keys;

// Does nothing while an earlier folder is still being made. The frames stay in the form meanwhile;
// poll_album picks up the finished folder and passes them to fill_local_album.
void KavelonApp::create_local_album(kavelon_ui::UiContext& ctx) {
    if (exports.album_folder.running()) return;
    const auto destination = exports.local_album.destination();
    if (!destination) {
        chrome.status = i18n::Message(k::check_the_album_name_and_the_parent);
        return;
    }
    exports.album_folder.begin(*destination, [repainter = ctx.repainter()] {
        if (repainter) repainter->request_repaint();
    });
}

// Starts the copy into a folder that already exists. The items are built while the frame list is
// still intact, because the list itself is moved into exports.pending_frames further down.
void KavelonApp::fill_local_album(const std::filesystem::path& folder, std::vector<PhotoId> frames) {
    if (frames.empty()) {
        chrome.status = i18n::Message(k::select_a_frame_or_highlight_frames_to);
        return;
    }
    auto items = run_album_copy_to(frames);
    if (!gallery.gallery || items.empty()) {
        chrome.status = i18n::Message(k::copying_is_available_for_local_photos_only);
        return;
    }
    kavelon_export::RoutingCopyJob job;
    job.items = std::move(items);
    job.root = folder;
    // The source root is set only for a local source; otherwise the job keeps its default.
    if (gallery.source) {
        if (const auto* local = std::get_if<kavelon_domain::LocalSource>(&*gallery.source)) job.source_root = local->root;
    }
    job.links = false;
    job.quality = chrome.general.quality;
    exports.pending_frames = std::move(frames);
    // The previous session is told to stop before its handle is replaced, since after that its
    // cancel flag is no longer reached through exports.routing_session. The routing_copy entry is
    // then rebuilt from the new session, so progress and cancelling refer to the same job.
    if (exports.routing_session) exports.routing_session->cancel()->store(true);
    exports.routing_session = kavelon_export::RoutingCopySession::spawn(std::move(job), repaint_relay);
    exports.routing_copy = RunningExport{exports.routing_session->remote(), exports.routing_session->cancel()};
    chrome.status = i18n::Message(k::copying_frames_dots);
}

// Only lists what to copy and copies nothing itself. Frames missing from the gallery or without a
// media path are dropped, so four ids may give three items; the order of the rest is kept.
std::vector<kavelon_export::RoutingCopyItem> KavelonApp::run_album_copy_to(std::span<const PhotoId> frames) {
    std::vector<kavelon_export::RoutingCopyItem> items;
    if (!gallery.gallery) return items;
    for (const PhotoId& id : frames) {
        const auto at = gallery.item_index.find(*gallery.gallery, id);
        if (!at) continue;
        const auto& item = gallery.gallery->items[*at];
        if (!item.media_path) continue;
        items.push_back({item.media_path->string(), item.name, "", std::nullopt, true});
    }
    return items;
}

}  // namespace kavelon_app
