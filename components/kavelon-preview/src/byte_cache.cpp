/*
 * Keeps recently used file bytes by path within a byte budget. Each lookup or insert stamps the
 * entry from one shared counter, and insert evicts the lowest stamps until the total fits.
 */
#include "kavelon_preview/byte_cache.hpp"

namespace kavelon_preview {

namespace {

std::atomic<std::uint64_t> g_tick{0};

std::uint64_t next_tick() { return g_tick.fetch_add(1); }

}  // namespace

std::optional<SharedBytes> ByteCache::lookup(const std::string& path) const {
    const auto it = entries_.find(path);
    if (it == entries_.end()) return std::nullopt;
    it->second.tick.store(next_tick());
    return it->second.bytes;
}

void ByteCache::insert(const std::string& path, SharedBytes bytes) {
    // try_emplace would keep an existing entry, so the old one goes first.
    entries_.erase(path);
    entries_.try_emplace(path, std::move(bytes), next_tick());
    std::uint64_t held = held_bytes();
    // With a budget of 100, entries of 60 (oldest) and 30 and a new one of 50, the total of 140
    // drops to 80 after one eviction. The new entry has the highest stamp and goes last, but go it
    // does when it alone exceeds the budget.
    while (held > budget_ && !entries_.empty()) {
        auto oldest = entries_.begin();
        for (auto it = entries_.begin(); it != entries_.end(); ++it) {
            if (it->second.tick.load() < oldest->second.tick.load()) oldest = it;
        }
        const std::uint64_t size = oldest->second.bytes ? oldest->second.bytes->size() : 0;
        held = size > held ? 0 : held - size;
        entries_.erase(oldest);
    }
}

std::uint64_t ByteCache::held_bytes() const {
    std::uint64_t sum = 0;
    for (const auto& [path, entry] : entries_) sum += entry.bytes ? entry.bytes->size() : 0;
    return sum;
}

}  // namespace kavelon_preview
