#include "thumbnail_make.hpp"

#include <xxhash.h>

#include "kavelon_image/phash.hpp"
#include "kavelon_image/reduced_decode.hpp"
#include "kavelon_preview/encode.hpp"
#include "kavelon_preview/media_source.hpp"
#include "kavelon_preview/scale.hpp"

namespace kavelon_preview::loader {

namespace {

using kavelon_image::ImageSize;
using Reduced = std::expected<kavelon_image::orientation::ReducedFrame, MediaError>;
using Local = std::expected<media_source::BorrowedBytes, MediaError>;

void send(const ThumbnailJob& job, LoadMessage message) {
    // A dropped session no longer listens; that is no failure.
    (void)job.sender.send(std::move(message));
    if (job.repainter) job.repainter->request_repaint();
}

// The stored thumbnail as it is, when its bytes still decode.
std::optional<kavelon_image::Rgba8Image> decode_stored(const CachedPreview& stored) {
    auto frame = kavelon_image::decode_image(stored.bytes);
    if (!frame) return std::nullopt;
    return kavelon_image::to_rgba8(*frame);
}

std::optional<std::uint64_t> store_key(const std::filesystem::path& path, const std::optional<Local>& local,
                                       HashAlgorithm algorithm) {
    std::optional<std::uint64_t> hash;
    if (!local) {
        if (auto remote = media_source::preview_content_hash(path)) hash = *remote;
    } else if (*local) {
        hash = XXH3_64bits((*local)->bytes.data(), (*local)->bytes.size());
    }
    if (!hash) return std::nullopt;
    return *hash ^ cache_salt(algorithm);
}

bool sent_from_store(const PhotoId& id, std::uint64_t key, const ThumbnailJob& job) {
    const auto stored = job.cache->load(key, PreviewSize::Thumbnail);
    if (!stored) return false;
    auto image = decode_stored(*stored);
    if (!image) return false;
    send(job, {LoadMessage::Thumbnail{key, id, std::move(*image), stored->perceptual_hash}});
    return true;
}

Reduced decode(const std::filesystem::path& path, const std::optional<Local>& local, std::uint32_t side,
               ThumbnailScratch& scratch) {
    // A large JPEG is decoded at the smallest scale that still holds twice
    // the thumbnail, so the box filter always has at least 2 x 2 pixels a cell.
    const auto minimum = [side](ImageSize full) {
        const ImageSize target = fit_within(full, side);
        return ImageSize{std::min(full.width, target.width * 2), std::min(full.height, target.height * 2)};
    };
    if (!local) return media_source::open_image_preview_reduced(path, minimum);
    if (!*local) return std::unexpected((*local).error());
    auto frame = kavelon_image::orientation::decode_oriented_reduced((*local)->bytes, minimum, scratch.frame);
    if (!frame) return std::unexpected(MediaError::decode(frame.error()));
    return std::move(*frame);
}

// Gives a buffer that one unusually large file grew back to the system.
void trim(std::vector<std::uint8_t>& buffer) {
    if (buffer.size() > (std::size_t{64} << 20)) std::vector<std::uint8_t>().swap(buffer);
}

}  // namespace

std::optional<ThumbnailStore> make_and_send(const PhotoId& id, const std::filesystem::path& path,
                                            const ThumbnailJob& job, ThumbnailScratch& scratch) {
    // A local file is read once, into the worker's buffer, for both its
    // hash and its decode.
    std::optional<Local> local;
    if (!media_source::is_remote(path)) local = media_source::read_borrowed(path, scratch.file);
    const std::optional<std::uint64_t> key =
        job.cache ? store_key(path, local, job.hash_algorithm) : std::nullopt;
    if (key && sent_from_store(id, *key, job)) return std::nullopt;
    auto decoded = decode(path, local, job.thumbnail_size, scratch);
    trim(scratch.file);
    if (!decoded) {
        send(job, {LoadMessage::ThumbnailFailed{id, decoded.error().message()}});
        return std::nullopt;
    }
    kavelon_image::Rgba8Image image =
        box_scale_to_rgba(decoded->frame, fit_within(decoded->full, job.thumbnail_size));
    scratch.frame.give_back(std::move(decoded->frame));
    const std::uint64_t phash = kavelon_image::phash::difference_hash_rgba_with(
                                    image.pixels, image.width, image.height, job.hash_algorithm)
                                    .bits;
    // Shown first, stored after: encoding the WebP costs more than making
    // a small thumbnail, and the cell should not wait for it.
    std::optional<ThumbnailStore> pending;
    if (key) pending = ThumbnailStore{*key, image, phash};
    send(job, {LoadMessage::Thumbnail{key, id, std::move(image), phash}});
    return pending;
}

void write_thumbnail(PreviewCacheBackend& cache, const ThumbnailStore& made) {
    auto bytes = encode_preview(made.image, ENCODING_LOSSLESS_WEBP);
    if (!bytes) return;
    cache.store(made.key, PreviewSize::Thumbnail,
                CachedPreview{std::move(*bytes), made.perceptual_hash, made.image.width, made.image.height});
}

}  // namespace kavelon_preview::loader
