#pragma once
// The bodies of the load-session threads: the local scan and build, the
// remote listing, and the thumbnail workers started after the gallery.

#include <filesystem>
#include <memory>

#include "kavelon_domain/disk_source.hpp"
#include "kavelon_preview/load_session.hpp"
#include "kavelon_preview/thumbnails.hpp"

namespace kavelon_preview::loader {

// What the session thread owns of its session's channels.
struct SessionEnds {
    kavelon_base::Sender<LoadMessage> messages;
    std::shared_ptr<SharedRequests> requests;
    CancelFlag cancel;
};

struct RemoteListing {
    std::shared_ptr<kavelon_domain::DiskSourceBackend> backend;
    kavelon_domain::disk::PageReader read_page;
    bool photos_only = false;
    std::size_t page_limit = 0;
    bool is_stream = false;
};

void run_local_session(SessionEnds& ends, const std::filesystem::path& folder, const std::filesystem::path& root,
                       kavelon_domain::SortSpec sort, const SharedRepainter& repainter,
                       const ThumbnailSettings& settings);

void run_remote_session(SessionEnds& ends, RemoteListing listing, const kavelon_domain::PhotoSource& source,
                        kavelon_domain::SortSpec sort, const SharedRepainter& repainter,
                        const ThumbnailSettings& settings);

}  // namespace kavelon_preview::loader
