// The local album: its folder is made on a worker, then its frames go to
// the routing copy, which is not part of the program yet.

#include "kavelon_app/app.hpp"
#include "kavelon_i18n/keys.hpp"

namespace kavelon_app {

namespace k = i18n::keys;

void KavelonApp::create_local_album(kavelon_ui::UiContext& ctx) {
    if (exports.album_folder.running()) return;
    const auto destination = exports.local_album.destination();
    if (!destination) {
        chrome.status = std::string(i18n::tr(k::check_the_album_name_and_the_parent));
        return;
    }
    exports.album_folder.begin(*destination, [repainter = ctx.repainter()] {
        if (repainter) repainter->request_repaint();
    });
}

void KavelonApp::fill_local_album(const std::filesystem::path& folder, std::vector<PhotoId> frames) {
    if (frames.empty()) {
        chrome.status = std::string(i18n::tr(k::select_a_frame_or_highlight_frames_to));
        return;
    }
    if (!gallery.gallery || run_album_copy_to(frames).empty()) {
        chrome.status = std::string(i18n::tr(k::copying_is_available_for_local_photos_only));
        return;
    }
    chrome.status =
        i18n::tr_format(k::album_folder_created_arg0_copying_not_available,
                        {{"arg0", i18n::Arg::text(kavelon_domain::source::display_path(folder))}});
}

std::vector<AlbumCopyItem> KavelonApp::run_album_copy_to(std::span<const PhotoId> frames) {
    std::vector<AlbumCopyItem> items;
    if (!gallery.gallery) return items;
    for (const PhotoId& id : frames) {
        const auto at = gallery.item_index.find(*gallery.gallery, id);
        if (!at) continue;
        const auto& item = gallery.gallery->items[*at];
        // A file on the Disk is not one the copy can read.
        if (!item.media_path || kavelon_domain::RemotePath::from_uri_path(item.media_path->string()))
            continue;
        items.push_back({*item.media_path, item.name});
    }
    return items;
}

}  // namespace kavelon_app
