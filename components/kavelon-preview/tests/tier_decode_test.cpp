#include "tier_decode.hpp"

#include <gtest/gtest.h>

#include "image_files.hpp"
#include "kavelon_image/orientation.hpp"
#include "kavelon_image/reduced_decode.hpp"
#include "kavelon_preview/scale.hpp"
#include "../../kavelon-image/tests/support/image_builders.hpp"

namespace preview_test {
namespace {

using kavelon_image::ImageSize;
using kavelon_image::Rgba8Image;

Rgba8Image reduced(const kavelon_image::DecodedFrame& frame, ImageSize to) { return box_scale_to_rgba(frame, to); }

// A turned frame's tiers are its stored pixels reduced, then turned: the
// same cells as reducing the stored frame, whichever way it is stored. A
// smaller tier is reduced from the larger one.
TEST(DecodeTiers, TurnedFramesAreReducedAsStoredThenTurned) {
    const std::vector<std::uint8_t> plain = jpeg_bytes(1500, 1000);
    const auto stored = kavelon_image::decode_image(plain);
    ASSERT_TRUE(stored);
    for (std::uint16_t code = 1; code <= 8; ++code) {
        SCOPED_TRACE(code);
        const auto jpeg = kavelon_test::jpeg_with_exif(
            plain, kavelon_test::ExifBuilder().shorts(kavelon_test::Ifd::Primary, 0x0112, {code}).build());
        const auto made = decode_tiers(jpeg, TierOrder{{1280, 640}, false, {}, {}});
        ASSERT_TRUE(made) << made.error().message();
        const bool swap = kavelon_image::orientation::swaps_dimensions(code);
        EXPECT_EQ(made->upright, (swap ? ImageSize{1000, 1500} : ImageSize{1500, 1000}));
        ASSERT_EQ(made->images.size(), 2u);
        const auto as_stored = [&](std::uint32_t side) {
            const ImageSize upright = fit_within(made->upright, side);
            return swap ? ImageSize{upright.height, upright.width} : upright;
        };
        const Rgba8Image large = reduced(*stored, as_stored(1280));
        EXPECT_EQ(made->images[0], kavelon_image::orientation::apply(large, code));
        EXPECT_EQ(made->images[1], kavelon_image::orientation::apply(box_scale(large, as_stored(640)), code));
    }
}

// One image per side when asked, equal sides getting copies, and a copy
// for the store; else one image per size.
TEST(DecodeTiers, CopiesForEqualSidesAndTheStore) {
    const std::vector<std::uint8_t> jpeg = jpeg_bytes(900, 600);
    const auto once = decode_tiers(jpeg, TierOrder{{1280, 2560, 4096}, false, {}, {}});
    ASSERT_TRUE(once);
    EXPECT_EQ(once->images.size(), 1u);
    EXPECT_EQ(once->of_side, (std::vector<std::size_t>{0, 0, 0}));
    EXPECT_FALSE(once->store_copy);

    const auto each = decode_tiers(jpeg, TierOrder{{1280, 2560, 4096}, true, 2, {}});
    ASSERT_TRUE(each);
    ASSERT_EQ(each->images.size(), 3u);
    EXPECT_EQ(each->of_side, (std::vector<std::size_t>{0, 1, 2}));
    for (const auto& image : each->images) EXPECT_EQ(image, once->images[0]);
    ASSERT_TRUE(each->store_copy);
    EXPECT_EQ(*each->store_copy, once->images[0]);
}

// Formats without DCT scaling are decoded whole, and each tier is that
// frame reduced.
TEST(DecodeTiers, OtherFormatsAreDecodedWhole) {
    const auto rgb = kavelon_test::distinct_rgb(300, 200);
    const auto png = kavelon_test::rgb_png(rgb, 300, 200);
    const auto frame = kavelon_image::decode_image(png);
    ASSERT_TRUE(frame);
    const auto made = decode_tiers(png, TierOrder{{128, 1280}, false, {}, {}});
    ASSERT_TRUE(made);
    ASSERT_EQ(made->images.size(), 2u);
    EXPECT_EQ(made->images[0], reduced(*frame, {128, 85}));
    EXPECT_EQ(made->images[1], kavelon_image::to_rgba8(*frame));
}

TEST(DecodeTiers, StoppedOrDamagedDecodesFail) {
    std::vector<std::uint8_t> cut = jpeg_bytes(600, 400);
    EXPECT_FALSE(decode_tiers(cut, TierOrder{{320}, false, {}, [] { return true; }}));
    cut.resize(cut.size() / 2);
    const auto made = decode_tiers(cut, TierOrder{{320}, false, {}, {}});
    ASSERT_FALSE(made);
    EXPECT_EQ(made.error().kind, MediaError::Kind::Decode);
}

}  // namespace
}  // namespace preview_test
