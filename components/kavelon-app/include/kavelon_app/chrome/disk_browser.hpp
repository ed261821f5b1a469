#pragma once
// The Yandex Disk window's state: the folder it shows and the last listing
// of it. Each listing runs on a thread of its own; only the newest one can
// arrive, since a new request replaces the receiving end.

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kavelon_base/channel.hpp"
#include "kavelon_domain/disk_source.hpp"
#include "kavelon_domain/remote.hpp"
#include "kavelon_i18n/message.hpp"

namespace kavelon_app {

using DiskListing = std::expected<kavelon_domain::disk::CollectedEntries, std::string>;

struct DiskBrowser {
    bool open = false;
    std::string path = "/";
    std::optional<kavelon_base::Receiver<DiskListing>> pending;  // while a listing runs
    std::vector<kavelon_domain::RemoteEntry> subfolders;         // of the last listing, in its order
    std::optional<i18n::Message> error;
    std::size_t photo_count = 0;
    // The last listing stopped at the page limit: its entry count.
    std::optional<std::size_t> cut_at;

    // Takes the listing's result when it has come (or its thread ended
    // without one); true when something changed.
    bool take_result();
};

// The window's requests of one frame.
struct DiskWindowRequests {
    bool up = false;
    std::optional<kavelon_domain::RemotePath> enter;
    bool open = false;
    bool refresh = false;
    bool stream = false;
};

namespace disk {

// The folders in their order, and how many of the other entries are photos.
std::pair<std::vector<kavelon_domain::RemoteEntry>, std::size_t> split_listing(
    const std::vector<kavelon_domain::RemoteEntry>& entries);

// The parent of a Disk path as the Up button takes it: the text before the
// last "/", "/" when that is empty; nothing for "/" itself.
std::optional<kavelon_domain::RemotePath> parent_path(const std::string& path);

}  // namespace disk

}  // namespace kavelon_app
