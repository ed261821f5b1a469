/*
 * Gives tests a preview store in a temporary folder whose time moves when a test writes the shared
 * counter. open_store() hands that counter to the store through options(), and file_of() gives the
 * path of one stored size, so a test can compare the disk with the index.
 */
#pragma once
// A preview store in a temporary folder with a hand-set clock.

#include <gtest/gtest.h>

#include <atomic>

#include "kavelon_base/temp_dir.hpp"
#include "kavelon_storage/preview_cache.hpp"
#include "storage_test_support.hpp"

namespace storage_test {

class PreviewStoreTest : public ::testing::Test {
protected:
    kavelon_base::TempDir dir;
    fs::path index = dir / "data" / "previews.db";
    fs::path files = dir / "data" / "previews";
    std::shared_ptr<std::atomic<std::int64_t>> now = std::make_shared<std::atomic<std::int64_t>>(1'000'000);

    kavelon_storage::PreviewCacheOptions options() const {
        // The clock keeps its own share of the counter, so it stays valid for as long as the store
        // holds the function.
        auto clock = now;
        return {std::make_shared<const std::function<std::int64_t()>>([clock] { return clock->load(); }),
                std::chrono::milliseconds(20)};
    }

    kavelon_storage::PreviewCache open_store() {
        auto cache = kavelon_storage::PreviewCache::open(index, files, options());
        if (!cache) {
            // ASSERT macros cannot be used in a function that returns a value, and there is no
            // store to return, so the run ends here.
            ADD_FAILURE() << cache.error().display();
            std::abort();
        }
        return std::move(*cache);
    }

    static kavelon_storage::StoredPreview preview(std::string bytes, std::uint32_t w = 320, std::uint32_t h = 240,
                                                  std::uint64_t phash = 0x1234) {
        return {std::vector<std::uint8_t>(bytes.begin(), bytes.end()), w, h, phash};
    }

    fs::path file_of(std::uint64_t key, unsigned variant) const {
        return files / kavelon_storage::shard_relative(key, variant);
    }
};

}  // namespace storage_test
