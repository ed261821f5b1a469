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

namespace loader {

struct ThumbnailWorker {
    CancelFlag cancel;
    std::shared_ptr<SharedRequests> requests;
    kavelon_base::Sender<LoadMessage> sender;
    SharedRepainter repainter;
    SharedPreviewCache cache;
    std::uint32_t thumbnail_size = 320;
    HashAlgorithm hash_algorithm = HashAlgorithm::AreaAverage;
};

// Takes requests until the queue closes or the session is cancelled.
void run_thumbnail_worker(ThumbnailWorker worker);

// Sends exactly one Thumbnail or ThumbnailFailed for the photo.
void send_thumbnail(const PhotoId& id, const std::filesystem::path& path, const SharedPreviewCache& cache,
                    kavelon_base::Sender<LoadMessage>& sender, const SharedRepainter& repainter,
                    std::uint32_t thumbnail_size, HashAlgorithm hash_algorithm);

}  // namespace loader

}  // namespace kavelon_preview
