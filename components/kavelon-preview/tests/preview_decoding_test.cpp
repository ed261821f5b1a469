/*
 * Runs preview requests from source to messages and checks the tiers, cache keys, store jobs and
 * profile lines they produce. Most tests build a Request, optionally put an encoded full tier into
 * a MemoryCache under the request's full key, and pass it to Decoding, which calls run_request and
 * drains the channel. Store jobs are only collected, so a cache keeps exactly what the test put in
 * it unless write_store is called directly. The remote tests also share the process-wide media
 * source, which their fixture sets and clears.
 */
#include "kavelon_preview/preview_decoding.hpp"

#include <gtest/gtest.h>

#include <xxhash.h>

#include <condition_variable>
#include <mutex>

#include "image_files.hpp"
#include "kavelon_base/temp_dir.hpp"
#include "kavelon_base/temp_dir.hpp"
#include "kavelon_image/orientation.hpp"
#include "kavelon_image/phash.hpp"
#include "kavelon_image/reduced_decode.hpp"
#include "kavelon_preview/encode.hpp"
#include "kavelon_preview/preview_profile.hpp"
#include "kavelon_preview/scale.hpp"
#include "remote_fakes.hpp"

namespace preview_test {
namespace {

using kavelon_domain::HashAlgorithm;
using kavelon_domain::PhotoId;

namespace media = kavelon_preview::media_source;
using kavelon_image::ImageSize;

// Runs one request on this thread and keeps what it sent and stored.
struct Decoding {
    // A null cache means a request without a store. The store callback captures this and the
    // context points at this object's sender, so a Decoding must stay where it was built; a copy
    // would still write into the first one.
    explicit Decoding(SharedPreviewCache cache = nullptr) {
        context.cache = std::move(cache);
        context.stop = std::make_shared<std::atomic<bool>>(false);
        context.repaint_pending = std::make_shared<std::atomic<bool>>(false);
        context.store = [this](StoreJob job) { jobs.push_back(std::move(job)); };
        context.sender = &sender;
    }

    // Drains with try_recv once run_request has returned, so it does not block, and a message sent
    // later from another thread would not be in the result.
    std::vector<PreviewMessage> operator()(Request request) {
        run_request(std::move(request), context);
        std::vector<PreviewMessage> out;
        while (auto m = receiver.try_recv()) out.push_back(std::move(*m));
        return out;
    }

