#pragma once
// Gallery load sessions: one photo source turned into a gallery in the
// background, then the grid's thumbnails served until the session is
// dropped. Start operations and everything here run on the UI thread, never
// wait for the load and never fail; dropping a session never waits either.

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <span>

#include "kavelon_base/channel.hpp"
#include "kavelon_base/repaint.hpp"
#include "kavelon_base/worker.hpp"
#include "kavelon_domain/disk_source.hpp"
#include "kavelon_domain/photo_source.hpp"
#include "kavelon_domain/sort.hpp"
#include "kavelon_preview/load_message.hpp"

namespace kavelon_preview {

inline constexpr std::size_t LOAD_CHANNEL_CAPACITY = 32;
inline constexpr std::size_t THUMBNAIL_QUEUE_CAPACITY = 32;
inline constexpr std::size_t REMOTE_FOLDER_PAGE_LIMIT = 40;
inline constexpr std::size_t REMOTE_STREAM_PAGE_LIMIT = 100;

using SharedRepainter = std::shared_ptr<kavelon_base::Repainter>;
using CancelFlag = std::shared_ptr<std::atomic<bool>>;

class GalleryLoadSession {
public:
    GalleryLoadSession(kavelon_base::Receiver<LoadMessage> receiver,
                       kavelon_base::Sender<ThumbnailRequest> request_sender, CancelFlag cancel,
                       kavelon_base::Worker session_thread, bool is_stream);
    GalleryLoadSession(GalleryLoadSession&&) noexcept = default;
    GalleryLoadSession& operator=(GalleryLoadSession&&) noexcept = default;
    // Sets the cancel flag and hands the session thread to the reaper.
    ~GalleryLoadSession();

    // Queues the photo once per session without waiting; a full queue
    // forgets it, and a later frame asks again.
    void request_thumbnail(const PhotoId& id, const std::filesystem::path& path);
    // One frame's cells, in drawing order: the requests still waiting for
    // cells not among them are dropped and forgotten (the cells scrolled
    // away), then each cell is requested, so the cells on screen come
    // first.
    void request_thumbnails(std::span<const ThumbnailRequest> cells);
    // The grid let the photo's thumbnail go: a later request queues it
    // again (and the store answers it).
    void forget_thumbnail(const PhotoId& id) { in_flight_.erase(id); }

    // Drained by the owner without blocking.
    kavelon_base::Receiver<LoadMessage>& receiver() { return receiver_; }
    const CancelFlag& cancel() const { return cancel_; }
    bool is_stream() const { return is_stream_; }
    bool in_flight(const PhotoId& id) const { return in_flight_.contains(id); }

private:
    kavelon_base::Receiver<LoadMessage> receiver_;
    std::optional<kavelon_base::Sender<ThumbnailRequest>> request_sender_;
    std::set<PhotoId> in_flight_;
    CancelFlag cancel_;
    kavelon_base::Worker session_thread_;
    bool is_stream_ = false;
};

namespace loader {

// A local folder; `root` is the folder photo keys are made relative to.
GalleryLoadSession spawn_load(const std::filesystem::path& folder, const std::filesystem::path& root,
                              kavelon_domain::SortSpec sort, SharedRepainter repainter, ThumbnailSettings settings);

// A Disk folder, or the folder or album behind a public link; `source` is
// the one the items' keys belong to.
GalleryLoadSession spawn_remote_folder(std::shared_ptr<kavelon_domain::DiskSourceBackend> backend,
                                       kavelon_domain::PhotoSource source, kavelon_domain::RemotePath folder,
                                       kavelon_domain::SortSpec sort, SharedRepainter repainter,
                                       ThumbnailSettings settings);

// The Disk photo stream.
GalleryLoadSession spawn_remote_stream(std::shared_ptr<kavelon_domain::DiskSourceBackend> backend,
                                       kavelon_domain::PhotoSource source, kavelon_domain::SortSpec sort,
                                       SharedRepainter repainter, ThumbnailSettings settings);

// Thumbnail workers of a session: the processors available, at most 4, and
// 2 when their number is unknown.
std::size_t thumbnail_worker_count(std::optional<std::size_t> processors);

}  // namespace loader

}  // namespace kavelon_preview
