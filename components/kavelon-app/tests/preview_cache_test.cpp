/*
 * Tests a cache of preview textures that holds four photos and drops the least recently used one.
 * Inserting and getting both move a photo to the recent end of the order. Textures are shared, so
 * one is freed when its last holder lets go, and the manager's live count shows when that happens.
 */
#include <gtest/gtest.h>

#include <vector>

#include "kavelon_app/viewer/preview_cache.hpp"

namespace {

using kavelon_app::preview::PreviewCache;
using kavelon_domain::PhotoId;

class PreviewCacheTest : public ::testing::Test {
protected:
    // One pixel of four bytes is enough. Each call creates a new texture, so the live count rises
    // even for a photo already cached.
    kavelon_app::SharedTexture texture() {
        const std::vector<std::uint8_t> pixels(4, 0);
        return kavelon_app::share_texture(textures, *textures.create(1, 1, pixels, kavelon_ui::TextureFilter::Linear));
    }
    // Least recently used first: the front is the next to be pushed out.
    std::vector<std::string> order() const {
        std::vector<std::string> ids;
        for (const PhotoId& id : cache.order()) ids.push_back(id.text());
        return ids;
    }
    // Gives the id that was pushed out, or nullopt when there was room or the photo was already
    // cached.
    std::optional<std::string> insert(const char* id) {
        const auto evicted = cache.insert(PhotoId(id), texture());
        if (!evicted) return std::nullopt;
        return evicted->text();
    }

    // Declared before the cache and so destroyed after it: the cache still has a manager to
    // release its textures to.
    kavelon_ui::NullTextureManager textures;
    PreviewCache cache;
};

TEST_F(PreviewCacheTest, FifthPhotoPushesOutTheLeastRecentlyUsed) {
    for (const char* id : {"A", "B", "C", "D"}) EXPECT_EQ(insert(id), std::nullopt);
    EXPECT_EQ(insert("E"), "A");
    EXPECT_EQ(order(), (std::vector<std::string>{"B", "C", "D", "E"}));
    EXPECT_EQ(textures.live(), 4u);  // A's texture is freed with it
    EXPECT_FALSE(cache.get(PhotoId("A")));
}

// The hit turns A, B, C, D into B, C, D, A, so E pushes out B.
TEST_F(PreviewCacheTest, AHitKeepsAPhotoAndTheNextOneGoes) {
    for (const char* id : {"A", "B", "C", "D"}) insert(id);
    EXPECT_TRUE(cache.get(PhotoId("A")));
    EXPECT_EQ(insert("E"), "B");
    EXPECT_EQ(order(), (std::vector<std::string>{"C", "D", "A", "E"}));
}

// Replacing a photo in a full cache evicts nobody. The fifth live texture is the old one of A,
// kept by the test's own handle.
TEST_F(PreviewCacheTest, ReinsertingReplacesAndFreesTheOldTextureOnly) {
    for (const char* id : {"A", "B", "C", "D"}) insert(id);
    const auto old = cache.get(PhotoId("A"));
    const auto first_id = old->id;
    EXPECT_EQ(insert("A"), std::nullopt);
    EXPECT_EQ(order(), (std::vector<std::string>{"B", "C", "D", "A"}));
    EXPECT_EQ(textures.live(), 5u);  // still held by `old`, e.g. a frame drawing it
    EXPECT_NE(cache.get(PhotoId("A"))->id, first_id);
}

TEST_F(PreviewCacheTest, TextureOutlivesEvictionWhileSomeoneHoldsIt) {
    insert("A");
    auto held = cache.get(PhotoId("A"));
    // Removal gives up only the cache's share; the count reaches zero once held is reset.
    cache.remove(PhotoId("A"));
    EXPECT_EQ(textures.live(), 1u);
    held.reset();
    EXPECT_EQ(textures.live(), 0u);
}

TEST_F(PreviewCacheTest, AbsentIdsChangeNothing) {
    for (const char* id : {"A", "B"}) insert(id);
    cache.remove(PhotoId("Z"));
    // A miss neither adds an entry nor changes the order.
    EXPECT_FALSE(cache.get(PhotoId("Z")));
    EXPECT_EQ(order(), (std::vector<std::string>{"A", "B"}));
    cache.remove(PhotoId("A"));
    EXPECT_EQ(order(), (std::vector<std::string>{"B"}));
    cache.clear();
    EXPECT_EQ(cache.size(), 0u);
    EXPECT_EQ(cache.capacity(), 4u);
    EXPECT_EQ(textures.live(), 0u);
}

}  // namespace