    // Declared before the two references to its halves, because members are initialised in
    // declaration order.
    std::pair<kavelon_base::Sender<PreviewMessage>, kavelon_base::Receiver<PreviewMessage>> channel =
        kavelon_base::unbounded_channel<PreviewMessage>();
    kavelon_base::Sender<PreviewMessage>& sender = channel.first;
    kavelon_base::Receiver<PreviewMessage>& receiver = channel.second;
    DecodeContext context;
    std::vector<StoreJob> jobs;
};

// Throws std::bad_variant_access when the message is a Failed one, which fails the test. The
// result refers into m, so it must not outlive the message.
const PreviewMessage::Ready& ready(const PreviewMessage& m) { return std::get<PreviewMessage::Ready>(m.value); }

std::vector<ImageSize> sizes(const std::vector<PreviewMessage>& messages) {
    std::vector<ImageSize> out;
    for (const auto& m : messages) out.push_back({ready(m).image.width, ready(m).image.height});
    return out;
}

Request local(const fs::path& path, std::uint32_t max_side = 2560) {
    Request r;
    r.id = PhotoId("p");
    r.path = path;
    r.max_side = max_side;
    return r;
}

TEST(RunRequest, TierSizesAtEachCap) {
    kavelon_base::TempDir dir;
    const fs::path small = write_jpeg(dir / "small.jpg", 1000, 600);
    const fs::path large = write_jpeg(dir / "large.jpg", 6000, 4000);
    // Tiers are bounded by a longest side of 1280, 2560 and the cap, and are not enlarged. For
    // 6000x4000, 4000 * 1280 / 6000 = 853.3 gives 853 and 4000 * 2560 / 6000 = 1706.7 gives 1707.
    // A cap of 6144 is above 6000, so the full tier keeps the source size.
    const struct {
        fs::path path;
        std::uint32_t cap;
        std::vector<ImageSize> tiers;
    } cases[] = {
        {small, 2560, {{1000, 600}, {1000, 600}, {1000, 600}}},
        {small, 6144, {{1000, 600}, {1000, 600}, {1000, 600}}},
        {large, 2560, {{1280, 853}, {2560, 1707}, {2560, 1707}}},
        {large, 4096, {{1280, 853}, {2560, 1707}, {4096, 2731}}},
        {large, 6144, {{1280, 853}, {2560, 1707}, {6000, 4000}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.filename().string() + " at " + std::to_string(c.cap));
        Decoding run;
        const auto messages = run(local(c.path, c.cap));
        EXPECT_EQ(sizes(messages), c.tiers);
        EXPECT_TRUE(run.jobs.empty()) << "no store, no store job";
    }
}

// The first tier of a large frame comes from a decode of its own at a
// quarter of its size; the full tier from a decode at the fast scale it
// needs: the whole frame under the default cap (a decode at three quarters
// would cost more than all of it), and tier 2 from the full tier.
TEST(RunRequest, EachTierFromTheFastScaleItNeeds) {
    kavelon_base::TempDir dir;
    const fs::path large = write_jpeg(dir / "large.jpg", 6000, 4000);
    const auto bytes = *media::read(large);
    // Builds the expected image by asking the reduced decoder for at least the given size,
    // whatever the source size, and box scaling the result. 1500x1000 is a quarter of the
    // 6000x4000 frame and 3000x2000 is half.
    const auto at_scale = [&](ImageSize minimum, ImageSize to) {
        const auto frame = kavelon_image::orientation::decode_oriented_reduced(*bytes, [&](ImageSize) { return minimum; });
        return box_scale_to_rgba(frame->frame, to);
    };
    const auto whole = kavelon_image::orientation::decode_oriented(*bytes);
    ASSERT_TRUE(whole);
    for (const std::uint32_t cap : {2560u, 4096u}) {
        SCOPED_TRACE(cap);
        const auto messages = Decoding()(local(large, cap));
        ASSERT_EQ(messages.size(), 3u);
        EXPECT_EQ(ready(messages[0]).image, at_scale({1500, 1000}, {1280, 853})) << "a quarter";
        // At 2560 half the frame, 3000 wide, is enough for both later tiers, which are equal. At
        // 4096 half is too small, so the whole frame is decoded and tier 2 is scaled from the
        // finished full tier; scaling it from the source instead could give other pixels.
        if (cap == 2560) {
            EXPECT_EQ(ready(messages[1]).image, at_scale({3000, 2000}, {2560, 1707})) << "a half";
            EXPECT_EQ(ready(messages[2]).image, ready(messages[1]).image);
        } else {
            EXPECT_EQ(ready(messages[2]).image, box_scale_to_rgba(*whole, {4096, 2731})) << "the whole frame";
            EXPECT_EQ(ready(messages[1]).image, box_scale(ready(messages[2]).image, {2560, 1707})) << "the full tier";
        }
    }
}

// A frame no larger than the first tier has three tiers of one size; each
// is the edited picture, and so is what goes into the store. (Small enough
// that the edit stays on this thread, so no pool thread outlives the test.)
TEST(RunRequest, EditedSmallFrameHasTheSameEditedImageInEveryTier) {
    kavelon_base::TempDir dir;
    const fs::path path = write_jpeg(dir / "small.jpg", 160, 96);
    // Copied, not bound by reference, because the messages and the Decoding that made them are
    // temporaries that end with this statement.
    const auto unedited = ready(Decoding()(local(path)).front()).image;
    kavelon_domain::EditRecipe turn;
    turn.rotation_quarters = 1;
    kavelon_domain::EditRecipe brighter;
    brighter.exposure = 0.5f;
    const std::pair<const char*, kavelon_domain::EditRecipe> recipes[] = {{"a quarter turn", turn},
                                                                           {"exposure +0.5", brighter}};
    for (const auto& [name, recipe] : recipes) {
        // Applying the recipe to the finished preview gives the exact expected pixels only because
        // a 160x96 frame is not resized in any tier. The quarter turn yields 96x160.
        const auto edited = kavelon_image::Rgba8Image::apply(unedited, recipe);
        // Guards against a recipe that does nothing, which would let the comparisons below pass
        // without an edit.
        ASSERT_NE(edited, unedited);
        for (const std::uint32_t cap : {2560u, 4096u}) {
            for (const bool stored : {false, true}) {
                SCOPED_TRACE(std::string(name) + " at " + std::to_string(cap) + (stored ? " with a store" : ""));
                // The cache starts empty, so a request with a store misses and hands over one job;
                // without a store there is none.
                Decoding run(stored ? std::make_shared<MemoryCache>() : nullptr);
                Request r = local(path, cap);
                r.recipe = recipe;
                const auto messages = run(r);
                ASSERT_EQ(messages.size(), 3u);
                for (const auto& m : messages) EXPECT_EQ(ready(m).image, edited) << int(ready(m).tier);
                ASSERT_EQ(run.jobs.size(), stored ? 1u : 0u);
                if (stored) {
                    EXPECT_EQ(run.jobs[0].image, edited);
                }
            }
        }
    }
}

TEST(RunRequest, DecodedFullTierIsStoredUnderTheFullKey) {
    kavelon_base::TempDir dir;
    auto cache = std::make_shared<MemoryCache>();
    Decoding run(cache);
    Request r = local(write_jpeg(dir / "p.jpg", 300, 200));
    // Must be set before preview_keys is called, since the encoding is part of the full key.
    r.encoding = ENCODING_JPEG_HIGH;
    const auto keys = preview_keys(r);
    ASSERT_TRUE(keys);
    const auto messages = run(r);
    ASSERT_EQ(messages.size(), 3u);
    // The smaller tiers carry the full key too, though only the full tier is handed to the store.
    for (const auto& m : messages) EXPECT_EQ(ready(m).cache_key, keys->full_key);
    ASSERT_EQ(run.jobs.size(), 1u);
    EXPECT_EQ(run.jobs[0].key, keys->full_key);
    EXPECT_EQ(run.jobs[0].encoding, ENCODING_JPEG_HIGH);
    EXPECT_EQ(run.jobs[0].tier, PreviewSize::Full);
    EXPECT_EQ(run.jobs[0].image, ready(messages[2]).image);
}

TEST(PreviewKeys, SaltsRecipeAndEncodingAsDocumented) {
    kavelon_base::TempDir dir;
    Request r = local(write_jpeg(dir / "p.jpg", 16, 16));
    const std::uint64_t content = *media::content_hash(r.path);
    r.hash_algorithm = HashAlgorithm::AreaAverage;
    // An unedited recipe adds nothing, so the base key is the content hash XOR the constant of the
    // hash algorithm. With encoding 0 the full key equals it.
    const auto plain = *preview_keys(r);
    EXPECT_EQ(plain.base_key, content ^ 0xc2b2ae3d27d4eb4full);
    EXPECT_EQ(plain.full_key, plain.base_key);

    const struct {
        PreviewCacheEncoding encoding;
        std::uint64_t constant;
    } encodings[] = {{0, 0}, {1, 0x6a09e667f3bcc909ull}, {2, 0xbb67ae8584caa73bull}};
    for (const auto& e : encodings) {
        r.encoding = e.encoding;
        const auto keys = *preview_keys(r);
        EXPECT_EQ(keys.base_key, plain.base_key) << "only the full key changes";
        EXPECT_EQ(keys.full_key, plain.base_key ^ e.constant);
    }

    // r is reused from step to step, so the encoding goes back to 0 before the recipe is tested,
    // and the recipe is cleared before the algorithm is changed.
    r.encoding = 0;
    r.recipe.exposure = 0.5f;
    const std::string json = r.recipe.to_json();
    const auto edited = *preview_keys(r);
    // Setting the lowest bit keeps the recipe's term from being zero, so XOR with it must change
    // the key: an edited photo cannot share the base key of the same unedited content.
    EXPECT_EQ(edited.base_key, content ^ (XXH3_64bits(json.data(), json.size()) | 1u) ^ 0xc2b2ae3d27d4eb4full);
    EXPECT_NE(edited.base_key, plain.base_key);

    r.recipe = {};
    r.hash_algorithm = HashAlgorithm::PointSample;
    EXPECT_EQ(preview_keys(r)->base_key, content ^ 0x9e3779b97f4a7c15ull);
}

// A full tier stored under a smaller cap than asked is made again, unless
// the cap is at most one pixel above it.
TEST(RunRequest, StoredFullTierUnderASmallerCapIsRefused) {
    kavelon_base::TempDir dir;
    const fs::path path = write_jpeg(dir / "p.jpg", 3000, 2000);
    const struct {
        std::uint32_t cap;
        bool used;
    } cases[] = {{4096, false}, {2561, true}, {2560, true}};
    // What a request under the cap of 2560 made and stored.
    const auto stored = ready(Decoding()(local(path, 2560)).back()).image;
    // The cache entries below state 2560x1707 as literals, so the image they hold must really have
    // that size.
    ASSERT_EQ(ImageSize(stored.width, stored.height), (ImageSize{2560, 1707}));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cap);
        auto cache = std::make_shared<MemoryCache>();
        Request r = local(path, c.cap);
        const auto keys = *preview_keys(r);
        // Lossless encoding lets the used case compare pixels exactly after the round trip.
        cache->entries[{keys.full_key, PreviewSize::Full}] =
            CachedPreview{*loader::encode_preview(stored, ENCODING_LOSSLESS_WEBP), 1, 2560, 1707};
        Decoding run(cache);
        const auto messages = run(r);
        if (c.used) {
            ASSERT_EQ(messages.size(), 1u) << "a stored full tier arrives alone";
            EXPECT_EQ(ready(messages[0]).image, stored);
            EXPECT_TRUE(run.jobs.empty());
        } else {
            // The refused entry is replaced by a full set of tiers. The source is smaller than the
            // cap of 4096, so the last one is 3000x2000, and it is handed over for storing.
            ASSERT_EQ(messages.size(), 3u);
            EXPECT_EQ(sizes(messages).back(), (ImageSize{3000, 2000}));
            EXPECT_EQ(run.jobs.size(), 1u);
        }
    }
}

// Store jobs that may come from another thread than the request's.
struct StoreJobs {
    // The lock is released before notifying, so a woken waiter can take the mutex at once.
    void operator()(StoreJob job) {
        {
            std::lock_guard lock(mutex);
            jobs.push_back(std::move(job));
        }
        arrived.notify_all();
    }
    // Blocks without a time limit until n jobs have come, so a job that does not arrive hangs the
    // test. The result is a copy made under the lock, and later arrivals do not touch it.
    std::vector<StoreJob> wait_for(std::size_t n) {
        std::unique_lock lock(mutex);
        // The predicate covers a job that came before the wait began as well as spurious wakeups.
        arrived.wait(lock, [&] { return jobs.size() >= n; });
        return jobs;
    }
    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<StoreJob> jobs;
};

// A stored full tier of the size the source gives is decoded beside the
// same tier made from the source; whichever wins, the frame gets one full
// tier with the same pixels, and nothing is stored again.
TEST(RunRequest, StoredFullTierAndTheSourceGiveTheSamePixels) {
    kavelon_base::TempDir dir;
    Request r = local(write_jpeg(dir / "p.jpg", 3000, 2000), 2560);
    const auto made = ready(Decoding()(r).back()).image;
    for (const PreviewCacheEncoding encoding : {ENCODING_LOSSLESS_WEBP, ENCODING_JPEG_HIGH}) {
        SCOPED_TRACE(int{encoding});
        // Set before preview_keys below, so that the entry is filed under the key the request will
        // look up.
        r.encoding = encoding;
        auto cache = std::make_shared<MemoryCache>();
        const auto bytes = *loader::encode_preview(made, encoding);
        cache->entries[{preview_keys(r)->full_key, PreviewSize::Full}] = CachedPreview{bytes, 1, made.width, made.height};
        // Expected pixels come from decoding the stored bytes, not from made, because JPEG is
        // lossy and its round trip can differ from the image that was encoded.
        const auto expected = kavelon_image::to_rgba8(*kavelon_image::decode_image(bytes));
        // The winner can change from run to run, so one round could miss a difference between the
        // two sides.
        for (int round = 0; round < 4; ++round) {
            Decoding run(cache);
            const auto messages = run(r);
            ASSERT_EQ(messages.size(), 1u) << "a stored full tier arrives alone";
            EXPECT_EQ(ready(messages[0]).tier, PreviewSize::Full);
            EXPECT_EQ(ready(messages[0]).image, expected);
            EXPECT_TRUE(run.jobs.empty());
        }
    }
}

// Stored bytes that claim the right size but do not decode: the tier made
// from the source is shown and stored in their place, whichever side of the
// race finished first.
TEST(RunRequest, UndecodableStoredFullTierIsMadeAndStored) {
    kavelon_base::TempDir dir;
    Request r = local(write_jpeg(dir / "p.jpg", 3000, 2000), 2560);
    const auto made = ready(Decoding()(r).back()).image;
    auto cache = std::make_shared<MemoryCache>();
    std::vector<std::uint8_t> damaged = *loader::encode_preview(made, ENCODING_LOSSLESS_WEBP);
    // Half the bytes are cut off while the entry keeps the true width and height, so the size
    // check accepts it and only decoding finds the damage.
    damaged.resize(damaged.size() / 2);
    cache->entries[{preview_keys(r)->full_key, PreviewSize::Full}] = CachedPreview{damaged, 1, made.width, made.height};
    Decoding run(cache);
    auto jobs = std::make_shared<StoreJobs>();
    // Replaces the collecting callback, whose plain vector has no lock, because this job may come
    // from another thread. Capturing the shared pointer by value keeps the collector alive for as
    // long as the callback is.
    run.context.store = [jobs](StoreJob job) { (*jobs)(std::move(job)); };
    const auto messages = run(r);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(ready(messages[0]).image, made);
    // The job may still be on its way when run returns, so the test waits before counting.
    const auto stored = jobs->wait_for(1);
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].image, made);
    EXPECT_EQ(stored[0].key, preview_keys(r)->full_key);
}

