#include "kavelon_preview/thumbnails.hpp"

#include <chrono>

#include <xxhash.h>

#include "kavelon_image/phash.hpp"
#include "kavelon_image/reduced_decode.hpp"
#include "kavelon_preview/encode.hpp"
#include "kavelon_preview/media_source.hpp"
#include "kavelon_preview/scale.hpp"

namespace kavelon_preview::loader {

namespace {

using kavelon_image::ImageSize;

void send(kavelon_base::Sender<LoadMessage>& sender, const SharedRepainter& repainter, LoadMessage message) {
    // A dropped session no longer listens; that is no failure.
    (void)sender.send(std::move(message));
    if (repainter) repainter->request_repaint();
}

// The stored thumbnail as it is, when its bytes still decode.
std::optional<kavelon_image::Rgba8Image> decode_stored(const CachedPreview& stored) {
    auto frame = kavelon_image::decode_image(stored.bytes);
    if (!frame) return std::nullopt;
    return kavelon_image::to_rgba8(*frame);
}

std::uint64_t hash_of(std::span<const std::uint8_t> bytes) { return XXH3_64bits(bytes.data(), bytes.size()); }

using Reduced = std::expected<kavelon_image::orientation::ReducedFrame, MediaError>;

Reduced decode_local(const std::expected<media_source::BorrowedBytes, MediaError>& bytes,
                     const kavelon_image::orientation::MinimumSize& minimum) {
    if (!bytes) return std::unexpected(bytes.error());
    auto frame = kavelon_image::orientation::decode_oriented_reduced(bytes->bytes, minimum);
    if (!frame) return std::unexpected(MediaError::decode(frame.error()));
    return std::move(*frame);
}

// Gives a buffer that one unusually large file grew back to the system.
struct ScratchRelease {
    std::vector<std::uint8_t>& buffer;
    ~ScratchRelease() {
        if (buffer.size() > (std::size_t{64} << 20)) std::vector<std::uint8_t>().swap(buffer);
    }
};

std::optional<ThumbnailRequest> next_request(SharedRequests& requests) {
    std::lock_guard lock(requests.mutex);
    while (true) {
        auto got = requests.receiver.recv_for(std::chrono::hours(1));
        if (got) return std::move(*got);
        if (got.error() == kavelon_base::RecvError::Disconnected) return std::nullopt;
    }
}

}  // namespace

void run_thumbnail_worker(ThumbnailWorker worker) {
    while (auto request = next_request(*worker.requests)) {
        if (worker.cancel->load()) return;
        send_thumbnail(request->id, request->path, worker.cache, worker.sender, worker.repainter,
                       worker.thumbnail_size, worker.hash_algorithm);
    }
}

void send_thumbnail(const PhotoId& id, const std::filesystem::path& path, const SharedPreviewCache& cache,
                    kavelon_base::Sender<LoadMessage>& sender, const SharedRepainter& repainter,
                    std::uint32_t thumbnail_size, HashAlgorithm hash_algorithm) {
    // A local file is read once, into this worker's buffer, for both its
    // hash and its decode.
    thread_local std::vector<std::uint8_t> buffer;
    const ScratchRelease release{buffer};
    std::optional<std::expected<media_source::BorrowedBytes, MediaError>> local;
    if (!media_source::is_remote(path)) local = media_source::read_borrowed(path, buffer);

    std::optional<std::uint64_t> key;
    if (cache) {
        const auto hash = local ? (*local ? std::expected<std::uint64_t, MediaError>(hash_of((*local)->bytes))
                                          : std::unexpected((*local).error()))
                                : media_source::preview_content_hash(path);
        if (hash) key = *hash ^ cache_salt(hash_algorithm);
    }
    if (key) {
        if (auto stored = cache->load(*key, PreviewSize::Thumbnail)) {
            if (auto image = decode_stored(*stored)) {
                send(sender, repainter,
                     {LoadMessage::Thumbnail{key, id, std::move(*image), stored->perceptual_hash}});
                return;
            }
        }
    }
    // A large JPEG is decoded at the smallest scale that still holds twice
    // the thumbnail, so the box filter always has at least 2 x 2 pixels a cell.
    const auto minimum = [&](ImageSize full) {
        const ImageSize target = fit_within(full, thumbnail_size);
        return ImageSize{std::min(full.width, target.width * 2), std::min(full.height, target.height * 2)};
    };
    auto decoded = local ? decode_local(*local, minimum) : media_source::open_image_preview_reduced(path, minimum);
    if (!decoded) {
        send(sender, repainter, {LoadMessage::ThumbnailFailed{id, decoded.error().message()}});
        return;
    }
    kavelon_image::Rgba8Image image = box_scale_to_rgba(decoded->frame, fit_within(decoded->full, thumbnail_size));
    const std::uint64_t phash =
        kavelon_image::phash::difference_hash_rgba_with(image.pixels, image.width, image.height, hash_algorithm).bits;
    // Shown first, stored after: encoding the WebP costs more than the
    // decode, and the cell should not wait for it.
    std::optional<kavelon_image::Rgba8Image> kept;
    if (key) kept = image;
    send(sender, repainter, {LoadMessage::Thumbnail{key, id, std::move(image), phash}});
    if (kept) {
        if (auto bytes = encode_preview(*kept, ENCODING_LOSSLESS_WEBP)) {
            cache->store(*key, PreviewSize::Thumbnail, CachedPreview{std::move(*bytes), phash, kept->width, kept->height});
        }
    }
}

}  // namespace kavelon_preview::loader
