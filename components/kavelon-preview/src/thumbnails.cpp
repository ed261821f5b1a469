#include "kavelon_preview/thumbnails.hpp"

#include <chrono>
#include <deque>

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

// A request waiting now, without waiting for one. When another worker holds
// the queue, it is waiting there itself: nothing is waiting.
std::optional<ThumbnailRequest> waiting_request(SharedRequests& requests) {
    std::unique_lock lock(requests.mutex, std::try_to_lock);
    if (!lock.owns_lock()) return std::nullopt;
    auto got = requests.receiver.try_recv();
    if (!got) return std::nullopt;
    return std::move(*got);
}

// A thumbnail made and sent, still to be stored.
struct PendingStore {
    std::uint64_t key = 0;
    kavelon_image::Rgba8Image image;
    std::uint64_t phash = 0;
};

void store(const SharedPreviewCache& cache, const PendingStore& p) {
    if (auto bytes = encode_preview(p.image, ENCODING_LOSSLESS_WEBP)) {
        cache->store(p.key, PreviewSize::Thumbnail, CachedPreview{std::move(*bytes), p.phash, p.image.width, p.image.height});
    }
}

// Makes and sends one thumbnail; what is left to store is handed back.
std::optional<PendingStore> make_and_send(const PhotoId& id, const std::filesystem::path& path,
                                          const SharedPreviewCache& cache, kavelon_base::Sender<LoadMessage>& sender,
                                          const SharedRepainter& repainter, std::uint32_t thumbnail_size,
                                          HashAlgorithm hash_algorithm) {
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
                return std::nullopt;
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
        return std::nullopt;
    }
    kavelon_image::Rgba8Image image = box_scale_to_rgba(decoded->frame, fit_within(decoded->full, thumbnail_size));
    const std::uint64_t phash =
        kavelon_image::phash::difference_hash_rgba_with(image.pixels, image.width, image.height, hash_algorithm).bits;
    // Shown first, stored after: encoding the WebP costs more than the
    // decode, and the cell should not wait for it.
    std::optional<PendingStore> pending;
    if (key) pending = PendingStore{*key, image, phash};
    send(sender, repainter, {LoadMessage::Thumbnail{key, id, std::move(image), phash}});
    return pending;
}

// Thumbnails a worker made but has not stored yet; past this many the
// oldest is stored before the next request.
constexpr std::size_t kPendingStores = 32;

}  // namespace

void run_thumbnail_worker(ThumbnailWorker worker) {
    // Every waiting request comes before storing what was already shown:
    // a screen of cells is decoded first, and stored while the queue is
    // empty.
    std::deque<PendingStore> pending;
    while (true) {
        std::optional<ThumbnailRequest> request;
        if (pending.empty()) {
            request = next_request(*worker.requests);
            if (!request) return;
        } else {
            request = waiting_request(*worker.requests);
            if (!request || pending.size() >= kPendingStores) {
                store(worker.cache, pending.front());
                pending.pop_front();
            }
            if (!request) continue;
        }
        if (worker.cancel->load()) return;
        if (auto p = make_and_send(request->id, request->path, worker.cache, worker.sender, worker.repainter,
                                   worker.thumbnail_size, worker.hash_algorithm)) {
            pending.push_back(std::move(*p));
        }
    }
}

void send_thumbnail(const PhotoId& id, const std::filesystem::path& path, const SharedPreviewCache& cache,
                    kavelon_base::Sender<LoadMessage>& sender, const SharedRepainter& repainter,
                    std::uint32_t thumbnail_size, HashAlgorithm hash_algorithm) {
    if (auto p = make_and_send(id, path, cache, sender, repainter, thumbnail_size, hash_algorithm)) store(cache, *p);
}

}  // namespace kavelon_preview::loader