// A source whose pixels cannot be decoded any more still shows its stored
// full tier, as it did before anything was decoded.
TEST(RunRequest, StoredFullTierOutlivesAnUndecodableSource) {
    kavelon_base::TempDir dir;
    std::vector<std::uint8_t> truncated = jpeg_bytes(3000, 2000);
    // A JPEG's header comes first, so the size can still be read from the remaining half while the
    // pixel data ends early.
    truncated.resize(truncated.size() / 2);
    write_file(dir / "cut.jpg", truncated);
    Request r = local(dir / "cut.jpg", 2560);
    auto cache = std::make_shared<MemoryCache>();
    const auto stored = gradient(2560, 1707);
    // The key is taken from the cut file as it lies on disk, so the file must be written before
    // this. 2560x1707 is what a 3000x2000 source gives under this cap, which makes the entry
    // acceptable.
    cache->entries[{preview_keys(r)->full_key, PreviewSize::Full}] =
        CachedPreview{*loader::encode_preview(stored, ENCODING_LOSSLESS_WEBP), 1, 2560, 1707};
    Decoding run(cache);
    const auto messages = run(r);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(ready(messages[0]).image, stored);
    EXPECT_TRUE(run.jobs.empty());
}

// Tier 1 of a large frame comes from a smaller decode than tier 2, yet
// every tier has the size and order it always had, and a tier the one
// before it already gave is that same image.
TEST(RunRequest, TiersInOrderWhateverDecodesThem) {
    kavelon_base::TempDir dir;
    const fs::path large = write_jpeg(dir / "large.jpg", 6000, 4000);
    Request r = local(large, 2560);
    Decoding run;
    const auto messages = run(r);
    ASSERT_EQ(messages.size(), 3u);
    const PreviewSize order[] = {PreviewSize::Medium, PreviewSize::Large, PreviewSize::Full};
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(ready(messages[i]).tier, order[i]);
    EXPECT_EQ(ready(messages[2]).image, ready(messages[1]).image) << "the full tier under the cap is tier 2";
    // The first tier is the whole frame's mean colour, only less detailed.
    const auto mean = [](const kavelon_image::Rgba8Image& im) {
        double sum = 0;
        // Steps over whole RGBA pixels and sums the first byte, red, so the mean is that of one
        // channel.
        for (std::size_t i = 0; i < im.pixels.size(); i += 4) sum += im.pixels[i];
        return sum / static_cast<double>(im.pixels.size() / 4);
    };
    // The two tiers come from decodes at different scales, so their means may differ slightly; one
    // level out of 255 is allowed.
    EXPECT_NEAR(mean(ready(messages[0]).image), mean(ready(messages[1]).image), 1.0);
}

