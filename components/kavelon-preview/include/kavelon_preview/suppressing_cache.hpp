#pragma once
// Wraps the preview store so that a preview removed because its frame was
// deleted is never written back by a decode that was already running. A
// removed key stays suppressed in every tier for the wrapper's life.

#include <cstdint>
#include <mutex>
#include <unordered_set>

#include "kavelon_preview/preview_cache_backend.hpp"

namespace kavelon_preview {

class SuppressingCache final : public PreviewCacheBackend {
public:
    explicit SuppressingCache(SharedPreviewCache inner) : inner_(std::move(inner)) {}

    // Whether the key was removed through this wrapper.
    [[nodiscard]] bool is_purged(std::uint64_t key) const;

    std::optional<CachedPreview> load(std::uint64_t key, PreviewSize size) override;
    // Skipped for a purged key; undone when a removal arrived meanwhile.
    void store(std::uint64_t key, PreviewSize size, const CachedPreview& preview) override;
    void remove(std::uint64_t key, PreviewSize size) override;
    std::uint64_t evict_stale(std::chrono::nanoseconds max_age) override;
    std::uint64_t evict_to_budget(std::uint64_t budget_bytes) override;
    std::uint64_t cleanup() override;
    std::optional<CacheLocations> locations() override;
    std::optional<CacheUsage> usage() override;
    // Leaves the purged keys as they are.
    std::optional<CacheClearOutcome> clear() override;

private:
    SharedPreviewCache inner_;
    mutable std::mutex mutex_;  // guards purged_ only, never held across inner_
    std::unordered_set<std::uint64_t> purged_;
};

}  // namespace kavelon_preview
