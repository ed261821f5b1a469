/*
 * Follows a thumbnail from the frame on disk to the message and the stored preview. The first
 * tests check the size rule and the scaler alone; later ones run send_thumbnail, the request
 * worker and the store loop on the test's own thread, with channels and a MemoryCache in place of
 * the grid and the store. Since nothing else reads the channels, a hook in the cache can tell
 * exactly what was sent before a store began. The last test covers the encodings a preview can be
 * stored in.
 */
#include "kavelon_preview/thumbnails.hpp"

#include <gtest/gtest.h>

#include <turbojpeg.h>
#include <webp/decode.h>

#include "image_files.hpp"
#include "kavelon_base/temp_dir.hpp"
#include "kavelon_image/phash.hpp"
#include "kavelon_preview/encode.hpp"
#include "kavelon_preview/media_source.hpp"
#include "kavelon_preview/scale.hpp"

namespace preview_test {
namespace {

using kavelon_image::ImageSize;

// Runs send_thumbnail and returns what it sent.
std::vector<LoadMessage> make_thumbnail(const fs::path& path, const SharedPreviewCache& cache,
                                        std::uint32_t size = 320,
                                        HashAlgorithm algorithm = HashAlgorithm::AreaAverage) {
    // Unbounded, because the sender and the reader are the same thread and a full channel would
    // have no reader.
    auto [tx, rx] = kavelon_base::unbounded_channel<LoadMessage>();
    auto repainter = std::make_shared<CountingRepainter>();
    loader::send_thumbnail(PhotoId("p"), path, cache, tx, repainter, size, algorithm);
    std::vector<LoadMessage> out;
    while (auto m = rx.try_recv()) out.push_back(std::move(*m));
    // One repaint goes with each message, whether it carries a thumbnail or a failure.
    EXPECT_EQ(repainter->count.load(), static_cast<int>(out.size()));
    return out;
}

// The short side is rounded to nearest and is at least 1: 4000 * 2560 / 6000 = 1706.67 becomes
// 1707, and 1 x 10000 in 256 would have a width of 0.03 but keeps 1. A frame that already fits
// keeps its size.
TEST(FitWithin, ScalesTheLongSideAndNeverEnlarges) {
    const struct {
        ImageSize from;
        std::uint32_t side;
        ImageSize to;
    } cases[] = {
        {{6000, 4000}, 320, {320, 213}}, {{4000, 6000}, 320, {213, 320}}, {{300, 200}, 320, {300, 200}},
        {{1, 10000}, 256, {1, 256}},     {{10000, 1}, 512, {512, 1}},     {{320, 320}, 320, {320, 320}},
        {{641, 427}, 320, {320, 213}},   {{1000, 600}, 1280, {1000, 600}}, {{6000, 4000}, 2560, {2560, 1707}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fit_within(c.from, c.side), c.to) << c.from.width << "x" << c.from.height << " in " << c.side;
    }
}

TEST(BoxScale, EachOutputPixelIsTheMeanOfItsCell) {
    // 4 x 2 source to 2 x 1: each output pixel averages a 2 x 2 cell.
    kavelon_image::Rgba8Image src{4, 2, {}};
    // The upper row is 0, 10, 100, 200 and the lower one 20, 30, 101, 203, so the left cell holds
    // 0, 10, 20 and 30.
    const std::uint8_t values[8] = {0, 10, 100, 200, 20, 30, 101, 203};
    for (std::uint8_t v : values) src.pixels.insert(src.pixels.end(), {v, v, v, 255});
    const auto out = box_scale(src, {2, 1});
    ASSERT_EQ(out.pixels.size(), 8u);
    EXPECT_EQ(out.pixels[0], 15);   // (0 + 10 + 20 + 30) / 4
    EXPECT_EQ(out.pixels[4], 151);  // (100 + 200 + 101 + 203) / 4 = 151
    EXPECT_EQ(out.pixels[7], 255);
}

TEST(BoxScale, MatchesAnIntegerMeanOfEveryCell) {
    const struct {
        ImageSize from, to;
    } cases[] = {{{97, 53}, {13, 7}}, {{300, 200}, {256, 171}}, {{5, 4000}, {1, 3}}, {{64, 64}, {64, 63}}};
    // The seed runs on from case to case, so each source has different pixels.
    std::uint32_t seed = 7;
    for (const auto& c : cases) {
        kavelon_image::Rgba8Image src{c.from.width, c.from.height, {}};
        for (std::size_t i = 0; i < std::size_t{c.from.width} * c.from.height * 4; ++i) {
            seed = seed * 1664525u + 1013904223u;
            src.pixels.push_back(static_cast<std::uint8_t>(seed >> 24));
        }
        const auto out = box_scale(src, c.to);
        ASSERT_EQ((ImageSize{out.width, out.height}), c.to);
        for (std::uint32_t oy = 0; oy < c.to.height; ++oy) {
            for (std::uint32_t ox = 0; ox < c.to.width; ++ox) {
                std::uint64_t sum[4] = {}, n = 0;
                for (std::uint32_t y = 0; y < c.from.height; ++y) {
                    // A source row belongs to the output row its scaled position falls in. From 53
                    // rows to 7, row 7 gives 49 / 53 = 0 and row 8 gives 56 / 53 = 1, so the first
                    // cell has 8 rows. From 97 columns to 13 it also has 8 columns, which makes a
                    // mean of 64 pixels.
                    if (std::uint64_t{y} * c.to.height / c.from.height != oy) continue;
                    for (std::uint32_t x = 0; x < c.from.width; ++x) {
                        if (std::uint64_t{x} * c.to.width / c.from.width != ox) continue;
                        for (int k = 0; k < 4; ++k) sum[k] += src.pixels[(std::size_t{y} * c.from.width + x) * 4 + k];
                        ++n;
                    }
                }
                for (int k = 0; k < 4; ++k) {
                    // Adding n / 2 before the division rounds to nearest. No tolerance is given:
                    // the scaler has to hit this integer in every channel.
                    ASSERT_EQ(out.pixels[(std::size_t{oy} * c.to.width + ox) * 4 + k], (sum[k] + n / 2) / n)
                        << c.from.width << "x" << c.from.height << " cell " << ox << "," << oy;
                }
            }
        }
    }
}

TEST(SendThumbnail, SizesFollowTheThumbnailRule) {
    kavelon_base::TempDir dir;
    const struct {
        ImageSize frame;
        std::uint32_t size;
        ImageSize thumbnail;
    } cases[] = {{{6000, 4000}, 320, {320, 213}}, {{300, 200}, 320, {300, 200}}, {{1, 10000}, 256, {1, 256}}};
    for (const auto& c : cases) {
        // Each case writes over the same file, which works because no cache is passed that could
        // answer for an earlier frame.
        const fs::path path = write_jpeg(dir / "f.jpg", c.frame.width, c.frame.height);
        const auto sent = make_thumbnail(path, nullptr, c.size);
        ASSERT_EQ(sent.size(), 1u);
        const auto* t = std::get_if<LoadMessage::Thumbnail>(&sent[0].value);
        ASSERT_TRUE(t);
        EXPECT_EQ((ImageSize{t->image.width, t->image.height}), c.thumbnail);
        EXPECT_EQ(t->image.pixels.size(), std::size_t{c.thumbnail.width} * c.thumbnail.height * 4);
        EXPECT_FALSE(t->cache_key) << "no store, no key";
    }
}

// The thumbnail is compared with one scaled from the whole decoded frame. The height is 2000 * 320
// / 3000 = 213.33, so 213.
TEST(SendThumbnail, ReducedDecodeStaysCloseToAFullDecode) {
    kavelon_base::TempDir dir;
    const fs::path path = write_jpeg(dir / "f.jpg", 3000, 2000);
    const auto sent = make_thumbnail(path, nullptr, 320);
    const auto& reduced = std::get<LoadMessage::Thumbnail>(sent.at(0).value).image;
    auto full = kavelon_preview::media_source::open_image(path);
    ASSERT_TRUE(full);
    const auto reference = box_scale_to_rgba(*full, {320, 213});
    // Asserted first, since the loop indexes both images by the length of one.
    ASSERT_EQ(reference.pixels.size(), reduced.pixels.size());
    int worst = 0;
    // The bytes are promoted to int before the subtraction, so a negative difference is kept for
    // abs.
    for (std::size_t i = 0; i < reduced.pixels.size(); ++i) worst = std::max(worst, std::abs(reduced.pixels[i] - reference.pixels[i]));
    EXPECT_LE(worst, 6) << "only the scaler's rounding may differ";
}

TEST(SendThumbnail, StoresLosslessWebPUnderTheSaltedKeyAndServesItBack) {
    kavelon_base::TempDir dir;
    const fs::path path = write_jpeg(dir / "f.jpg", 900, 600);
    auto cache = std::make_shared<MemoryCache>();
    const auto sent = make_thumbnail(path, cache, 256, HashAlgorithm::PointSample);
    const auto& t = std::get<LoadMessage::Thumbnail>(sent.at(0).value);
    // The key is the content hash xored with a constant that depends on the hash algorithm. The
    // constant is written out rather than taken from cache_salt, so a changed salt fails here:
    // previews already stored would no longer be found under their keys.
    const std::uint64_t key = *kavelon_preview::media_source::content_hash(path) ^ 0x9e3779b97f4a7c15ull;
    EXPECT_EQ(t.cache_key, key);
    ASSERT_TRUE(cache->holds(key, PreviewSize::Thumbnail));

    // Reading the map without its lock is fine here, as send_thumbnail stores before it returns
    // and no other thread uses this cache.
    const CachedPreview stored = cache->entries.at({key, PreviewSize::Thumbnail});
    ASSERT_GE(stored.bytes.size(), 16u);
    // A WebP file has its format name at byte 8 and the tag of its first chunk at byte 12. VP8L
    // marks lossless data, and the size check above covers the 16 bytes read.
    EXPECT_EQ(std::string(stored.bytes.begin() + 8, stored.bytes.begin() + 16), "WEBPVP8L") << "lossless WebP";
    int w = 0, h = 0;
    std::uint8_t* rgba = WebPDecodeRGBA(stored.bytes.data(), stored.bytes.size(), &w, &h);
    ASSERT_TRUE(rgba);
    // Equal to the byte, because the encoding is lossless: what is stored is the very image that
    // was sent.
    EXPECT_EQ(std::vector<std::uint8_t>(rgba, rgba + w * h * 4), t.image.pixels);
    // The decoder allocated this buffer itself, so it goes back through the library's own
    // function.
    WebPFree(rgba);
    // 900 x 600 within 256 gives a height of 170.67, rounded to 171.
    EXPECT_EQ((ImageSize{stored.width, stored.height}), (ImageSize{256, 171}));
    EXPECT_EQ(stored.perceptual_hash, t.perceptual_hash);
    // The hash is taken from the scaled thumbnail, not from the full frame, with the algorithm
    // that also salts the key.
    EXPECT_EQ(t.perceptual_hash,
              kavelon_image::phash::difference_hash_rgba_with(t.image.pixels, 256, 171, HashAlgorithm::PointSample).bits);

    // Served again as stored, whatever the thumbnail size is now.
    const auto again = make_thumbnail(path, cache, 512, HashAlgorithm::PointSample);
    const auto& hit = std::get<LoadMessage::Thumbnail>(again.at(0).value);
    // The thumbnail size is no part of the key, so asking for 512 still finds the 256 x 171 image.
    EXPECT_EQ((ImageSize{hit.image.width, hit.image.height}), (ImageSize{256, 171}));
    EXPECT_EQ(cache->stores().size(), 1u) << "a hit stores nothing";

    // The other algorithm salts another key: made and stored anew.
    const auto other = make_thumbnail(path, cache, 256, HashAlgorithm::AreaAverage);
    EXPECT_EQ(std::get<LoadMessage::Thumbnail>(other.at(0).value).cache_key,
              *kavelon_preview::media_source::content_hash(path) ^ 0xc2b2ae3d27d4eb4full);
    EXPECT_EQ(cache->stores().size(), 2u);
}

// The cell gets its thumbnail before the store is written: encoding the
// WebP never holds up what the grid shows.
TEST(SendThumbnail, SentBeforeItIsStored) {
    kavelon_base::TempDir dir;
    const fs::path path = write_jpeg(dir / "f.jpg", 900, 600);
    auto cache = std::make_shared<MemoryCache>();
    auto [tx, rx] = kavelon_base::unbounded_channel<LoadMessage>();
    // Stays -1 if the store never happens, which tells that case from a store that ran before
    // anything was sent.
    int waiting_at_store = -1;
    // The hook runs inside send_thumbnail, on the same thread, and empties the channel. What it
    // counts was therefore sent before the store began.
    cache->before_store = [&rx = rx, &waiting_at_store](std::uint64_t, PreviewSize) {
        waiting_at_store = 0;
        while (auto m = rx.try_recv()) waiting_at_store += std::holds_alternative<LoadMessage::Thumbnail>(m->value) ? 1 : 0;
    };
    loader::send_thumbnail(PhotoId("p"), path, cache, tx, nullptr, 320, HashAlgorithm::AreaAverage);
    EXPECT_EQ(waiting_at_store, 1) << "the thumbnail was already sent";
    EXPECT_EQ(cache->stores().size(), 1u);
}

// A worker makes every request already waiting before it stores any of
// the thumbnails it sent: a screen of cells is shown first, and stored
// while the queue is empty.
TEST(ThumbnailWorker, WaitingRequestsComeBeforeStoring) {
    kavelon_base::TempDir dir;
    auto cache = std::make_shared<MemoryCache>();
    auto [requests, request_receiver] = kavelon_base::bounded_channel<ThumbnailRequest>(THUMBNAIL_QUEUE_CAPACITY);
    constexpr int kCells = 5;
    for (int i = 0; i < kCells; ++i) {
        // Each file has its own width, 300 to 304, so the contents differ and each gets its own
        // key. Equal files would share one stored thumbnail.
        const fs::path path = write_jpeg(dir / ("f" + std::to_string(i) + ".jpg"), 300 + i, 200);
        // Nobody takes requests yet, so all five have to fit in the queue.
        ASSERT_TRUE(requests.try_send(ThumbnailRequest{PhotoId("p" + std::to_string(i)), path}));
    }
    auto [tx, rx] = kavelon_base::unbounded_channel<LoadMessage>();
    int sent_at_first_store = -1, sent = 0;
    // Called at every store. It adds up the thumbnails sent so far but keeps the total of the
    // first call only, which must already be all five.
    cache->before_store = [&rx = rx, &sent, &sent_at_first_store](std::uint64_t, PreviewSize) {
        while (auto m = rx.try_recv()) sent += std::holds_alternative<LoadMessage::Thumbnail>(m->value) ? 1 : 0;
        if (sent_at_first_store < 0) sent_at_first_store = sent;
    };
    loader::ThumbnailWorker worker{std::make_shared<std::atomic<bool>>(false),
                           std::make_shared<SharedRequests>(std::move(request_receiver)), tx, nullptr, cache, 320,
                           HashAlgorithm::AreaAverage};
    {
        auto closing = std::move(requests);  // the queue closes once the waiting requests are taken
    }
    // Runs on this thread and returns once the queue is closed and the thumbnails put off have
    // been stored.
    loader::run_thumbnail_worker(std::move(worker));
    EXPECT_EQ(sent_at_first_store, kCells);
    EXPECT_EQ(cache->stores().size(), static_cast<std::size_t>(kCells)) << "every thumbnail is stored in the end";
}

// With a store thread behind it, a worker writes nothing itself: the
// encoding runs beside the decodes, never before the next one. The store
// thread writes what it was handed, unless the session was left.
TEST(ThumbnailWorker, StoresGoToTheStoreThread) {
    kavelon_base::TempDir dir;
    for (const bool cancelled : {false, true}) {
        SCOPED_TRACE(cancelled);
        auto cache = std::make_shared<MemoryCache>();
        auto [requests, request_receiver] =
            kavelon_base::bounded_channel<ThumbnailRequest>(THUMBNAIL_QUEUE_CAPACITY);
        for (int i = 0; i < 3; ++i) {
            const fs::path path = write_jpeg(dir / ("f" + std::to_string(i) + ".jpg"), 300 + i, 200);
            ASSERT_TRUE(requests.try_send(ThumbnailRequest{PhotoId("p" + std::to_string(i)), path}));
        }
        { auto closing = std::move(requests); }
        auto [stores, stores_in] = kavelon_base::bounded_channel<ThumbnailStore>(THUMBNAIL_STORE_CAPACITY);
        auto [tx, rx] = kavelon_base::unbounded_channel<LoadMessage>();
        auto cancel = std::make_shared<std::atomic<bool>>(false);
        // The sender of the stores moves into the worker and dies with it, which closes the
        // channel for the store loop below. Nobody reads that channel during this call, so the
        // three stores have to fit in its capacity.
        loader::run_thumbnail_worker({cancel, std::make_shared<SharedRequests>(std::move(request_receiver)),
                                      tx, nullptr, cache, 320, HashAlgorithm::AreaAverage,
                                      std::move(stores)});
        int sent = 0;
        while (auto m = rx.try_recv())
            sent += std::holds_alternative<LoadMessage::Thumbnail>(m->value) ? 1 : 0;
        EXPECT_EQ(sent, 3);
        EXPECT_TRUE(cache->stores().empty()) << "the worker wrote nothing itself";
        // Set only after the worker is done, so both cases hand over the same three stores and
        // differ only in what the store loop does with them.
        cancel->store(cancelled);
        // Writes the waiting stores and returns when the channel is empty and closed. With the
        // flag set it drops them.
        loader::run_thumbnail_store(cancel, std::move(stores_in), cache);
        EXPECT_EQ(cache->stores().size(), cancelled ? 0u : 3u);
    }
}

TEST(SendThumbnail, DamagedStoredThumbnailIsMadeAgain) {
    kavelon_base::TempDir dir;
    const fs::path path = write_jpeg(dir / "f.jpg", 100, 50);
    auto cache = std::make_shared<MemoryCache>();
    const std::uint64_t key = *kavelon_preview::media_source::content_hash(path) ^ cache_salt(HashAlgorithm::AreaAverage);
    // Three bytes that are no image, under the very key the frame will look up, so the lookup hits
    // and the decoding fails.
    cache->entries[{key, PreviewSize::Thumbnail}] = CachedPreview{{1, 2, 3}, 5, 10, 10};
    const auto sent = make_thumbnail(path, cache);
    const auto& t = std::get<LoadMessage::Thumbnail>(sent.at(0).value);
    // The size comes from the frame and not from the 10 x 10 the damaged entry claims, so the
    // entry counted as a miss.
    EXPECT_EQ((ImageSize{t.image.width, t.image.height}), (ImageSize{100, 50}));
    EXPECT_EQ(cache->stores().size(), 1u);
    // The new thumbnail replaced the damaged one under the same key, so the next lookup can be
    // served.
    EXPECT_GT(cache->entries.at({key, PreviewSize::Thumbnail}).bytes.size(), 3u);
}

TEST(SendThumbnail, UndecodableFrameGivesOneFailure) {
    kavelon_base::TempDir dir;
    // The first three bytes are those of a JPEG, so the file passes for one by name and by
    // signature, and only decoding it fails.
    write_text(dir / "bad.jpg", "\xFF\xD8\xFF garbage, not a JPEG");
    const auto sent = make_thumbnail(dir / "bad.jpg", std::make_shared<MemoryCache>());
    ASSERT_EQ(sent.size(), 1u);
    const auto* f = std::get_if<LoadMessage::ThumbnailFailed>(&sent[0].value);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->id, PhotoId("p"));
    EXPECT_FALSE(f->error.empty());
}

TEST(EncodePreview, WebPKeepsAlphaAndJpegDropsIt) {
    // An alpha of 77 throughout makes a lost alpha channel visible.
    const auto image = gradient(40, 30, 77);
    const struct {
        PreviewCacheEncoding encoding;
        // Encoding 0 is lossless WebP, 1 and 2 are JPEG, and a value that is not defined, such as
        // 9, also gives JPEG.
        bool webp;
    } cases[] = {{0, true}, {1, false}, {2, false}, {9, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.encoding));
        auto bytes = loader::encode_preview(image, c.encoding);
        ASSERT_TRUE(bytes) << bytes.error();
        auto frame = kavelon_image::decode_image(*bytes);
        ASSERT_TRUE(frame);
        if (c.webp) {
            EXPECT_EQ(kavelon_image::to_rgba8(*frame), image) << "lossless, alpha kept";
        } else {
            EXPECT_EQ(frame->layout, kavelon_image::PixelLayout::Rgb8) << "no alpha channel in a JPEG";
            EXPECT_EQ(kavelon_image::to_rgba8(*frame).pixels[3], 255);
        }
    }
    EXPECT_GT(loader::encode_preview(image, 1)->size(), loader::encode_preview(image, 2)->size()) << "95 against 85";
    // An unknown encoding gives the same bytes as 2, so it falls back to that quality.
    EXPECT_EQ(loader::encode_preview(image, 2), loader::encode_preview(image, 200));
    // An image without pixels gives an error rather than an empty file.
    EXPECT_FALSE(loader::encode_preview({}, 0));
}

}  // namespace
}  // namespace preview_test