class RemoteDecodingTest : public ::testing::Test {
protected:
    // Each test starts with a 400x300 original in a newly made resolver. The resolver stays
    // reachable, so a test can add a preview or a hook before it runs the request.
    void SetUp() override {
        resolver->originals["yadisk://a.jpg"] = jpeg_bytes(400, 300);
        media::switch_remote_source(resolver);
    }
    void TearDown() override { media::switch_remote_source(nullptr); }

    Request remote(bool original = false) {
        Request r;
        r.id = PhotoId("a");
        r.path = "yadisk://a.jpg";
        r.original = original;
        return r;
    }

    std::shared_ptr<FakeResolver> resolver = std::make_shared<FakeResolver>();
};

TEST_F(RemoteDecodingTest, StoredFullTierArrivesAtOnceThenWithCaptureData) {
    // With a server preview the key needs no original.
    resolver->previews["yadisk://a.jpg"] = jpeg_bytes(40, 30);
    auto cache = std::make_shared<MemoryCache>();
    // With a preview present the key is built from the preview's bytes and the path. Without one
    // it would need the content hash, and so the original.
    const auto keys = *preview_keys(remote());
    cache->entries[{keys.full_key, PreviewSize::Full}] =
        CachedPreview{*loader::encode_preview(gradient(40, 30), ENCODING_LOSSLESS_WEBP), 1, 40, 30};
    // Switching to the same resolver again drops the bytes held so far, so the request starts with
    // nothing downloaded.
    media::switch_remote_source(resolver);
    Decoding run(cache);
    const auto messages = run(remote());
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_TRUE(ready(messages[0]).exif.is_empty()) << "shown before the original is downloaded";
    EXPECT_EQ(ready(messages[1]).exif.file_size, resolver->originals["yadisk://a.jpg"].size());
    // The count runs from the start of the test, so a total of 1 also shows that computing the
    // keys did not fetch the original.
    EXPECT_EQ(resolver->resolves.load(), 1) << "the original was fetched for the capture data only";

    media::switch_remote_source(resolver);
    Decoding unedited(cache);
    EXPECT_EQ(unedited(remote(true)).size(), 1u) << "the before-and-after view never asks twice";
}

