/*
 * Feeds PNG, JPEG, WebP and malformed bytes to decode_image, decode_oriented and header_size and
 * checks the pixels, layouts, sizes or error kinds that come back. Valid files are encoded in
 * memory from known pixels, so the expected result is that source or, for JPEG, the library's own
 * decode. Damaged files are made by cutting or patching such files, or are written out byte by
 * byte. Some tests decode several files in a row on one thread, because the decoder is reused
 * there and state from a failed file could reach the next.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "kavelon_image/decode.hpp"
#include "kavelon_image/orientation.hpp"
#include "support/image_builders.hpp"

namespace {

using namespace kavelon_image;
using kavelon_test::Bytes;

TEST(Decode, LayoutsAsTheCodecGivesThem) {
    const Bytes rgb = kavelon_test::distinct_rgb(4, 3);

    const auto png = decode_image(kavelon_test::rgb_png(rgb, 4, 3));
    ASSERT_TRUE(png);
    EXPECT_EQ(png->layout, PixelLayout::Rgb8);
    EXPECT_TRUE(std::equal(rgb.begin(), rgb.end(), png->bytes().begin()));

    const auto webp = decode_image(kavelon_test::encode_webp_lossless(rgb, 4, 3));
    ASSERT_TRUE(webp) << webp.error().message();
    EXPECT_EQ(webp->layout, PixelLayout::Rgb8);
    EXPECT_TRUE(std::equal(rgb.begin(), rgb.end(), webp->bytes().begin()));

    // PNG stores 16-bit samples with the high byte first, so the bytes 01 02 FF 00 mean 0x0102 and
    // 0xFF00. The frame must hold them in the machine's own order, which is why they are read back
    // as uint16_t and not compared as bytes.
    kavelon_test::PngPixels gray{PNG_COLOR_TYPE_GRAY, 16, 2, 1, {0x01, 0x02, 0xFF, 0x00}, {}};
    const auto wide = decode_image(kavelon_test::encode_png(gray));
    ASSERT_TRUE(wide);
    EXPECT_EQ(wide->layout, PixelLayout::Gray16);
    std::uint16_t samples[2];
    std::memcpy(samples, wide->data.get(), 4);
    EXPECT_EQ(samples[0], 0x0102);
    EXPECT_EQ(samples[1], 0xFF00);

    // The two pixels are the indexes 1 and 0, so the second palette entry has to come out first.
    // An answer in palette order would mean the indexes were ignored.
    kavelon_test::PngPixels palette{PNG_COLOR_TYPE_PALETTE, 8, 2, 1, {1, 0}, {{10, 20, 30}, {40, 50, 60}}};
    const auto pal = decode_image(kavelon_test::encode_png(palette));
    ASSERT_TRUE(pal);
    EXPECT_EQ(pal->layout, PixelLayout::Rgb8);
    EXPECT_EQ(std::vector<std::uint8_t>(pal->bytes().begin(), pal->bytes().end()),
              (std::vector<std::uint8_t>{40, 50, 60, 10, 20, 30}));
}

TEST(Decode, GrayJpegStaysGray) {
    tjhandle tj = tjInitCompress();
    const Bytes gray(16 * 16, 128);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    ASSERT_EQ(tjCompress2(tj, gray.data(), 16, 0, 16, TJPF_GRAY, &out, &size, TJSAMP_GRAY, 90, 0), 0);
    const Bytes jpeg(out, out + size);
    tjFree(out);
    tjDestroy(tj);
    const auto frame = decode_image(jpeg);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->layout, PixelLayout::Gray8);
    const auto rgba = to_rgba8(*frame);
    EXPECT_EQ(rgba.pixels.size(), 16u * 16 * 4);
    EXPECT_NEAR(rgba.pixels[0], 128, 2);
    EXPECT_EQ(rgba.pixels[0], rgba.pixels[2]);
    EXPECT_EQ(rgba.pixels[3], 255);
}

TEST(Decode, JpegPixelsAsTurboJpegGivesThem) {
    // The decoder drives libjpeg itself; its pixels must be those of the
    // library's own full-size decode, for every layout a camera writes.
    const Bytes rgb = kavelon_test::distinct_rgb(13, 11);
    // Each RGB triple becomes a CMYK pixel with a fixed fourth value of 200, so the folding
    // further down has a factor other than 255 to apply.
    Bytes cmyk;
    for (std::size_t i = 0; i < rgb.size(); i += 3) cmyk.insert(cmyk.end(), {rgb[i], rgb[i + 1], rgb[i + 2], 200});
    const auto compress = [](const Bytes& px, int format, int subsampling, int flags) {
        tjhandle tj = tjInitCompress();
        unsigned char* out = nullptr;
        unsigned long size = 0;
        // A fatal ASSERT needs a function returning void, and this lambda returns the file, so a
        // failure is only recorded here.
        EXPECT_EQ(tjCompress2(tj, px.data(), 13, 0, 11, format, &out, &size, subsampling, 85, flags), 0);
        const Bytes jpeg(out, out + size);
        tjFree(out);
        tjDestroy(tj);
        return jpeg;
    };
    struct Case {
        const char* name;
        Bytes jpeg;
        int format;
    };
    const Case cases[] = {
        {"4:4:4", compress(rgb, TJPF_RGB, TJSAMP_444, 0), TJPF_RGB},
        {"4:2:0", compress(rgb, TJPF_RGB, TJSAMP_420, 0), TJPF_RGB},
        {"4:2:2 progressive", compress(rgb, TJPF_RGB, TJSAMP_422, TJFLAG_PROGRESSIVE), TJPF_RGB},
        {"grey", compress(rgb, TJPF_RGB, TJSAMP_GRAY, 0), TJPF_GRAY},
        {"CMYK", compress(cmyk, TJPF_CMYK, TJSAMP_444, 0), TJPF_CMYK},
    };
    for (const Case& c : cases) {
        Bytes expected(13 * 11 * tjPixelSize[c.format]);
        tjhandle tj = tjInitDecompress();
        ASSERT_EQ(tjDecompress2(tj, c.jpeg.data(), c.jpeg.size(), expected.data(), 13, 0, 11, c.format, 0), 0);
        tjDestroy(tj);
        // TurboJPEG leaves CMYK as four channels while decode_image gives Rgb8, so the reference
        // is folded to three: each colour is multiplied by the fourth channel and divided by 255,
        // with 127 added to round to nearest. For 100 and 200 this is (20000 + 127) / 255 = 78.
        if (c.format == TJPF_CMYK) {
            Bytes folded;
            for (std::size_t i = 0; i < expected.size(); i += 4) {
                for (int ch = 0; ch < 3; ++ch) {
                    folded.push_back(static_cast<std::uint8_t>((expected[i + ch] * expected[i + 3] + 127) / 255));
                }
            }
            expected = folded;
        }
        const auto frame = decode_image(c.jpeg);
        ASSERT_TRUE(frame) << c.name << ": " << frame.error().message();
        EXPECT_EQ(frame->layout, c.format == TJPF_GRAY ? PixelLayout::Gray8 : PixelLayout::Rgb8) << c.name;
        EXPECT_EQ(Bytes(frame->bytes().begin(), frame->bytes().end()), expected) << c.name;
    }
}

TEST(Decode, OtherFormatsAreErrors) {
    const Bytes gif = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0, 0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x44, 1, 0, 0x3B};
    const Bytes bmp = {'B', 'M', 58, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 24, 0};
    for (const Bytes& bytes : {gif, bmp, Bytes{}, Bytes{0xFF}, Bytes(64, 0)}) {
        const auto frame = orientation::decode_oriented(bytes);
        ASSERT_FALSE(frame);
        EXPECT_FALSE(frame.error().message().empty());
    }
    // A GIF signature is recognised and named as unsupported, while 64 zero bytes match no format;
    // callers can tell the two apart by kind.
    EXPECT_EQ(orientation::decode_oriented(gif).error().kind, DecodeError::Kind::Unsupported);
    EXPECT_EQ(orientation::decode_oriented(Bytes(64, 0)).error().kind, DecodeError::Kind::UnknownFormat);
}

TEST(Decode, TruncatedFilesNeverGiveAPartialFrame) {
    // Noise so the entropy-coded data is long and every cut lands inside it.
    Bytes rgb(64 * 64 * 3);
    std::uint32_t seed = 1;
    // A fixed seed gives the same noise on every run. The top byte is taken because the low bits
    // of such a generator repeat quickly; the first step gives 1103527590, whose top byte is 65.
    for (auto& b : rgb) b = static_cast<std::uint8_t>((seed = seed * 1103515245 + 12345) >> 24);
    const Bytes jpeg = kavelon_test::encode_jpeg(rgb, 64, 64);
    const Bytes png = kavelon_test::rgb_png(rgb, 64, 64);
    std::uint8_t* lossy = nullptr;
    const std::size_t lossy_size = WebPEncodeRGB(rgb.data(), 64, 64, 64 * 3, 80, &lossy);
    const Bytes webp(lossy, lossy + lossy_size);
    WebPFree(lossy);
    for (const Bytes* file : {&jpeg, &png, &webp}) {
        ASSERT_TRUE(decode_image(*file));
        // Dropping 16 bytes from the PNG removes only the 12-byte IEND chunk and the checksum of
        // the chunk before it, and even that small loss must be an error. Forty bytes leave little
        // more than the start of the headers.
        for (std::size_t keep : {file->size() - 16, file->size() * 3 / 4, file->size() / 2, std::size_t{40}}) {
            const auto frame = orientation::decode_oriented(std::span<const std::uint8_t>(file->data(), keep));
            EXPECT_FALSE(frame) << "kept " << keep << " of " << file->size();
        }
    }
}

TEST(Decode, JpegPaddingBeforeTheEndMarkerIsNoDamage) {
    // Some cameras pad the file before its end marker; libjpeg only warns
    // about the extra bytes, and every pixel is there.
    const Bytes rgb = kavelon_test::distinct_rgb(16, 16);
    const Bytes jpeg = kavelon_test::encode_jpeg(rgb, 16, 16);
    ASSERT_EQ(jpeg[jpeg.size() - 2], 0xFF);
    ASSERT_EQ(jpeg[jpeg.size() - 1], 0xD9);
    Bytes padded(jpeg.begin(), jpeg.end() - 2);
    padded.insert(padded.end(), 7, std::uint8_t{0});
    padded.insert(padded.end(), {0xFF, 0xD9});
    const auto clean = decode_image(jpeg);
    const auto frame = decode_image(padded);
    ASSERT_TRUE(clean);
    ASSERT_TRUE(frame) << frame.error().message();
    EXPECT_TRUE(std::equal(frame->bytes().begin(), frame->bytes().end(), clean->bytes().begin()));
    // The thread's decoder is left fit for the next file.
    const auto after = decode_image(jpeg);
    ASSERT_TRUE(after) << after.error().message();
    EXPECT_EQ(header_size(jpeg), (ImageSize{16, 16}));

    // Padding does not excuse a cut: the same file cut short still fails.
    Bytes cut(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(jpeg.size() / 2));
    // The same seven zeros and end marker are put back, so the file looks properly finished and
    // only the missing data can give the cut away.
    cut.insert(cut.end(), 7, std::uint8_t{0});
    cut.insert(cut.end(), {0xFF, 0xD9});
    EXPECT_FALSE(decode_image(cut));
}

TEST(Decode, BrokenJpegLeavesTheNextOneDecodable) {
    // Decoders are reused on a thread: a file whose header ends early must
    // not make the next, sound file fail.
    const Bytes jpeg = kavelon_test::encode_jpeg(kavelon_test::distinct_rgb(16, 16), 16, 16);
    Bytes broken(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(jpeg.size() / 2));
    broken.insert(broken.end(), {0xFF, 0xD9});
    // Start marker, an APP0 segment whose length of 2 counts only the length field itself, then
    // the end marker: there is no frame header to decode from.
    const Bytes garbage_after_soi = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x02, 0xFF, 0xD9};
    for (const Bytes* bad : std::array<const Bytes*, 2>{&broken, &garbage_after_soi}) {
        ASSERT_FALSE(decode_image(*bad));
        const auto next = decode_image(jpeg);
        ASSERT_TRUE(next) << next.error().message();
        EXPECT_EQ(next->width, 16u);
    }
}

TEST(Decode, OversizedFramesRefusedBeforeAllocating) {
    // A real small JPEG whose frame header claims 60000 x 60000.
    Bytes jpeg = kavelon_test::encode_jpeg(kavelon_test::distinct_rgb(8, 8), 8, 8);
    // Offsets from the baseline frame marker FF C0: two length bytes, one precision byte, then
    // height at +5 and width at +7, high byte first. 0xEA60 is 60000. The search starts after the
    // two-byte start marker, and the bound keeps i + 8 inside the file. If no marker were found,
    // the file would stay 8 x 8 and the refusal below would fail.
    for (std::size_t i = 2; i + 9 < jpeg.size(); ++i) {
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {
            jpeg[i + 5] = 0xEA, jpeg[i + 6] = 0x60, jpeg[i + 7] = 0xEA, jpeg[i + 8] = 0x60;
            break;
        }
    }
    const auto big_jpeg = decode_image(jpeg);
    ASSERT_FALSE(big_jpeg);
    EXPECT_EQ(big_jpeg.error().kind, DecodeError::Kind::TooLarge) << big_jpeg.error().message();

    // A PNG header claiming 20000 x 20000 RGBA (1.6 GB), followed by a token IDAT.
    Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    const Bytes ihdr = {0, 0, 0x4E, 0x20, 0, 0, 0x4E, 0x20, 8, 6, 0, 0, 0};
    // The IDAT holds only a two-byte zlib header. Getting TooLarge rather than a data error shows
    // that the size is judged before the pixels are read.
    for (const Bytes& c : {kavelon_test::png_chunk("IHDR", ihdr), kavelon_test::png_chunk("IDAT", Bytes{0x78, 0x9C}),
                           kavelon_test::png_chunk("IEND", {})}) {
        png.insert(png.end(), c.begin(), c.end());
    }
    const auto big_png = decode_image(png);
    ASSERT_FALSE(big_png);
    EXPECT_EQ(big_png.error().kind, DecodeError::Kind::TooLarge);
}

TEST(Decode, ToRgba8RoundsWideSamples) {
    DecodedFrame f;
    f.width = 2;
    f.height = 1;
    f.layout = PixelLayout::GrayAlpha16;
    // Two pixels of two 16-bit samples take 8 bytes. The pairs are gray then alpha, so the gray is
    // repeated in three channels: {65535, 32896} becomes 255, 255, 255, 128.
    f.data = std::make_unique<std::uint8_t[]>(8);
    const std::uint16_t s[4] = {65535, 32896, 128, 0};
    std::memcpy(f.data.get(), s, 8);
    const auto rgba = to_rgba8(f);
    EXPECT_EQ(rgba.pixels, (std::vector<std::uint8_t>{255, 255, 255, 128, 0, 0, 0, 0}));
    // 128 / 257 rounds down to 0; 32896 / 257 is exactly 128.
}

TEST(Decode, HeaderSizeFromPrefixOnly) {
    const Bytes rgb = kavelon_test::distinct_rgb(7, 5);
    const Bytes jpeg = kavelon_test::encode_jpeg(rgb, 7, 5);
    // The size stands in the frame header, so half of the file is enough although its pixels are
    // incomplete.
    EXPECT_EQ(header_size(std::span<const std::uint8_t>(jpeg.data(), jpeg.size() / 2)), (ImageSize{7, 5}));
    EXPECT_EQ(header_size(kavelon_test::rgb_png(rgb, 7, 5)), (ImageSize{7, 5}));
    EXPECT_EQ(header_size(kavelon_test::encode_webp_lossless(rgb, 7, 5)), (ImageSize{7, 5}));
    EXPECT_FALSE(header_size(Bytes{0xFF, 0xD8, 0xFF}));
}

}  // namespace
