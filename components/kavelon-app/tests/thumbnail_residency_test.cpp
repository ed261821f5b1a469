/*
 * Checks which thumbnails stay in memory while the gallery scrolls. keep_window turns the drawn
 * range of positions into a wider one, and release_far_thumbnails destroys the textures outside it
 * and returns their ids. Positions count in the shown order, not in the item list, so the fixture
 * makes the two run in opposite directions.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

#include "kavelon_app/gallery/thumbnail_residency.hpp"

namespace {

using kavelon_app::KeepWindow;
using kavelon_domain::PhotoId;

struct WindowCase {
    std::size_t first, end, count, columns;
    KeepWindow expected;
};

TEST(KeepWindow, TwoScreensOnEachSideWithinTheOrder) {
    // Ranges exclude their end. Drawing 100 to 120 is a screen of 20, so 40 more are kept on each
    // side: 60 to 160. In the last case the end is cut to 40 first, which makes the screen 10 and
    // the margin 20.
    const WindowCase cases[] = {
        {100, 120, 10'000, 4, {60, 160}},
        {0, 20, 10'000, 4, {0, 60}},        // at the top
        {9'990, 10'000, 10'000, 5, {9'970, 10'000}},
        {50, 50, 10'000, 6, {38, 62}},      // nothing drawn: a row counts as the screen
        {0, 0, 0, 1, {0, 0}},
        {30, 80, 40, 4, {10, 40}},          // a stale end is cut to the order
    };
    for (const WindowCase& c : cases) {
        EXPECT_EQ(kavelon_app::keep_window(c.first, c.end, c.count, c.columns), c.expected) << c.first << ".." << c.end;
    }
}

class Residency : public ::testing::Test {
protected:
    void SetUp() override {
        items.resize(300);
        for (std::size_t i = 0; i < items.size(); ++i) items[i].id = PhotoId("p" + std::to_string(i));
        // Shown in reverse, so positions and item indices differ.
        visible.resize(items.size());
        // Filling from the back puts item 299 at position 0 and item 0 at position 299.
        std::iota(visible.rbegin(), visible.rend(), 0);
        for (const auto& item : items) {
            const std::vector<std::uint8_t> rgba(320 * 240 * 4);
            thumbnails[item.id] = *textures.create(320, 240, rgba, kavelon_ui::TextureFilter::Linear);
        }
    }

    std::vector<kavelon_gallery::GalleryItem> items;
    std::vector<std::size_t> visible;
    std::unordered_map<PhotoId, kavelon_ui::TextureHandle> thumbnails;
    kavelon_ui::NullTextureManager textures;
};

TEST_F(Residency, FarTexturesAreReleasedAndNamedExceptPinnedOnes) {
    // p0 is shown last, at position 299, far outside the window, so only the pin can keep it.
    const std::vector<PhotoId> pinned{PhotoId("p0")};
    auto released = kavelon_app::release_far_thumbnails(thumbnails, visible, items, KeepWindow{100, 160}, pinned,
                                                        textures);
    // Positions 100..159 are items 199 down to 140.
    EXPECT_EQ(thumbnails.size(), 61u);
    EXPECT_EQ(textures.live(), 61u) << "every released texture is destroyed";
    for (std::size_t i = 140; i < 200; ++i) EXPECT_TRUE(thumbnails.contains(items[i].id)) << i;
    EXPECT_TRUE(thumbnails.contains(PhotoId("p0")));
    EXPECT_EQ(released.size(), 239u);
    // The ids come back in no promised order, and binary_search needs them sorted.
    std::ranges::sort(released);
    EXPECT_TRUE(std::ranges::binary_search(released, PhotoId("p139")));
    EXPECT_FALSE(std::ranges::binary_search(released, PhotoId("p140")));
    EXPECT_EQ(kavelon_app::resident_bytes(thumbnails), 61u * 320 * 240 * 4);

    // Nothing more to release while the window stays.
    EXPECT_TRUE(kavelon_app::release_far_thumbnails(thumbnails, visible, items, KeepWindow{100, 160}, pinned, textures)
                    .empty());
}

TEST_F(Residency, AnEmptyOrderReleasesAllButThePinned) {
    // A pinned id that has no texture is simply passed over.
    const std::vector<PhotoId> pinned{PhotoId("p7"), PhotoId("gone")};
    kavelon_app::release_far_thumbnails(thumbnails, {}, items, KeepWindow{0, 0}, pinned, textures);
    EXPECT_EQ(thumbnails.size(), 1u);
    EXPECT_EQ(textures.live(), 1u);
}

}  // namespace