TEST_F(RemoteDecodingTest, SourceChangedWhileDecodingFailsAndStoresNothing) {
    auto changed = std::make_shared<FakeResolver>();
    // One pixel more in width gives other bytes under the same path, which is what the second
    // stamp must notice.
    changed->originals["yadisk://a.jpg"] = jpeg_bytes(401, 300);
    // The held original is read for the first stamp; then the source
    // changes under the request.
    ASSERT_TRUE(media::read("yadisk://a.jpg"));
    // The hook switches the source from inside the request, after the first stamp and before the
    // result is delivered, so the timing does not depend on a second thread.
    resolver->on_preview = [changed] { media::switch_remote_source(changed); };
    auto cache = std::make_shared<MemoryCache>();
    Decoding run(cache);
    i18n::set_current_lang(i18n::Lang::En);
    const auto messages = run(remote());
    // The language is a process-wide setting and is put back before the first ASSERT, which could
    // otherwise return early and leave English on for later tests.
    i18n::set_current_lang(i18n::Lang::Ru);
    ASSERT_EQ(messages.size(), 1u);
    const auto* failed = std::get_if<PreviewMessage::Failed>(&messages[0].value);
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->text, "The source file changed while it was being decoded.");
    EXPECT_TRUE(run.jobs.empty());
    EXPECT_TRUE(cache->stores().empty());
}

