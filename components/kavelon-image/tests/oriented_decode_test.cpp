/*
 * Checks that decoded images are turned and mirrored as their EXIF orientation code says. Most
 * tests build a tiny lossless image whose pixels differ, attach a code, decode it upright and look
 * up stored pixels at the place where the code sends them. The JPEG test compares only bright and
 * dark corners, since its codec is lossy. Other tests call orientation::apply directly, to compare
 * RGBA images with decoded frames and to cover a larger frame.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "kavelon_image/orientation.hpp"
#include "support/image_builders.hpp"

namespace {

using namespace kavelon_image;
using kavelon_test::Bytes;
using kavelon_test::ExifBuilder;
using kavelon_test::Ifd;

// The sides differ so that a missed swap shows. As namespace constants they can be used in the
// placement lambdas without a capture, which lets those convert to plain function pointers.
constexpr std::uint32_t kW = 3, kH = 2;

Bytes png_with_orientation(std::optional<std::uint16_t> code) {
    const Bytes png = kavelon_test::rgb_png(kavelon_test::distinct_rgb(kW, kH), kW, kH);
    // Without a code the PNG carries no EXIF at all, unlike code 0, which writes the tag with a
    // value outside 1 to 8.
    if (!code) return png;
    return kavelon_test::png_with_exif(png, ExifBuilder().shorts(Ifd::Primary, 0x0112, {*code}).build());
}

// The stored pixel (x, y) of the distinct test image.
std::array<std::uint8_t, 3> stored(std::uint32_t x, std::uint32_t y) {
    const Bytes px = kavelon_test::distinct_rgb(kW, kH);
    // Rows are packed at three bytes a pixel: (2, 1) starts at (1 * 3 + 2) * 3 = 15.
    const std::uint8_t* p = &px[(y * kW + x) * 3];
    return {p[0], p[1], p[2]};
}

// Expects three bytes a pixel and no row padding, so it suits Rgb8 frames only. The row step is
// the frame's own width, which after a quarter turn is the stored height.
std::array<std::uint8_t, 3> at(const DecodedFrame& f, std::uint32_t x, std::uint32_t y) {
    const std::uint8_t* p = f.data.get() + (std::size_t{y} * f.width + x) * 3;
    return {p[0], p[1], p[2]};
}

struct OrientationCase {
    std::uint16_t code;
    // Where stored (x, y) lands in the upright frame, given the stored size.
    std::pair<std::uint32_t, std::uint32_t> (*place)(std::uint32_t x, std::uint32_t y);
};

// GoogleTest finds this by argument lookup and prints the code when a case fails, instead of the
// raw bytes of the struct.
void PrintTo(const OrientationCase& c, std::ostream* os) { *os << "code " << c.code; }

class Orientation : public testing::TestWithParam<OrientationCase> {};

TEST_P(Orientation, EveryPixelLandsWhereTheCodeSays) {
    const auto& c = GetParam();
    const auto frame = orientation::decode_oriented(png_with_orientation(c.code));
    ASSERT_TRUE(frame) << frame.error().message();
    ASSERT_EQ(frame->layout, PixelLayout::Rgb8);
    // Codes 5 to 8 exchange rows and columns, codes 1 to 4 keep the sides.
    const bool swap = c.code >= 5;
    EXPECT_EQ(frame->width, swap ? kH : kW);
    EXPECT_EQ(frame->height, swap ? kW : kH);
    for (std::uint32_t y = 0; y < kH; ++y)
        for (std::uint32_t x = 0; x < kW; ++x) {
            // Each code maps the six stored pixels to six different places, so checking them all
            // also covers the whole upright frame.
            const auto [dx, dy] = c.place(x, y);
            EXPECT_EQ(at(*frame, dx, dy), stored(x, y)) << "code " << c.code << " stored " << x << "," << y;
        }
}

// For code 6, stored (0, 0) goes to (1, 0), the top right of the 2 x 3 result, and stored (2, 1)
// goes to (0, 2), the bottom left. Code 8 sends (0, 0) to (0, 2) instead.
INSTANTIATE_TEST_SUITE_P(
    Codes, Orientation,
    testing::Values(
        OrientationCase{1, [](std::uint32_t x, std::uint32_t y) { return std::pair{x, y}; }},
        OrientationCase{2, [](std::uint32_t x, std::uint32_t y) { return std::pair{kW - 1 - x, y}; }},
        OrientationCase{3, [](std::uint32_t x, std::uint32_t y) { return std::pair{kW - 1 - x, kH - 1 - y}; }},
        OrientationCase{4, [](std::uint32_t x, std::uint32_t y) { return std::pair{x, kH - 1 - y}; }},
        OrientationCase{5, [](std::uint32_t x, std::uint32_t y) { return std::pair{y, x}; }},
        OrientationCase{6, [](std::uint32_t x, std::uint32_t y) { return std::pair{kH - 1 - y, x}; }},
        OrientationCase{7, [](std::uint32_t x, std::uint32_t y) { return std::pair{kH - 1 - y, kW - 1 - x}; }},
        OrientationCase{8, [](std::uint32_t x, std::uint32_t y) { return std::pair{y, kW - 1 - x}; }}));

TEST(Orientation, RgbaFramesTurnAsDecodedOnesDo) {
    const auto plain = decode_image(png_with_orientation(std::nullopt));
    ASSERT_TRUE(plain);
    // 0 and 9 lie just outside the defined codes, so the two forms must also agree on what to do
    // with unknown ones.
    for (std::uint16_t code = 0; code <= 9; ++code) {
        DecodedFrame copy{plain->width, plain->height, plain->layout,
                          std::make_unique<std::uint8_t[]>(plain->size_bytes())};
        // apply takes over the frame it is given, so each code needs its own deep copy while plain
        // stays usable.
        std::memcpy(copy.data.get(), plain->data.get(), plain->size_bytes());
        const Rgba8Image expected = to_rgba8(orientation::apply(std::move(copy), code));
        // Turning first and converting after must equal converting first and turning after.
        EXPECT_EQ(orientation::apply(to_rgba8(*plain), code), expected) << "code " << code;
    }
}

TEST(Orientation, StoredTopLeftCorner) {
    // The corner positions as photographers check them.
    const std::pair<std::uint16_t, std::pair<int, int>> corners[] = {
        {2, {1, 0}}, {3, {1, 1}}, {4, {0, 1}}, {5, {0, 0}}, {6, {1, 0}}, {7, {1, 1}}, {8, {0, 1}}};
    // Each corner is a pair of flags, 1 meaning the far edge of that axis. For code 6, {1, 0}
    // becomes x = width - 1 and y = 0, the top right.
    for (const auto& [code, corner] : corners) {
        const auto frame = orientation::decode_oriented(png_with_orientation(code));
        ASSERT_TRUE(frame);
        const std::uint32_t x = corner.first ? frame->width - 1 : 0, y = corner.second ? frame->height - 1 : 0;
        EXPECT_EQ(at(*frame, x, y), stored(0, 0)) << code;
    }
}

TEST(Orientation, MissingOrUnknownCodesDecodeUnchanged) {
    const auto plain = orientation::decode_oriented(png_with_orientation(std::nullopt));
    ASSERT_TRUE(plain);
    // The values just below and above the valid range, and the largest a 16-bit tag can hold.
    for (std::uint16_t code : {0, 9, 65535}) {
        const auto frame = orientation::decode_oriented(png_with_orientation(code));
        ASSERT_TRUE(frame);
        EXPECT_EQ(frame->width, kW);
        EXPECT_TRUE(std::equal(frame->bytes().begin(), frame->bytes().end(), plain->bytes().begin())) << code;
    }
}

TEST(Orientation, WebPTakesItsExifChunk) {
    const Bytes rgb = kavelon_test::distinct_rgb(kW, kH);
    const Bytes webp = kavelon_test::webp_with_exif(kavelon_test::encode_webp_lossless(rgb, kW, kH), kW, kH,
                                                    ExifBuilder().shorts(Ifd::Primary, 0x0112, {8}).build());
    const auto frame = orientation::decode_oriented(webp);
    ASSERT_TRUE(frame) << frame.error().message();
    EXPECT_EQ(frame->width, kH);
    EXPECT_EQ(frame->height, kW);
    // Code 8 brings the stored top-left pixel to the bottom left.
    EXPECT_EQ(at(*frame, 0, kW - 1), stored(0, 0));
}

TEST(Orientation, JpegOnItsSideSwapsSizeAndCorner) {
    // Big flat blocks so the lossy codec keeps each corner's colour.
    const std::uint32_t w = 64, h = 32;
    Bytes rgb(w * h * 3, 0);
    for (std::uint32_t y = 0; y < 16; ++y)
        for (std::uint32_t x = 0; x < 16; ++x) rgb[(y * w + x) * 3] = 250;  // red top-left block
    const Bytes jpeg = kavelon_test::jpeg_with_exif(kavelon_test::encode_jpeg(rgb, w, h),
                                                    ExifBuilder().shorts(Ifd::Primary, 0x0112, {6}).build());
    const auto frame = orientation::decode_oriented(jpeg);
    ASSERT_TRUE(frame) << frame.error().message();
    EXPECT_EQ(frame->width, h);
    EXPECT_EQ(frame->height, w);
    // Code 6 sends (0, 0) to (31, 0). The upright top left comes from stored (0, 31), which is
    // black. The limits of 200 and 50 leave room for compression loss around 250 and 0.
    EXPECT_GT(at(*frame, h - 1, 0)[0], 200);  // stored top-left is now top-right
    EXPECT_LT(at(*frame, 0, 0)[0], 50);
}

TEST(Orientation, WideSamplesTurnWhole) {
    // 16-bit RGBA: 8 bytes a pixel move together.
    kavelon_test::PngPixels p{PNG_COLOR_TYPE_RGB_ALPHA, 16, 2, 1, {}, {}};
    // PNG stores 16-bit samples high byte first, so 0x12, 0x34 is a red of 0x1234. The first eight
    // bytes are one pixel, the next eight the other.
    p.samples = {0x12, 0x34, 0, 1, 0, 2, 0xFF, 0xFF, 0xAB, 0xCD, 0, 3, 0, 4, 0x80, 0x00};
    const Bytes png = kavelon_test::png_with_exif(kavelon_test::encode_png(p),
                                                  ExifBuilder().shorts(Ifd::Primary, 0x0112, {6}).build());
    const auto frame = orientation::decode_oriented(png);
    ASSERT_TRUE(frame);
    ASSERT_EQ(frame->layout, PixelLayout::Rgba16);
    ASSERT_EQ(frame->width, 1u);
    ASSERT_EQ(frame->height, 2u);
    std::uint16_t first[4], second[4];
    std::memcpy(first, frame->data.get(), 8);
    // In a frame one pixel wide the second pixel is the second row, eight bytes in. Reading it as
    // 16-bit numbers also checks that samples arrive in the machine's byte order.
    std::memcpy(second, frame->data.get() + 8, 8);
    EXPECT_EQ(first[0], 0x1234);
    EXPECT_EQ(first[3], 0xFFFF);
    EXPECT_EQ(second[0], 0xABCD);
    EXPECT_EQ(second[3], 0x8000);
}

TEST(Orientation, ApplyOnLargerFramesCrossesTiles) {
    // 131 x 71 crosses the turns' tile edges and has odd sides for the
    // in-place flips.
    const std::uint32_t w = 131, h = 71;
    for (std::uint16_t code = 2; code <= 8; ++code) {
        DecodedFrame f;
        f.width = w;
        f.height = h;
        f.layout = PixelLayout::Gray16;
        f.data = std::make_unique<std::uint8_t[]>(f.size_bytes());
        // The frame has 131 * 71 = 9301 pixels, fewer than 65,536, so each holds its own index
        // without a repeat and a misplaced pixel cannot pass for another.
        for (std::uint32_t i = 0; i < w * h; ++i) {
            const auto v = static_cast<std::uint16_t>(i);
            std::memcpy(f.data.get() + 2 * i, &v, 2);
        }
        const auto out = orientation::apply(std::move(f), code);
        const bool swap = code >= 5;
        ASSERT_EQ(out.width, swap ? h : w);
        ASSERT_EQ(out.height, swap ? w : h);
        for (std::uint32_t y = 0; y < h; ++y)
            for (std::uint32_t x = 0; x < w; ++x) {
                // Starts from the unchanged position, so codes 2 and 4 need to set just the axis
                // they flip.
                std::uint32_t dx = x, dy = y;
                switch (code) {
                    case 2: dx = w - 1 - x; break;
                    case 3: dx = w - 1 - x, dy = h - 1 - y; break;
                    case 4: dy = h - 1 - y; break;
                    case 5: dx = y, dy = x; break;
                    case 6: dx = h - 1 - y, dy = x; break;
                    case 7: dx = h - 1 - y, dy = w - 1 - x; break;
                    case 8: dx = y, dy = w - 1 - x; break;
                }
                std::uint16_t v;
                // The row step is the turned frame's width, and each Gray16 pixel takes two bytes.
                std::memcpy(&v, out.data.get() + 2 * (std::size_t{dy} * out.width + dx), 2);
                ASSERT_EQ(v, static_cast<std::uint16_t>(y * w + x)) << "code " << code;
            }
    }
}

}  // namespace
