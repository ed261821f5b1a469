#pragma once
// Thumbnail production: the worker loop of a load session and the making of
// one thumbnail, from the preview store or from the frame itself.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>

#include "kavelon_base/channel.hpp"
#include "kavelon_preview/load_message.hpp"
#include "kavelon_preview/load_session.hpp"

namespace kavelon_preview {

// The salt that the perceptual hash algorithm mixes into every store key.
constexpr std::uint64_t cache_salt(HashAlgorithm algorithm) {
    return algorithm == HashAlgorithm::PointSample ? 0x9e3779b97f4a7c15ull : 0xc2b2ae3d27d4eb4full;
}

// The receiving end of a session's request queue, shared by its workers;
// whoever holds the mutex is the one worker waiting for a request.
struct SharedRequests {
    explicit SharedRequests(kavelon_base::Receiver<ThumbnailRequest> r) : receiver(std::move(r)) {}
    std::mutex mutex;
    kavelon_base::Receiver<ThumbnailRequest> receiver;
};

// A thumbnail made and sent whose store entry is still to be written.
struct ThumbnailStore {
    std::uint64_t key = 0;
    kavelon_image::Rgba8Image image;
    std::uint64_t perceptual_hash = 0;
};

// Thumbnails handed from the workers to the store thread; past this many
// waiting, a worker writes its own.
inline constexpr std::size_t THUMBNAIL_STORE_CAPACITY = 16;

namespace loader {

struct ThumbnailWorker {
    CancelFlag cancel;
    std::shared_ptr<SharedRequests> requests;
    kavelon_base::Sender<LoadMessage> sender;
    SharedRepainter repainter;
    SharedPreviewCache cache;
    std::uint32_t thumbnail_size = 320;
    HashAlgorithm hash_algorithm = HashAlgorithm::AreaAverage;
    // The session's store thread; without one the worker writes its own.
    kavelon_base::Sender<ThumbnailStore> stores{nullptr};
};

// Takes requests until the queue closes or the session is cancelled. The
// thumbnails of the requests waiting are all made and sent before any of
// them is stored.
void run_thumbnail_worker(ThumbnailWorker worker);

// Encodes and stores what the workers hand over, at a lower priority than
// theirs, until every worker is gone; a cancelled session's leftovers are
// dropped.
void run_thumbnail_store(CancelFlag cancel, kavelon_base::Receiver<ThumbnailStore> stores,
                         SharedPreviewCache cache);

// Sends exactly one Thumbnail or ThumbnailFailed for the photo.
void send_thumbnail(const PhotoId& id, const std::filesystem::path& path, const SharedPreviewCache& cache,
                    kavelon_base::Sender<LoadMessage>& sender, const SharedRepainter& repainter,
                    std::uint32_t thumbnail_size, HashAlgorithm hash_algorithm);

}  // namespace loader

}  // namespace kavelon_preview