TEST(Deliver, HistogramOfOnePixelAndItsCopiesInLaterTiers) {
    Decoding run;
    Request r;
    r.want_histogram = true;
    std::optional<ChannelHistograms> slot;
    // The alpha of 7 has no bin of its own and does not weight the others: the pixel counts once
    // in each channel.
    kavelon_image::Rgba8Image pixel{1, 1, {200, 100, 50, 7}};
    ASSERT_TRUE(deliver(r, PreviewSize::Medium, pixel, slot, std::nullopt, run.context, std::nullopt));
    ASSERT_TRUE(slot);
    EXPECT_EQ(slot->red[200], 1u);
    EXPECT_EQ(slot->green[100], 1u);
    EXPECT_EQ(slot->blue[50], 1u);
    // 0.2126 * 200 + 0.7152 * 100 + 0.0722 * 50 = 117.65
    EXPECT_EQ(slot->luma[118], 1u);
    EXPECT_EQ(slot->pixels, 1u);
    // A black pixel would land in bin 0 if it were counted. The filled slot is reused instead, so
    // both messages carry the first pixel's histogram.
    kavelon_image::Rgba8Image other{1, 1, {0, 0, 0, 255}};
    ASSERT_TRUE(deliver(r, PreviewSize::Large, other, slot, std::nullopt, run.context, std::nullopt));
    auto first = run.receiver.try_recv();
    auto second = run.receiver.try_recv();
    ASSERT_TRUE(first && second);
    EXPECT_EQ(ready(*second).histogram, ready(*first).histogram) << "counted once per request";
}

