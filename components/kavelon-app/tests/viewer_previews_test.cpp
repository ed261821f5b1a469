#include <gtest/gtest.h>

#include "kavelon_i18n/keys.hpp"
#include "viewer_support.hpp"

namespace {

using namespace viewer_test;
using kavelon_settings::PreviewDetail;

class ViewerPreviews : public ViewerFixture {};

TEST_F(ViewerPreviews, RequestCarriesTheCapOfTheDetailSettingAndTheStoreSettings) {
    struct Case {
        PreviewDetail detail;
        std::uint32_t cap;
    };
    app->chrome.general.hash = kavelon_domain::HashAlgorithm::PointSample;
    app->chrome.general.cache_encoding = kavelon_settings::PreviewCacheEncoding::JpegCompact;
    app->chrome.language = i18n::Lang::En;
    for (const Case c : {Case{PreviewDetail::Economy, 2560}, Case{PreviewDetail::Standard, 4096},
                         Case{PreviewDetail::Maximum, 6144}}) {
        app->chrome.general.detail = c.detail;
        // No texture ever arrives in this test, so each call has to add a request of its own. If
        // one did not, back() would still be the previous request and the cap would not match.
        ensure("A");
        const kavelon_preview::Request& r = loader->requests.back();
        EXPECT_EQ(r.max_side, c.cap);
        EXPECT_EQ(r.id, PhotoId("A"));
        EXPECT_EQ(r.path, "/photos/A.jpg");
        EXPECT_FALSE(r.original);
        EXPECT_FALSE(r.want_histogram);
        EXPECT_EQ(r.hash_algorithm, kavelon_domain::HashAlgorithm::PointSample);
        EXPECT_EQ(r.encoding, kavelon_preview::ENCODING_JPEG_COMPACT);
        EXPECT_EQ(r.lang, i18n::Lang::En);
    }
}

// One photo goes through the whole life of the loading text: it appears only once the loader
// accepts the request, and it goes when a matching texture is found.
TEST_F(ViewerPreviews, LoadingStatusFromTheQueuedRequestToTheMatchingTexture) {
    loader->accept = false;  // in flight already: nothing new to say
    ensure("A");
    EXPECT_EQ(app->chrome.status, "");
    loader->accept = true;
    ensure("A");
    EXPECT_EQ(app->chrome.status, "Loading the frame…");
    deliver(tier("A", PreviewSize::Medium));
    apply();
    // The number of requests so far is kept, because the next call must add none and the forced
    // one at the end exactly one.
    const std::size_t asked = loader->requests.size();
    ensure("A");  // the texture matches: no request, the lingering status goes
    EXPECT_EQ(loader->requests.size(), asked);
    EXPECT_EQ(app->chrome.status, "");
    // A status with other wording belongs to someone else, so a matching texture must not wipe it.
    app->chrome.status = i18n::Message::verbatim("Something else");
    ensure("A");
    EXPECT_EQ(app->chrome.status, "Something else");
    ensure("A", true);  // forced
    EXPECT_EQ(loader->requests.size(), asked + 1);
}

// The photo has its texture but no histogram, so turning the panel on needs one more pass through
// the loader. The open request is remembered in histogram_requests, which keeps the second and
// third call from asking again. Once the histogram has arrived the mark is removed, and the stored
// histogram itself prevents further requests.
TEST_F(ViewerPreviews, HistogramIsAskedForOnceWhenTurnedOnOverAResidentTexture) {
    deliver(tier("A", PreviewSize::Full));
    apply();
    ensure("A");
    EXPECT_TRUE(loader->requests.empty());
    app->gallery.ui.histogram = true;
    ensure("A");
    ensure("A");
    ensure("A");
    ASSERT_EQ(loader->requests.size(), 1u);
    EXPECT_TRUE(loader->requests[0].want_histogram);
    // The loader has to forget the photo first, and this happens once for the three calls.
    EXPECT_EQ(loader->forgotten, std::vector<std::string>{"A"});
    EXPECT_EQ(app->chrome.status, "");  // resident: no loading text
    kavelon_preview::ChannelHistograms h;
    h.luma[10] = 1;
    deliver(tier("A", PreviewSize::Full).histogram(h));
    apply();
    EXPECT_FALSE(app->viewer.histogram_requests.contains(PhotoId("A")));
    EXPECT_EQ(app->viewer.histograms.at(PhotoId("A")), h);
    ensure("A");
    EXPECT_EQ(loader->requests.size(), 1u);
}

TEST_F(ViewerPreviews, ANewRecipeKeepsTheOldTextureAndTakesALowerTierOfTheNewRender) {
    deliver(tier("A", PreviewSize::Full));
    apply();
    const auto old_texture = app->viewer.preview_cache.get(PhotoId("A"));
    app->viewer.lightbox_recipe = {{PhotoId("A"), turned(1)}};
    ensure("A");
    ASSERT_EQ(loader->requests.size(), 1u);
    EXPECT_EQ(loader->requests[0].recipe, turned(1));
    EXPECT_EQ(app->viewer.preview_cache.get(PhotoId("A")), old_texture);
    // The old picture stays up while the new one is rendered, but its tier entry is dropped. Had
    // the entry stayed at Full, the Medium tier of the new recipe would count as lower and be
    // refused.
    EXPECT_FALSE(app->viewer.preview_tiers.contains(PhotoId("A")));
    deliver(tier("A", PreviewSize::Medium).recipe(turned(1)));
    apply();
    EXPECT_EQ(app->viewer.preview_tiers.at(PhotoId("A")), PreviewSize::Medium);
    EXPECT_EQ(app->viewer.preview_recipes.at(PhotoId("A")), turned(1));
    EXPECT_NE(app->viewer.preview_cache.get(PhotoId("A")), old_texture);
}

// The tiers arrive as Medium, Full, Large and are taken in together. Large comes after Full, so it
// is dropped whole: its capture data and histogram must not replace or add to what came with the
// better tier.
TEST_F(ViewerPreviews, ALowerTierAfterAHigherOneIsDroppedWithWhatCameWithIt) {
    kavelon_image::ExifSummary first;
    first.model = "First";
    kavelon_image::ExifSummary late;
    late.model = "Late";
    deliver(tier("A", PreviewSize::Medium).exif(first));
    deliver(tier("A", PreviewSize::Full).exif(first));
    kavelon_preview::ChannelHistograms h;
    h.red[1] = 5;
    deliver(tier("A", PreviewSize::Large).exif(late).histogram(h));
    apply();
    EXPECT_EQ(app->viewer.preview_tiers.at(PhotoId("A")), PreviewSize::Full);
    EXPECT_EQ(app->viewer.exif_summaries.at(PhotoId("A")).model, "First");
    EXPECT_FALSE(app->viewer.histograms.contains(PhotoId("A")));
    // The same tier again (a new render) replaces the first.
    deliver(tier("A", PreviewSize::Full).recipe(turned(2)));
    apply();
    EXPECT_EQ(app->viewer.preview_recipes.at(PhotoId("A")), turned(2));
}

// The text goes only when three things hold: the result is for the frame on screen, its tier is
// Full, and the status is exactly the loading text. Each delivery before the clearing one misses
// one of them.
TEST_F(ViewerPreviews, FullTierOfTheShownFrameClearsOnlyTheExactLoadingText) {
    app->viewer.open_index = 0;
    app->chrome.status = i18n::Message(i18n::keys::loading_the_frame_dots);
    deliver(tier("A", PreviewSize::Large));
    apply();
    EXPECT_EQ(app->chrome.status, "Loading the frame…");
    EXPECT_EQ(app->viewer.lightbox_image->id, PhotoId("A"));
    deliver(tier("B", PreviewSize::Full));  // not on screen
    apply();
    EXPECT_EQ(app->chrome.status, "Loading the frame…");
    EXPECT_EQ(app->viewer.lightbox_image->id, PhotoId("A"));
    deliver(tier("A", PreviewSize::Full));
    apply();
    EXPECT_EQ(app->chrome.status, "");
    // This status starts with the loading text but goes on after it, so a comparison by prefix
    // would wrongly clear it.
    app->chrome.status = i18n::Message::verbatim("Loading the frame… and more");
    deliver(tier("A", PreviewSize::Full));
    apply();
    EXPECT_EQ(app->chrome.status, "Loading the frame… and more");
}

// An original is checked against the open frame when it is taken in. Index 1 is photo B, so A's
// original is refused both while nothing is held and later, when it would otherwise push B's out.
TEST_F(ViewerPreviews, OriginalOfAnotherFrameIsDroppedAndOfTheShownOneIsHeld) {
    app->viewer.open_index = 1;
    deliver(tier("A", PreviewSize::Full).original());
    apply();
    EXPECT_FALSE(app->viewer.held_original);
    deliver(tier("B", PreviewSize::Full).original());
    apply();
    ASSERT_TRUE(app->viewer.held_original);
    EXPECT_EQ(app->viewer.held_original->first, PhotoId("B"));
    EXPECT_FALSE(app->viewer.preview_tiers.contains(PhotoId("B")));  // nothing else of it is kept
    deliver(tier("A", PreviewSize::Full).original());
    apply();
    EXPECT_EQ(app->viewer.held_original->first, PhotoId("B"));
}

TEST_F(ViewerPreviews, TheCacheKeepsFourPhotosAndTheirMapsFollowIt) {
    // Five photos go into a cache of four, so A, the first one in, has to give way.
    for (const char* id : {"A", "B", "C", "D", "E"}) {
        kavelon_image::ExifSummary exif;
        exif.model = id;
        deliver(tier(id, PreviewSize::Full).key(7).exif(exif).histogram(kavelon_preview::ChannelHistograms{}));
    }
    apply();
    // The count of live textures shows that the evicted one was really released and not just
    // dropped from the cache.
    EXPECT_EQ(ui.null_textures().live(), 4u);
    for (const auto* map : {&app->viewer.exif_summaries}) EXPECT_FALSE(map->contains(PhotoId("A")));
    EXPECT_FALSE(app->viewer.histograms.contains(PhotoId("A")));
    EXPECT_FALSE(app->viewer.preview_tiers.contains(PhotoId("A")));
    EXPECT_FALSE(app->viewer.preview_recipes.contains(PhotoId("A")));
    EXPECT_TRUE(app->viewer.exif_summaries.contains(PhotoId("E")));
    // The store keys stay: they are needed to purge a deleted frame.
    EXPECT_EQ(app->gallery.preview_keys.at(PhotoId("A")), std::set<std::uint64_t>{7});
}

// A's first delivery has no capture data and must neither count nor mark A as counted, or the
// second one would be lost. The third repeats A and adds nothing, so A and B give 2. The model
// already begins with the make, so the name is not doubled.
TEST_F(ViewerPreviews, ACameraCountsOnceAPhotoAndOnlyWithCaptureData) {
    kavelon_image::ExifSummary exif;
    exif.make = "Maker";
    exif.model = "Maker M1";
    deliver(tier("A", PreviewSize::Full));  // a stored tier comes first without its data
    deliver(tier("A", PreviewSize::Full).exif(exif));
    deliver(tier("A", PreviewSize::Full).exif(exif));
    deliver(tier("B", PreviewSize::Full).exif(exif));
    apply();
    EXPECT_EQ(app->site.session_cameras.counts.at("Maker M1"), 2u);
    EXPECT_EQ(app->site.pending_cameras.counts.at("Maker M1"), 2u);
}

TEST_F(ViewerPreviews, AFailureOnlySetsTheStatus) {
    // The message goes straight into the loader's queue, as it carries only a text and no photo.
    // It therefore must not leave an entry in the texture cache.
    loader->waiting.push_back({PreviewMessage::Failed{"Failed to open the frame: broken"}});
    apply();
    EXPECT_EQ(app->chrome.status, "Failed to open the frame: broken");
    EXPECT_EQ(app->viewer.preview_cache.size(), 0u);
}

}  // namespace
