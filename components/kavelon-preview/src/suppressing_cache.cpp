/*
 * Wraps a cache backend so that a key once removed is not stored again through this wrapper. A set
 * of removed keys, guarded by a mutex, is consulted before and after each store; loads and upkeep
 * go straight to the inner backend. The lock is not held across calls into that backend.
 */
#include "kavelon_preview/suppressing_cache.hpp"

namespace kavelon_preview {

bool SuppressingCache::is_purged(std::uint64_t key) const {
    std::lock_guard lock(mutex_);
    return purged_.contains(key);
}

std::optional<CachedPreview> SuppressingCache::load(std::uint64_t key, PreviewSize size) {
    return inner_->load(key, size);
}

void SuppressingCache::store(std::uint64_t key, PreviewSize size, const CachedPreview& preview) {
    if (is_purged(key)) return;
    inner_->store(key, size, preview);
    // A removal that arrived while the store was writing is applied again.
    if (is_purged(key)) inner_->remove(key, size);
}

void SuppressingCache::remove(std::uint64_t key, PreviewSize size) {
    {
        // Marked before the inner removal: a store running meanwhile either sees the mark in its
        // second check, or had already written and is removed below.
        std::lock_guard lock(mutex_);
        purged_.insert(key);
    }
    inner_->remove(key, size);
}

std::uint64_t SuppressingCache::evict_stale(std::chrono::nanoseconds max_age) { return inner_->evict_stale(max_age); }

std::uint64_t SuppressingCache::evict_to_budget(std::uint64_t budget_bytes) {
    return inner_->evict_to_budget(budget_bytes);
}

std::uint64_t SuppressingCache::cleanup() { return inner_->cleanup(); }

std::optional<CacheLocations> SuppressingCache::locations() { return inner_->locations(); }

std::optional<CacheUsage> SuppressingCache::usage() { return inner_->usage(); }

std::optional<CacheClearOutcome> SuppressingCache::clear() { return inner_->clear(); }

}  // namespace kavelon_preview