TEST(WriteStore, EncodesAndHashesTheLuma) {
    MemoryCache cache;
    const auto image = gradient(64, 48);
    write_store(cache, StoreJob{image, 77, HashAlgorithm::AreaAverage, ENCODING_LOSSLESS_WEBP, PreviewSize::Full});
    const CachedPreview& stored = cache.entries.at({77, PreviewSize::Full});
    // Rebuilds the hash input independently, one luma byte per pixel with alpha left out, and
    // hashes it with the algorithm named in the job.
    std::vector<std::uint8_t> luma;
    for (std::size_t i = 0; i < image.pixels.size(); i += 4) {
        luma.push_back(kavelon_image::phash::luma_of(image.pixels[i], image.pixels[i + 1], image.pixels[i + 2]));
    }
    EXPECT_EQ(stored.perceptual_hash,
              kavelon_image::phash::difference_hash_luma_with(luma, 64, 48, HashAlgorithm::AreaAverage).bits);
    EXPECT_EQ(kavelon_image::to_rgba8(*kavelon_image::decode_image(stored.bytes)), image);

    // An empty image cannot be encoded, and write_store then leaves no entry behind.
    write_store(cache, StoreJob{{}, 78, HashAlgorithm::AreaAverage, ENCODING_LOSSLESS_WEBP, PreviewSize::Full});
    EXPECT_FALSE(cache.holds(78, PreviewSize::Full)) << "nothing to encode, nothing stored";
}

// The phase names of one request's profile lines, in order.
std::vector<std::string> phases_of(const std::string& printed, std::uint64_t request) {
    std::vector<std::string> out;
    // The text after the number keeps request 42 from matching the lines of request 421.
    const std::string prefix = "[Kavelon preview] request=" + std::to_string(request) + " phase=";
    for (std::size_t at = printed.find(prefix); at != std::string::npos; at = printed.find(prefix, at + 1)) {
        // The name ends at the next space: "phase=queue_wait elapsed_ms=1.00" gives "queue_wait".
        // With no space left, substr stops at the end of the text.
        const std::size_t name = at + prefix.size();
        out.push_back(printed.substr(name, printed.find(' ', name) - name));
    }
    return out;
}

