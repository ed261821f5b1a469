/*
 * Derives cache keys and source stamps for previews and writes finished previews to the cache. A
 * key is the XOR of a content hash, a term for the edit recipe and a salt for the hash algorithm,
 * with a constant for the encoding added in its second form. write_store encodes a decoded tier,
 * computes its difference hash and hands both to the cache.
 */
#include <xxhash.h>

#include <sys/stat.h>

#include "kavelon_image/phash.hpp"
#include "kavelon_preview/media_source.hpp"
#include "kavelon_preview/preview_decoding.hpp"
#include "kavelon_preview/thumbnails.hpp"

namespace kavelon_preview {

std::uint32_t tier_side(PreviewSize tier, std::uint32_t max_side) {
    const auto index = static_cast<std::size_t>(tier);
    // A tier past the end of TIER_SIDES has no fixed side and takes the caller's limit.
    return index < std::size(TIER_SIDES) ? TIER_SIDES[index] : max_side;
}

std::uint64_t recipe_term(const kavelon_domain::EditRecipe& recipe) {
    if (recipe.is_identity()) return 0;
    const std::string json = recipe.to_json();
    // The low bit is forced on so that an edited photo cannot get the term 0, which stands for no
    // edits: a hash of 0x10 becomes 0x11.
    return XXH3_64bits(json.data(), json.size()) | 1u;
}

std::uint64_t encoding_constant(PreviewCacheEncoding encoding) {
    switch (encoding) {
        // XOR with 0 changes nothing, so both keys of a lossless WebP request are equal.
        case ENCODING_LOSSLESS_WEBP: return 0;
        case ENCODING_JPEG_HIGH: return 0x6a09e667f3bcc909ull;
        default: return 0xbb67ae8584caa73bull;
    }
}

std::optional<PreviewKeys> preview_keys(const Request& request) {
    const auto content = media_source::is_remote(request.path) ? media_source::preview_content_hash(request.path)
                                                              : media_source::content_hash(request.path);
    if (!content) return std::nullopt;
    const std::uint64_t base = *content ^ recipe_term(request.recipe) ^ cache_salt(request.hash_algorithm);
    return PreviewKeys{base, base ^ encoding_constant(request.encoding)};
}

std::optional<SourceStamp> source_stamp(const std::filesystem::path& path) {
    if (media_source::is_registered(path)) {
        const auto length = media_source::file_len(path);
        if (!length) return std::nullopt;
        // Held bytes have no modification time, so the stamp rests on their length alone.
        return SourceStamp{*length, std::nullopt};
    }
    // A remote path that is not held has no file to look at.
    if (media_source::is_remote(path)) return std::nullopt;
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    if (ec || !std::filesystem::is_regular_file(status)) return std::nullopt;
    const auto length = std::filesystem::file_size(path, ec);
    if (ec) return std::nullopt;
    SourceStamp stamp{length, std::nullopt};
    const auto modified = std::filesystem::last_write_time(path, ec);
    // A time that cannot be read only leaves this field unset; the stamp is still returned.
    if (!ec) stamp.modified = modified;
    return stamp;
}

void write_store(PreviewCacheBackend& cache, const StoreJob& job) { (void)write_store(cache, job, nullptr); }

bool write_store(PreviewCacheBackend& cache, const StoreJob& job, const std::function<bool()>& keep_going) {
    auto bytes = loader::encode_preview(job.image, job.encoding, keep_going);
    // True means the job is finished with, not that it was stored. An encoder that fails while it
    // may still go on counts as finished, or store_when_idle would try the same job again.
    if (!bytes) return !keep_going || keep_going();
    std::uint64_t hash = 0;
    const std::size_t pixels = std::size_t{job.image.width} * job.image.height;
    // The loop reads four bytes a pixel, so 1000 by 500 needs 2000000 bytes. With fewer, or with
    // no pixels, the hash stays 0 and the preview is stored all the same.
    if (pixels > 0 && job.image.pixels.size() >= pixels * 4) {
        std::vector<std::uint8_t> luma(pixels);
        const std::uint8_t* p = job.image.pixels.data();
        for (std::size_t i = 0; i < pixels; ++i, p += 4) luma[i] = kavelon_image::phash::luma_of(p[0], p[1], p[2]);
        hash = kavelon_image::phash::difference_hash_luma_with(luma, job.image.width, job.image.height,
                                                               job.hash_algorithm)
                   .bits;
    }
    cache.store(job.key, job.tier, CachedPreview{std::move(*bytes), hash, job.image.width, job.image.height});
    return true;
}

}  // namespace kavelon_preview
