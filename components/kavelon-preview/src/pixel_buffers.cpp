#include "kavelon_preview/pixel_buffers.hpp"

#include <algorithm>
#include <deque>
#include <mutex>

namespace kavelon_preview::pixel_buffers {

namespace {

struct Kept {
    std::mutex mutex;
    std::deque<std::vector<std::uint8_t>> buffers;  // oldest first
    std::size_t bytes = 0;
};

// Never destroyed: threads that outlive the program's exit (the reaper's,
// a store thread winding down) still give buffers back.
Kept& kept() {
    static Kept* k = new Kept;
    return *k;
}

}  // namespace

std::vector<std::uint8_t> take(std::size_t bytes) {
    std::vector<std::uint8_t> out;
    if (bytes >= KEPT_FROM_BYTES) {
        Kept& k = kept();
        std::lock_guard lock(k.mutex);
        // The smallest that holds it, so a large one stays for a large tier.
        auto best = k.buffers.end();
        for (auto it = k.buffers.begin(); it != k.buffers.end(); ++it) {
            if (it->capacity() >= bytes && (best == k.buffers.end() || it->capacity() < best->capacity())) best = it;
        }
        if (best != k.buffers.end()) {
            out = std::move(*best);
            k.bytes -= out.capacity();
            k.buffers.erase(best);
        }
    }
    // Growing within the capacity writes only the part beyond the old size.
    out.resize(bytes);
    return out;
}

void give(std::vector<std::uint8_t> buffer) {
    if (buffer.capacity() < KEPT_FROM_BYTES || buffer.capacity() > KEPT_AT_MOST_BYTES) return;
    std::vector<std::vector<std::uint8_t>> dropped;  // freed outside the lock
    Kept& k = kept();
    std::lock_guard lock(k.mutex);
    while (!k.buffers.empty() && k.bytes + buffer.capacity() > KEPT_AT_MOST_BYTES) {
        k.bytes -= k.buffers.front().capacity();
        dropped.push_back(std::move(k.buffers.front()));
        k.buffers.pop_front();
    }
    k.bytes += buffer.capacity();
    k.buffers.push_back(std::move(buffer));
}

void release_all() {
    std::deque<std::vector<std::uint8_t>> dropped;
    Kept& k = kept();
    std::lock_guard lock(k.mutex);
    dropped.swap(k.buffers);
    k.bytes = 0;
}

std::size_t kept_bytes() {
    Kept& k = kept();
    std::lock_guard lock(k.mutex);
    return k.bytes;
}

}  // namespace kavelon_preview::pixel_buffers