// A full tier served by the store is profiled as read, decoded and ready,
// whether its stored bytes or the same tier made from the source got there
// first; a miss reads the store, then makes every tier.
TEST(PreviewProfile, StoreHitNamesItsReadPhases) {
    kavelon_base::TempDir dir;
    Request r = local(write_jpeg(dir / "p.jpg", 1000, 600), 2560);
    // The generation is the request number printed in the profile lines, and phases_of selects by
    // it below.
    r.generation = 42;
    const auto made = ready(Decoding()(r).back()).image;
    const std::vector<std::string> hit = {"queue_wait",        "metadata_hash_exif_header",
                                          "full_cache_read",   "full_cache_decode_rgba",
                                          "color_image_build", "full_cache_ready",
                                          "request_complete"};
    // A miss has 3 opening phases, 3 for each of the 3 tiers and a closing one, 13 in all, in
    // exactly this order.
    std::vector<std::string> miss = {"queue_wait", "metadata_hash_exif_header", "full_cache_read"};
    for (const char* tier : {"first_tier_ready", "large_tier_ready", "full_tier_ready"}) {
        miss.insert(miss.end(), {"tier_source_decode_resize", "color_image_build", tier});
    }
    miss.push_back("request_complete");
    const struct {
        std::optional<PreviewCacheEncoding> stored;
        std::vector<std::string> phases;
    } cases[] = {{ENCODING_LOSSLESS_WEBP, hit}, {ENCODING_JPEG_HIGH, hit}, {std::nullopt, miss}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored ? "stored as " + std::to_string(int{*c.stored}) : "nothing stored");
        // The encoding must match the stored entry, or the full key would differ and a hit would
        // turn into a miss.
        r.encoding = c.stored.value_or(ENCODING_LOSSLESS_WEBP);
        auto cache = std::make_shared<MemoryCache>();
        if (c.stored) {
            cache->entries[{preview_keys(r)->full_key, PreviewSize::Full}] =
                CachedPreview{*loader::encode_preview(made, *c.stored), 1, made.width, made.height};
        }
        // Either side of a race may win a round.
        for (int round = 0; round < 8; ++round) {
            Decoding run(cache);
            run.context.profile = true;
            // Capture covers a single run and ends when the text is fetched, so each round is
            // judged on its own lines. Jobs are only collected, so a miss stays a miss in every
            // round.
            testing::internal::CaptureStderr();
            run(r);
            EXPECT_EQ(phases_of(testing::internal::GetCapturedStderr(), 42), c.phases) << "round " << round;
        }
    }
}

TEST(PreviewProfile, SwitchWordsAndLineFormat) {
    // Surrounding spaces and letter case are ignored, but "on" is not among the accepted words. An
    // unset variable, an empty one and invalid UTF-8 all leave profiling off.
    const struct {
        std::optional<std::string_view> value;
        bool on;
    } cases[] = {{"  TRUE ", true}, {"1", true}, {"Yes", true}, {"on", false},
                 {"", false},       {std::nullopt, false}, {"tr\xffue", false}};
    for (const auto& c : cases) EXPECT_EQ(preview_profile::switch_from(c.value), c.on) << c.value.value_or("<unset>");
    // 12345 microseconds are 12.345 ms, printed with two decimals. A negative duration is printed
    // as 0.00.
    EXPECT_EQ(preview_profile::line(7, "queue_wait", std::chrono::microseconds(12345)),
              "[Kavelon preview] request=7 phase=queue_wait elapsed_ms=12.35");
    EXPECT_EQ(preview_profile::line(8, "full_tier_ready", -std::chrono::milliseconds(3)),
              "[Kavelon preview] request=8 phase=full_tier_ready elapsed_ms=0.00");
}

}  // namespace
}  // namespace preview_test
