// Gathering the chosen frames into an album: a folder on the user's Disk
// filled by the server, or a new local folder.

#include <variant>

#include "kavelon_app/app.hpp"
#include "kavelon_i18n/keys.hpp"

namespace kavelon_app {

namespace {

namespace k = i18n::keys;

// The parent folder offered for a new local album: the active routing folder, else the root of the
// opened source. The index is checked against the list, so an active index of 2 with only two
// folders falls back to the root.
std::string parent_proposal(const kavelon_settings::RoutingFolders& routing,
                            const kavelon_domain::LocalSource& local) {
    if (routing.active && *routing.active < routing.folders.size()) return routing.folders[*routing.active];
    return kavelon_domain::source::display_path(local.root);
}

}  // namespace

// The first non-empty choice wins: checked frames, then the compared ones, then the single active
// frame. The groups are not merged, so one checked frame hides a whole comparison. The active
// frame is an index into the gallery's items and is checked against their count first. An empty
// result means there is nothing to gather.
std::vector<PhotoId> KavelonApp::album_selection_ids() const {
    if (!selection.checked.empty()) return selection.checked;
    const auto compared = selection.comparison.ids();
    if (!compared.empty()) return {compared.begin(), compared.end()};
    if (selection.active && gallery.gallery && *selection.active < gallery.gallery->items.size()) {
        return {gallery.gallery->items[*selection.active].id};
    }
    return {};
}

// The name follows the day of the first chosen frame that the gallery still lists; ids it cannot
// find are passed over. Without a gallery or a listed frame the name is empty.
std::string KavelonApp::album_suggested_name() {
    if (!gallery.gallery) return {};
    for (const PhotoId& id : album_selection_ids()) {
        if (const auto at = gallery.item_index.find(*gallery.gallery, id)) {
            return kavelon_tags::album_day_name(gallery.gallery->items[*at].taken_at.timestamp);
        }
    }
    return {};
}

// The kind of source decides the path: a public link is refused, a Disk source collects remote
// paths for the album dialog, and a local source on the desktop fills the local album's form.
// Whatever is left, including a Disk source without an album backend, falls through to the last
// message.
void KavelonApp::create_album() {
    const auto* source = gallery.source ? &*gallery.source : nullptr;
    if (source != nullptr && std::holds_alternative<kavelon_domain::ShareLinkSource>(*source)) {
        chrome.status = i18n::Message(k::a_public_link_source_is_read_only_891);
        return;
    }
    if (source != nullptr && std::holds_alternative<kavelon_domain::YandexDiskSource>(*source) &&
        backends.album) {
        std::vector<kavelon_tags::AlbumFrame> frames;
        for (const PhotoId& id : album_selection_ids()) {
            // Without a gallery the look-up yields nothing, so each id is skipped and the empty
            // list is caught after the loop.
            const auto at = gallery.gallery ? gallery.item_index.find(*gallery.gallery, id) : std::nullopt;
            if (!at) continue;
            const auto& item = gallery.gallery->items[*at];
            if (!item.media_path) continue;
            // A frame without a media path, or whose path does not parse as a remote one, is left
            // out without a message. Five chosen frames with two such paths give an album of
            // three.
            if (auto path = kavelon_domain::RemotePath::from_uri_path(item.media_path->string())) {
                frames.push_back({std::move(*path), item.version});
            }
        }
        if (frames.empty()) {
            chrome.status = i18n::Message(k::select_frames_for_the_album);
            return;
        }
        const std::string folder = gallery.disk_folder ? gallery.disk_folder->text() : std::string("/");
        exports.album.show(folder, std::move(frames), album_suggested_name());
        return;
    }
    const auto* local = source != nullptr ? std::get_if<kavelon_domain::LocalSource>(source) : nullptr;
    if (local != nullptr && startup.desktop) {
        std::vector<PhotoId> ids = album_selection_ids();
        if (ids.empty()) {
            chrome.status = i18n::Message(k::select_frames_for_the_album);
            return;
        }
        // The chosen ids are stored with the form, so a selection changed later does not alter the
        // album; poll_album takes them out once the folder exists.
        exports.local_album = {album_suggested_name(), parent_proposal(exports.routing, *local),
                               std::move(ids), true};
        return;
    }
    chrome.status = i18n::Message(k::albums_are_available_for_the_yandex_disk);
}

// Collects two independent workers: the server's album copy and the making of a local folder. In
// each answer an empty optional means there is no result yet, and the value inside holds either an
// error or the outcome. After an error the dialog's open flag is left as it was, so the user can
// try again.
void KavelonApp::poll_album(kavelon_ui::UiContext& ctx) {
    if (auto result = exports.album.poll()) {
        if (!*result) {
            chrome.status = result->error();
            chrome.toasts.push(ctx, chrome.status, kavelon_ui::ToastKind::Warning);
        } else {
            exports.album.open = false;
            const auto& outcome = **result;
            const auto name = i18n::Arg::text(exports.album.started_name());
            const auto copied = i18n::Arg::integer(static_cast<std::int64_t>(outcome.copied));
            // A copy with some failed frames still counts as a made album: the dialog closes, but
            // the toast is a warning that gives both numbers.
            if (outcome.failures.empty()) {
                chrome.status = i18n::Message(k::created_the_album_arg0_arg1_frames_copied,
                                                {{"arg0", name}, {"arg1", copied}});
                chrome.toasts.push(ctx, chrome.status, kavelon_ui::ToastKind::Success);
            } else {
                const auto failed = i18n::Arg::integer(static_cast<std::int64_t>(outcome.failures.size()));
                chrome.status = i18n::Message(k::album_arg0_arg1_copied_arg2_failed,
                                                {{"arg0", name}, {"arg1", copied}, {"arg2", failed}});
                chrome.toasts.push(ctx, chrome.status, kavelon_ui::ToastKind::Warning);
            }
        }
    }
    if (auto made = exports.album_folder.poll()) {
        if (!*made) {
            chrome.status = i18n::Message(k::failed_to_create_the_album_error,
                                            {{"error", i18n::Arg::text(made->error())}});
            // Leaving here keeps the frame list in the form, so another attempt at the folder
            // still has its frames.
            return;
        }
        exports.local_album.open = false;
        // The exchange empties the stored list while handing it over, so the same frames are not
        // left behind for a second copy.
        fill_local_album(**made, std::exchange(exports.local_album.frames, {}));
    }
}

}  // namespace kavelon_app
