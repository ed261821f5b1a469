/*
 * Lets the tests steer threads and see what they did. A Latch holds a thread at a chosen point,
 * and wait_for polls for a state that nobody signals. MemoryCache runs its hooks before it takes
 * its lock, so a test can stop a store halfway while other threads go on using the cache. Its
 * accessors return copies made under the lock.
 */
#pragma once
// Fakes and helpers of the preview tests: an in-memory preview store with
// hooks, a counting repainter, image files and waiting.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "kavelon_base/repaint.hpp"
#include "kavelon_image/rgba8_image.hpp"
#include "kavelon_preview/preview_cache_backend.hpp"

namespace preview_test {

namespace fs = std::filesystem;
using namespace kavelon_preview;

// Waits up to ten seconds for `condition`.
inline bool wait_for(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The condition is tried before the deadline is looked at, so it runs at least once. It may
    // run many times, about once a millisecond, and not again after it has held; conditions that
    // drain a channel rely on that.
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Counts both kinds of request alike and ignores the delay. The counter is atomic because loader
// threads ask for repaints while the test reads it.
class CountingRepainter final : public kavelon_base::Repainter {
public:
    void request_repaint() override { ++count; }
    void request_repaint_after(std::chrono::duration<double>) override { ++count; }
    std::atomic<int> count{0};
};

// Previews by (key, tier) in memory, with every call recorded.
class MemoryCache : public PreviewCacheBackend {
public:
    using Entry = std::pair<std::uint64_t, PreviewSize>;

    std::optional<CachedPreview> load(std::uint64_t key, PreviewSize size) override {
        std::lock_guard lock(mutex);
        // Misses are counted too.
        ++loads;
        auto it = entries.find({key, size});
        if (it == entries.end()) return std::nullopt;
        return it->second;
    }
    void store(std::uint64_t key, PreviewSize size, const CachedPreview& preview) override {
        // Runs before the lock is taken, so a hook that blocks here leaves remove() and the
        // accessors free for other threads.
        if (before_store) before_store(key, size);
        std::lock_guard lock(mutex);
        entries[{key, size}] = preview;
        // Storing a key again adds another record, while the map keeps only the newest preview.
        stored.push_back({key, size});
    }
    void remove(std::uint64_t key, PreviewSize size) override {
        std::lock_guard lock(mutex);
        entries.erase({key, size});
        // Recorded even when there was nothing to erase, so a test can count the calls.
        removed.push_back({key, size});
    }
    std::uint64_t evict_stale(std::chrono::nanoseconds) override { return 0; }
    std::uint64_t evict_to_budget(std::uint64_t budget) override {
        std::lock_guard lock(mutex);
        // Only notes the budget. Nothing is evicted, so the entries stay as the stores left them.
        budgets.push_back(budget);
        return 0;
    }
    std::uint64_t cleanup() override { return 0; }
    std::optional<CacheLocations> locations() override { return std::nullopt; }
    std::optional<CacheUsage> usage() override {
        if (before_usage) before_usage();
        std::lock_guard lock(mutex);
        ++usages;
        return CacheUsage{0, 0, 0, 0, 0, entries.size()};
    }
    std::optional<CacheClearOutcome> clear() override {
        if (before_clear) before_clear();
        std::lock_guard lock(mutex);
        ++clears;
        const std::uint64_t n = entries.size();
        // Empties the previews but not the records of earlier stores and removals.
        entries.clear();
        return CacheClearOutcome{n, 0};
    }

    // Takes the lock, which is not recursive, so it must not be called with the mutex already
    // held.
    bool holds(std::uint64_t key, PreviewSize size) {
        std::lock_guard lock(mutex);
        return entries.contains({key, size});
    }
    std::vector<Entry> stores() {
        std::lock_guard lock(mutex);
        return stored;
    }
    std::vector<Entry> removals() {
        std::lock_guard lock(mutex);
        return removed;
    }
    std::vector<std::uint64_t> budget_calls() {
        std::lock_guard lock(mutex);
        return budgets;
    }

    // Set before the cache is shared; called outside the lock.
    std::function<void(std::uint64_t, PreviewSize)> before_store;
    std::function<void()> before_clear;
    std::function<void()> before_usage;

    std::mutex mutex;
    // A test that reads or fills this map directly bypasses the lock and may do so only while no
    // other thread uses the cache.
    std::map<Entry, CachedPreview> entries;
    std::vector<Entry> stored;
    std::vector<Entry> removed;
    std::vector<std::uint64_t> budgets;
    int loads = 0;
    int usages = 0;
    int clears = 0;
};

// A one-shot gate between two threads.
class Latch {
public:
    void open() {
        {
            // Setting the flag under the mutex keeps a waiter from missing the notification
            // between its check and its sleep.
            std::lock_guard lock(mutex_);
            open_ = true;
        }
        // Wakes every waiter, since several decode workers can stand at one gate.
        cv_.notify_all();
    }
    void wait() {
        std::unique_lock lock(mutex_);
        // The predicate covers spurious wakeups, and returns at once when the gate was opened
        // before the wait.
        cv_.wait(lock, [&] { return open_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool open_ = false;
};

// A frame of smooth gradients, so that scaled and hashed results are not
// trivially uniform.
inline kavelon_image::Rgba8Image gradient(std::uint32_t w, std::uint32_t h, std::uint8_t alpha = 255) {
    kavelon_image::Rgba8Image image{w, h, std::vector<std::uint8_t>(std::size_t{w} * h * 4)};
    for (std::uint32_t y = 0; y < h; ++y) {
        for (std::uint32_t x = 0; x < w; ++x) {
            std::uint8_t* p = &image.pixels[(std::size_t{y} * w + x) * 4];
            // Dividing by w - 1 lets the last column reach 255: for w = 64, x = 63 gives 255. A
            // width of 1 divides by 1 instead of 0.
            p[0] = static_cast<std::uint8_t>(x * 255 / (w > 1 ? w - 1 : 1));
            p[1] = static_cast<std::uint8_t>(y * 255 / (h > 1 ? h - 1 : 1));
            // The divisor exceeds the largest x + y, so the value fits a byte: the last pixel of
            // 64 x 48 gives 110 * 255 / 112 = 250.
            p[2] = static_cast<std::uint8_t>((std::size_t{x} + y) * 255 / (std::size_t{w} + h));
            p[3] = alpha;
        }
    }
    return image;
}

}  // namespace preview_test
