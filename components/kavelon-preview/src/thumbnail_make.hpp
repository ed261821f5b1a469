#pragma once
// Making one thumbnail: from the preview store when it holds it, else from
// the frame, decoded at reduced size, box-scaled and hashed. What the
// making needs again for the next file stays in the worker's scratch.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "kavelon_image/frame_reuse.hpp"
#include "kavelon_preview/thumbnails.hpp"

namespace kavelon_preview::loader {

// Buffers a worker keeps from one thumbnail to the next.
struct ThumbnailScratch {
    std::vector<std::uint8_t> file;   // a local file's bytes
    kavelon_image::FrameReuse frame;  // the reduced decode
};

struct ThumbnailJob {
    const SharedPreviewCache& cache;
    kavelon_base::Sender<LoadMessage>& sender;
    const SharedRepainter& repainter;
    std::uint32_t thumbnail_size;
    HashAlgorithm hash_algorithm;
};

// Makes and sends one thumbnail; what is left to store is handed back.
std::optional<ThumbnailStore> make_and_send(const PhotoId& id, const std::filesystem::path& path,
                                            const ThumbnailJob& job, ThumbnailScratch& scratch);

// Encodes the thumbnail as lossless WebP and stores it; an encoding
// failure stores nothing.
void write_thumbnail(PreviewCacheBackend& cache, const ThumbnailStore& made);

}  // namespace kavelon_preview::loader
