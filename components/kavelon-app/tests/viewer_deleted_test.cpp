/*
 * Checks that deleting frames leaves no trace of them in the app. Each fixture case fills some
 * state by hand or through delivered previews, calls forget, and then reads the gallery maps, the
 * viewer maps and the list of removals kept by the shared RemovalStore. Stored previews are
 * removed by numeric key, so the last case covers how such a key is derived from a file that still
 * exists.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "kavelon_base/temp_dir.hpp"
#include "kavelon_preview/media_source.hpp"
#include "kavelon_preview/thumbnails.hpp"
#include "viewer_support.hpp"

namespace {

using namespace viewer_test;
using kavelon_app::DeletedFrame;

class DeletedFrames : public ViewerFixture {
protected:
    // The app gets the store wrapped in a SuppressingCache, while the fixture keeps its own
    // pointer to the inner store. That second pointer lets a case read what was removed, even
    // after the app's backend is reset.
    void SetUp() override {
        ViewerFixture::SetUp();
        store = std::make_shared<RemovalStore>();
        app->backends.preview_store = std::make_shared<kavelon_preview::SuppressingCache>(store);
    }
    void forget(std::vector<DeletedFrame> frames) {
        in_frame([&] { app->forget_deleted_frames(frames, ui); });
    }
    // Every tier of each key, keys in ascending order.
    static std::vector<std::pair<std::uint64_t, int>> all_tiers(std::initializer_list<std::uint64_t> keys) {
        // Keys {5, 7} give (5,0) to (5,3) and then (7,0) to (7,3), eight pairs. The comparison is
        // of whole vectors, so order counts as well as content.
        std::vector<std::pair<std::uint64_t, int>> out;
        for (const std::uint64_t key : keys) {
            for (int t = 0; t < 4; ++t) out.emplace_back(key, t);
        }
        return out;
    }

    std::shared_ptr<RemovalStore> store;
};

TEST_F(DeletedFrames, TheFrameLeavesEveryMapTheGalleryAndTheViewer) {
    const std::vector<std::uint8_t> px(4, 0);
    const auto thumb = *ui.null_textures().create(1, 1, px, kavelon_ui::TextureFilter::Linear);
    app->gallery.thumbnails[PhotoId("B")] = thumb;
    app->gallery.thumbnail_errors[PhotoId("B")] = "broken";
    (void)app->selection.comparison.add(PhotoId("A"));
    (void)app->selection.comparison.add(PhotoId("B"));
    (void)app->selection.comparison.add(PhotoId("C"));
    app->viewer.open_index = 1;
    app->viewer.opened_from_comparison = true;
    app->selection.active = 1;
    // Two deliveries for one photo fill two places: the original goes to held_original and the
    // other to preview_cache. With the thumbnail that makes three textures to free.
    deliver(tier("B", PreviewSize::Full).histogram({}).original());
    deliver(tier("B", PreviewSize::Full).histogram({}));
    apply();
    ASSERT_TRUE(app->viewer.held_original);

    forget({{PhotoId("B"), std::nullopt}});
    EXPECT_EQ(ui.null_textures().live(), 0u);  // thumbnail, preview and original all freed
    EXPECT_FALSE(app->gallery.thumbnails.contains(PhotoId("B")));
    EXPECT_FALSE(app->gallery.thumbnail_errors.contains(PhotoId("B")));
    EXPECT_FALSE(app->viewer.preview_cache.contains(PhotoId("B")));
    EXPECT_FALSE(app->viewer.histograms.contains(PhotoId("B")));
    EXPECT_FALSE(app->viewer.exif_summaries.contains(PhotoId("B")));
    EXPECT_FALSE(app->viewer.preview_tiers.contains(PhotoId("B")));
    EXPECT_EQ(std::vector<PhotoId>(app->selection.comparison.ids().begin(), app->selection.comparison.ids().end()),
              (std::vector<PhotoId>{PhotoId("A"), PhotoId("C")}));
    ASSERT_EQ(app->gallery.gallery->items.size(), 5u);
    EXPECT_EQ(app->gallery.gallery->items[1].id, PhotoId("C"));
    EXPECT_FALSE(app->viewer.open_index);
    EXPECT_FALSE(app->viewer.opened_from_comparison);
    EXPECT_FALSE(app->selection.active);
}

TEST_F(DeletedFrames, StoredPreviewsArePurgedUnderEveryKeyAndTier) {
    // The keys are recorded as 9, 7 and 5, yet removals are expected in ascending order, twelve in
    // all. The 100 passed below must yield none.
    app->gallery.preview_keys[PhotoId("A")] = {9, 7};
    app->gallery.thumbnail_keys[PhotoId("A")] = 5;
    forget({{PhotoId("A"), 100}});  // the recorded thumbnail key wins
    EXPECT_EQ(store->removed, all_tiers({5, 7, 9}));
    EXPECT_FALSE(app->gallery.preview_keys.contains(PhotoId("A")));
    EXPECT_FALSE(app->gallery.thumbnail_keys.contains(PhotoId("A")));
    EXPECT_TRUE(app->backends.preview_store->is_purged(5));
}

TEST_F(DeletedFrames, AThumbnailNeverShownIsPurgedByTheKeyTakenBeforeTheMove) {
    // D has neither a recorded key nor one passed in, so it adds no removal, and this is not an
    // error.
    forget({{PhotoId("C"), 42}, {PhotoId("D"), std::nullopt}});
    EXPECT_EQ(store->removed, all_tiers({42}));
}

TEST_F(DeletedFrames, WithoutAStoreTheMapsAreCleanedAllTheSame) {
    app->backends.preview_store.reset();
    app->gallery.preview_keys[PhotoId("A")] = {7};
    app->gallery.thumbnail_keys[PhotoId("A")] = 5;
    deliver(tier("A", PreviewSize::Full));
    apply();
    forget({{PhotoId("A"), std::nullopt}});
    EXPECT_FALSE(app->gallery.preview_keys.contains(PhotoId("A")));
    EXPECT_FALSE(app->viewer.preview_cache.contains(PhotoId("A")));
    EXPECT_TRUE(store->removed.empty());
}

TEST_F(DeletedFrames, NothingMovedLeavesTheViewerOpen) {
    // An empty list must not count as a deletion of the open frame, which would close the viewer.
    app->viewer.open_index = 2;
    forget({});
    EXPECT_EQ(app->viewer.open_index, 2u);
}

TEST(ThumbnailKey, IsTheContentHashWithTheAlgorithmsSalt) {
    kavelon_base::TempDir dir;
    const auto file = dir.path() / "frame.jpg";
    // The temporary stream closes at the end of this statement, so the bytes are on disk before
    // the hash reads them.
    std::ofstream(file) << "not really a picture";
    for (const auto algorithm : {kavelon_domain::HashAlgorithm::PointSample, kavelon_domain::HashAlgorithm::AreaAverage}) {
        const auto key = kavelon_app::thumbnail_key_of(file, algorithm);
        ASSERT_TRUE(key);
        EXPECT_EQ(*key, *kavelon_preview::media_source::content_hash(file) ^ kavelon_preview::cache_salt(algorithm));
    }
    // Once the file is gone there is nothing to hash and the result is empty. Callers therefore
    // have to take the key before they move the frame.
    std::filesystem::remove(file);
    EXPECT_FALSE(kavelon_app::thumbnail_key_of(file, kavelon_domain::HashAlgorithm::AreaAverage));
}

}  // namespace
