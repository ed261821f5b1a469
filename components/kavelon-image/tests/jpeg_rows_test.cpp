/*
 * Checks a JPEG decoder that hands out its rows in bands by putting the bands back together and
 * comparing them with a whole-frame decode. Collect is the receiving side: it picks the scale,
 * offers or declines a buffer, and keeps pixels until its band limit is reached. The sources are
 * made with TurboJPEG directly, so that subsampling, progressive coding and CMYK can be chosen.
 * The last test needs no image and checks the choice of scale from sizes alone.
 */
#include "kavelon_image/jpeg_rows.hpp"

#include <gtest/gtest.h>

#include <turbojpeg.h>

#include "decode/codecs.hpp"
#include "support/image_builders.hpp"

namespace {

using namespace kavelon_image;
using kavelon_test::Bytes;

// Keeps every band as it came, in its own storage or the decoder's.
class Collect final : public jpeg_rows::RowReceiver {
public:
    Collect(unsigned eighths, bool own_storage, std::uint32_t stop_after = UINT32_MAX)
        : eighths_(eighths), own_storage_(own_storage), stop_after_(stop_after) {}

    unsigned eighths(ImageSize stored) override {
        stored_ = stored;
        return eighths_;
    }
    void begin(const jpeg_rows::Layout& layout) override { layout_ = layout; }
    std::uint8_t* band_storage(std::size_t bytes) override {
        // Null declines to supply memory, and band() then has no buffer address to compare.
        if (!own_storage_) return nullptr;
        // The 0xEE fill helps bytes the decoder leaves unwritten to show up in the pixel
        // comparison.
        storage_.assign(bytes, 0xEE);
        return storage_.data();
    }
    bool band(std::span<const std::uint8_t> pixels, std::uint32_t first, std::uint32_t count) override {
        EXPECT_EQ(first, rows_) << "bands come in order, each after the one before";
        EXPECT_LE(count, jpeg_rows::BAND_ROWS);
        if (own_storage_) {
            // The same address proves that the decoder wrote into the offered buffer.
            EXPECT_EQ(pixels.data(), storage_.data());
        }
        // The pixels are copied at once: in own storage each band arrives at the same address and
        // overwrites the one before.
        pixels_.insert(pixels_.end(), pixels.begin(), pixels.end());
        rows_ += count;
        // The band is counted before the test, so stop_after 2 gives 1 < 2, go on, then 2 < 2,
        // stop, with two bands received.
        return ++bands_ < stop_after_;
    }

