/*
 * Checks that a key removed through SuppressingCache stays out of the cache behind it, in whatever
 * order stores and removals meet. A MemoryCache stands behind the wrapper and shows which calls
 * came through, and its before_store hook holds a store open while a removal runs.
 */
#include "kavelon_preview/suppressing_cache.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "support.hpp"

namespace preview_test {
namespace {

// These tests never decode it, so its bytes need not be an image.
const CachedPreview kPreview{{1, 2, 3}, 0xABCD, 4, 5};

// Removing one tier suppresses the key in all of them, while the Full preview stored earlier is
// left alone.
TEST(SuppressingCache, RemovedKeyIsNeverStoredAgainInAnyTier) {
    auto inner = std::make_shared<MemoryCache>();
    SuppressingCache cache(inner);
    cache.store(7, PreviewSize::Full, kPreview);
    cache.remove(7, PreviewSize::Thumbnail);
    for (PreviewSize size : ALL_PREVIEW_SIZES) cache.store(7, size, kPreview);
    cache.store(8, PreviewSize::Thumbnail, kPreview);

    EXPECT_TRUE(cache.is_purged(7));
    EXPECT_FALSE(cache.is_purged(8));
    EXPECT_EQ(inner->stores().size(), 2u) << "only the first store of 7 and the store of 8 went through";
    EXPECT_TRUE(inner->holds(8, PreviewSize::Thumbnail));
    // A tier that was never removed still answers.
    EXPECT_EQ(cache.load(7, PreviewSize::Full), kPreview);
}

TEST(SuppressingCache, RemovalDuringAStoreLeavesNoPreview) {
    auto inner = std::make_shared<MemoryCache>();
    SuppressingCache cache(inner);
    Latch store_started, removal_done;
    inner->before_store = [&](std::uint64_t, PreviewSize) {
        store_started.open();
        removal_done.wait();
    };
    std::thread writer([&] { cache.store(9, PreviewSize::Large, kPreview); });
    // Without this wait the removal could come first, and the store would simply be refused.
    store_started.wait();
    // Has to return while the store is still held in the hook, so the wrapper cannot keep one lock
    // across both calls. This first removal finds nothing, as the preview lands only after the
    // hook returns.
    cache.remove(9, PreviewSize::Large);
    removal_done.open();
    writer.join();

    EXPECT_FALSE(inner->holds(9, PreviewSize::Large));
    EXPECT_EQ(inner->removals().size(), 2u) << "the wrapper undoes the store with a second removal";
}

// clear() empties the previews but does not forget which keys were removed.
TEST(SuppressingCache, ClearKeepsKeysSuppressed) {
    auto inner = std::make_shared<MemoryCache>();
    SuppressingCache cache(inner);
    cache.remove(3, PreviewSize::Medium);
    ASSERT_TRUE(cache.clear());
    cache.store(3, PreviewSize::Medium, kPreview);
    EXPECT_FALSE(inner->holds(3, PreviewSize::Medium));
}

TEST(SuppressingCache, ConcurrentStoresAndRemovalsNeverLeaveAPurgedKey) {
    auto inner = std::make_shared<MemoryCache>();
    SuppressingCache cache(inner);
    constexpr std::uint64_t kKeys = 200;
    std::thread writer([&] {
        for (int round = 0; round < 5; ++round) {
            for (std::uint64_t k = 0; k < kKeys; ++k) cache.store(k, PreviewSize::Thumbnail, kPreview);
        }
    });
    std::thread remover([&] {
        // Only even keys are removed, once each, while the writer goes over all keys five times. A
        // removal can therefore fall before, during or after a store of its key.
        for (std::uint64_t k = 0; k < kKeys; k += 2) cache.remove(k, PreviewSize::Thumbnail);
    });
    writer.join();
    remover.join();
    for (std::uint64_t k = 0; k < kKeys; k += 2) EXPECT_FALSE(inner->holds(k, PreviewSize::Thumbnail)) << k;
}

}  // namespace
}  // namespace preview_test
