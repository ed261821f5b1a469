/*
 * Adapts the preview store of the storage component to PreviewCacheBackend. Store failures do not
 * reach the caller as errors: they turn into an empty optional, a count of 0, or nothing at all
 * for store and remove.
 */
#include "kavelon_preview/desktop_preview_cache.hpp"

#include "kavelon_base/log.hpp"
#include "kavelon_storage/location.hpp"

namespace kavelon_preview {

namespace {

// The enumerator's number is part of the stored key, so renumbering PreviewSize would make
// existing entries answer for another size.
unsigned variant(PreviewSize size) { return static_cast<unsigned>(size); }

}  // namespace

std::optional<CachedPreview> DesktopPreviewCache::load(std::uint64_t key, PreviewSize size) {
    auto loaded = store_.load(key, variant(size));
    // The outer test is a failed read, the inner one a missing entry; both are a miss to the
    // caller.
    if (!loaded || !*loaded) return std::nullopt;
    kavelon_storage::StoredPreview& stored = **loaded;
    return CachedPreview{std::move(stored.bytes), stored.perceptual_hash, stored.width, stored.height};
}

void DesktopPreviewCache::store(std::uint64_t key, PreviewSize size, const CachedPreview& preview) {
    // Fields are filled by position, and the two structs differ: here the hash comes last, while
    // CachedPreview has it right after the bytes.
    const kavelon_storage::StoredPreview stored{preview.bytes, preview.width, preview.height,
                                                preview.perceptual_hash};
    (void)store_.store(key, variant(size), stored);
}

void DesktopPreviewCache::remove(std::uint64_t key, PreviewSize size) { (void)store_.remove(key, variant(size)); }

std::uint64_t DesktopPreviewCache::evict_stale(std::chrono::nanoseconds max_age) {
    // A negative age would become a huge unsigned one, so it is raised to 0. The store takes
    // seconds and the remainder apart: 1.5 s becomes 1 and 500000000.
    const std::int64_t nanos = std::max<std::int64_t>(max_age.count(), 0);
    return store_.evict_expired(static_cast<std::uint64_t>(nanos / 1'000'000'000),
                                static_cast<std::uint32_t>(nanos % 1'000'000'000))
        .value_or(0);
}

std::uint64_t DesktopPreviewCache::evict_to_budget(std::uint64_t budget_bytes) {
    return store_.evict_to_budget(budget_bytes).value_or(0);
}

std::uint64_t DesktopPreviewCache::cleanup() { return store_.cleanup().value_or(0); }

std::optional<CacheLocations> DesktopPreviewCache::locations() { return CacheLocations{index_, previews_}; }

std::optional<CacheUsage> DesktopPreviewCache::usage() {
    const auto usage = store_.usage();
    if (!usage) return std::nullopt;
    return CacheUsage{usage->thumbnails, usage->medium,      usage->large,
                      usage->full,       usage->total_bytes, usage->count};
}

std::optional<CacheClearOutcome> DesktopPreviewCache::clear() {
    const auto outcome = store_.clear_all();
    if (!outcome) return std::nullopt;
    return CacheClearOutcome{outcome->removed, outcome->failed};
}

namespace preview_cache {

SharedPreviewCache open_preview_cache() { return open_preview_cache_in(kavelon_storage::location::default_data_dir()); }

SharedPreviewCache open_preview_cache_in(const std::optional<std::filesystem::path>& data_dir) {
    // Null means no cache, both when there is no data directory and when the store fails to open,
    // so callers must test the result.
    if (!data_dir) return nullptr;
    std::filesystem::path index = *data_dir / "previews.db";
    std::filesystem::path previews = *data_dir / "previews";
    auto store = kavelon_storage::PreviewCache::open(index, previews);
    if (!store) {
        LOG_WARN("kavelon::preview_cache", "превью-кэш не открыт: {}", store.error().display());
        return nullptr;
    }
    // The paths are moved only now, after open has used them; the cache keeps them to answer
    // locations().
    return std::make_shared<DesktopPreviewCache>(std::move(*store), std::move(index), std::move(previews));
}

}  // namespace preview_cache

}  // namespace kavelon_preview
