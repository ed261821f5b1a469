/*
 * Turns the answer to a Disk folder request into the state that the window draws: subfolders,
 * photo count, cut-off mark and error. take_result polls the pending receiver and, once an answer
 * is there, updates all four together, so an old folder's list does not stay beside a new error.
 * The disk helpers split a listing and find the parent folder.
 */
#include "kavelon_app/chrome/disk_browser.hpp"

#include "kavelon_i18n/i18n.hpp"
#include "kavelon_i18n/keys.hpp"

namespace kavelon_app {

// True means that the pending request has ended, with a listing or with an error; false means that
// nothing changed.
bool DiskBrowser::take_result() {
    if (!pending) return false;
    auto received = pending->try_recv();
    if (!received && received.error() == kavelon_base::RecvError::Empty) return false;
    pending.reset();
    if (!received) {
        // The thread ended without an answer (it failed on its way).
        subfolders.clear();
        photo_count = 0;
        cut_at.reset();
        error = i18n::Message(i18n::keys::failed_to_read_the_folder_error,
                              {{"error", i18n::Arg::said(i18n::Message(i18n::keys::no_response_from_the_service))}});
        return true;
    }
    if (!*received) {
        subfolders.clear();
        photo_count = 0;
        cut_at.reset();
        error = i18n::Message::verbatim(std::move(received->error()));
        return true;
    }
    auto [folders, photos] = disk::split_listing((*received)->entries);
    subfolders = std::move(folders);
    photo_count = photos;
    // Counts every entry read, not just photos: with 2 folders, 5 photos and 3 other files in a
    // truncated listing, photo_count is 5 and cut_at is 10.
    cut_at = (*received)->truncated ? std::optional((*received)->entries.size()) : std::nullopt;
    error.reset();
    return true;
}

namespace disk {

std::pair<std::vector<kavelon_domain::RemoteEntry>, std::size_t> split_listing(
    const std::vector<kavelon_domain::RemoteEntry>& entries) {
    std::pair<std::vector<kavelon_domain::RemoteEntry>, std::size_t> out{{}, 0};
    for (const auto& entry : entries) {
        if (entry.kind == kavelon_domain::ResourceKind::Dir) {
            out.first.push_back(entry);
        } else if (entry.is_photo()) {
            ++out.second;
        }
    }
    return out;
}

std::optional<kavelon_domain::RemotePath> parent_path(const std::string& path) {
    if (path == "/") return std::nullopt;
    const std::size_t slash = path.rfind('/');
    // "/a/b" gives "/a"; "/a" has its last slash at 0 and gives "/", as does a path without a
    // slash.
    const std::string parent = slash == std::string::npos || slash == 0 ? "/" : path.substr(0, slash);
    auto parsed = kavelon_domain::RemotePath::parse(parent);
    if (!parsed) return std::nullopt;
    return std::move(*parsed);
}

}  // namespace disk

}  // namespace kavelon_app
