#pragma once
// Remote bytes held in memory by path, within a byte budget, least recently
// used out first. Not locked: the media registry guards it, and a hit only
// stamps an atomic tick, so hits may run under a shared lock.

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>

#include "kavelon_preview/media_source.hpp"

namespace kavelon_preview {

class ByteCache {
public:
    explicit ByteCache(std::uint64_t budget) : budget_(budget) {}

    std::optional<SharedBytes> lookup(const std::string& path) const;
    bool contains(const std::string& path) const { return entries_.contains(path); }
    // Replaces an earlier entry, then evicts from the least recently used
    // until the held bytes fit; the new entry goes last, so one buffer over
    // the budget leaves the cache empty.
    void insert(const std::string& path, SharedBytes bytes);
    void clear() { entries_.clear(); }
    bool empty() const { return entries_.empty(); }
    std::uint64_t held_bytes() const;

private:
    struct Entry {
        SharedBytes bytes;
        mutable std::atomic<std::uint64_t> tick;
    };

    std::uint64_t budget_;
    std::unordered_map<std::string, Entry> entries_;
};

}  // namespace kavelon_preview