    ImageSize stored_;
    jpeg_rows::Layout layout_{};
    Bytes pixels_;
    std::uint32_t rows_ = 0, bands_ = 0;

private:
    unsigned eighths_;
    bool own_storage_;
    std::uint32_t stop_after_;
    Bytes storage_;
};

Bytes compress(const Bytes& px, int w, int h, int format, int subsampling, int flags) {
    tjhandle tj = tjInitCompress();
    unsigned char* out = nullptr;
    unsigned long size = 0;
    // Pitch 0 means tightly packed rows. The null buffer lets TurboJPEG allocate the output, which
    // is why it is copied out and then released with tjFree.
    EXPECT_EQ(tjCompress2(tj, px.data(), w, 0, h, format, &out, &size, subsampling, 85, flags), 0);
    Bytes jpeg(out, out + size);
    tjFree(out);
    tjDestroy(tj);
    return jpeg;
}

// Rows of every band put together are the whole-frame decode at the same
// scale, for every layout a camera writes and whoever owns the storage.
TEST(JpegRows, BandsMakeUpTheScaledDecode) {
    // Neither side is a multiple of 8 (77 = 9 * 8 + 5, 53 = 6 * 8 + 5), so the last blocks of each
    // row and column are only partly image.
    const int w = 77, h = 53;
    const Bytes rgb = kavelon_test::distinct_rgb(w, h);
    Bytes cmyk;
    for (std::size_t i = 0; i < rgb.size(); i += 3) cmyk.insert(cmyk.end(), {rgb[i], rgb[i + 1], rgb[i + 2], 200});
    const std::pair<const char*, Bytes> cases[] = {
        {"4:4:4", compress(rgb, w, h, TJPF_RGB, TJSAMP_444, 0)},
        {"4:2:0", compress(rgb, w, h, TJPF_RGB, TJSAMP_420, 0)},
        {"4:2:2 progressive", compress(rgb, w, h, TJPF_RGB, TJSAMP_422, TJFLAG_PROGRESSIVE)},
        {"grey", compress(rgb, w, h, TJPF_RGB, TJSAMP_GRAY, 0)},
        {"CMYK", compress(cmyk, w, h, TJPF_CMYK, TJSAMP_444, 0)},
    };
    for (const auto& [name, jpeg] : cases) {
        for (const unsigned eighths : jpeg_rows::FAST_EIGHTHS) {
            // The callback ignores the sizes it is given and forces the scale under test.
            const auto whole = codecs::decode_jpeg_scaled(jpeg, [&](unsigned, unsigned) { return eighths; });
            ASSERT_TRUE(whole) << name;
            for (const bool own : {false, true}) {
                SCOPED_TRACE(std::string(name) + " at " + std::to_string(eighths) + (own ? " in own storage" : ""));
                Collect rows(eighths, own);
                const auto done = jpeg_rows::decode(jpeg, rows);
                // The outer value tells whether decoding worked, the inner one whether it ran to
                // the end without the receiver stopping it.
                ASSERT_TRUE(done && *done);
                EXPECT_EQ(rows.stored_, (ImageSize{77, 53}));
                EXPECT_EQ(rows.layout_.rows, (ImageSize{whole->width, whole->height}));
                EXPECT_EQ(rows.layout_.rows, jpeg_rows::scaled_size({77, 53}, eighths));
                EXPECT_EQ(rows.layout_.layout, whole->layout);
                EXPECT_EQ(rows.pixels_, Bytes(whole->bytes().begin(), whole->bytes().end()));
            }
        }
    }
}

TEST(JpegRows, ReceiverStopsTheDecode) {
    const Bytes jpeg = kavelon_test::encode_jpeg(kavelon_test::distinct_rgb(40, 100), 40, 100);
    Collect rows(8, false, 2);
    const auto done = jpeg_rows::decode(jpeg, rows);
    ASSERT_TRUE(done);
    EXPECT_FALSE(*done);
    EXPECT_EQ(rows.bands_, 2u);
    // Scale 8 keeps the 100 rows, so this count needs BAND_ROWS to be 50 or less: two full bands
    // must fit.
    EXPECT_EQ(rows.rows_, 2 * jpeg_rows::BAND_ROWS);
}

TEST(JpegRows, FastEighthsAreTheFewestThatHoldTheNeed) {
    // 750 of 6000 is exactly one eighth, so 1 is enough, while 751 needs 2. For 1280 of 3000, two
    // eighths give only 750, so the answer is 4.
    const struct {
        ImageSize stored, need;
        unsigned eighths;
    } cases[] = {
        {{6000, 4000}, {1280, 853}, 2},  {{6000, 4000}, {2560, 1707}, 4}, {{6000, 4000}, {4096, 2731}, 8},
        {{6000, 4000}, {750, 500}, 1},   {{6000, 4000}, {751, 500}, 2},   {{4000, 6000}, {2731, 4096}, 8},
        {{1000, 600}, {1000, 600}, 8},   {{3000, 2000}, {1280, 853}, 4},  {{1, 1}, {1, 1}, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(jpeg_rows::fast_eighths(c.stored, c.need), c.eighths)
            << c.stored.width << "x" << c.stored.height << " for " << c.need.width << "x" << c.need.height;
    }
}

}  // namespace
