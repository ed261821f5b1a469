#pragma once
// The on-disk preview store as every producer and window sees it. No
// operation reports an error: a failure gives the empty answer. Shared by
// every thread; all calls are thread-safe.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

namespace kavelon_preview {

// The tier of a stored preview; its value is the store's size variant.
enum class PreviewSize : std::uint8_t {
    Thumbnail = 0,  // grid thumbnails and the viewer's 320 px tier
    Medium = 1,     // 1280 px
    Large = 2,      // 2560 px
    Full = 3,       // full size, capped by the viewer's detail setting
};

inline constexpr PreviewSize ALL_PREVIEW_SIZES[] = {PreviewSize::Thumbnail, PreviewSize::Medium,
                                                    PreviewSize::Large, PreviewSize::Full};

struct CachedPreview {
    std::vector<std::uint8_t> bytes;  // encoded image
    std::uint64_t perceptual_hash = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;

    friend bool operator==(const CachedPreview&, const CachedPreview&) = default;
};

struct CacheUsage {
    std::uint64_t thumbnail_bytes = 0;
    std::uint64_t medium_bytes = 0;
    std::uint64_t large_bytes = 0;
    std::uint64_t full_bytes = 0;
    std::uint64_t total_bytes = 0;
    std::uint64_t files = 0;

    friend bool operator==(const CacheUsage&, const CacheUsage&) = default;
};

struct CacheClearOutcome {
    std::uint64_t removed = 0;
    std::uint64_t failed = 0;

    friend bool operator==(const CacheClearOutcome&, const CacheClearOutcome&) = default;
};

struct CacheLocations {
    std::filesystem::path index;     // the index file
    std::filesystem::path previews;  // the folder of preview files

    friend bool operator==(const CacheLocations&, const CacheLocations&) = default;
};

class PreviewCacheBackend {
public:
    virtual ~PreviewCacheBackend() = default;

    virtual std::optional<CachedPreview> load(std::uint64_t key, PreviewSize size) = 0;
    virtual void store(std::uint64_t key, PreviewSize size, const CachedPreview& preview) = 0;
    virtual void remove(std::uint64_t key, PreviewSize size) = 0;
    // Previews not used within `max_age`; the number removed.
    virtual std::uint64_t evict_stale(std::chrono::nanoseconds max_age) = 0;
    // Least recently used previews until the store fits; the number removed.
    virtual std::uint64_t evict_to_budget(std::uint64_t budget_bytes) = 0;
    // Files no preview owns; the number removed.
    virtual std::uint64_t cleanup() = 0;
    virtual std::optional<CacheLocations> locations() = 0;
    virtual std::optional<CacheUsage> usage() = 0;
    virtual std::optional<CacheClearOutcome> clear() = 0;
};

using SharedPreviewCache = std::shared_ptr<PreviewCacheBackend>;

}  // namespace kavelon_preview
