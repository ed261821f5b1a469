#include <gtest/gtest.h>

#include "kavelon_image/metadata.hpp"
#include "kavelon_image/orientation.hpp"
#include "support/image_builders.hpp"

namespace {

using namespace kavelon_image;
using kavelon_test::Bytes;
using kavelon_test::ExifBuilder;
using kavelon_test::Ifd;

Bytes dated_block() { return ExifBuilder().ascii(Ifd::Primary, 0x0132, "2020:01:01 00:00:00").build(); }
constexpr std::int64_t kJan2020 = 18262LL * 86400;

struct Container {
    const char* name;
    Bytes bytes;
};

std::vector<Container> containers() {
    const Bytes rgb = kavelon_test::distinct_rgb(4, 4);
    const Bytes webp = kavelon_test::encode_webp_lossless(rgb, 4, 4);
    return {
        {"tiff", dated_block()},
        {"jpeg", kavelon_test::jpeg_with_exif(kavelon_test::encode_jpeg(rgb, 4, 4), dated_block())},
        {"png", kavelon_test::png_with_exif(kavelon_test::rgb_png(rgb, 4, 4), dated_block())},
        {"png-after-pixels", kavelon_test::png_with_exif(kavelon_test::rgb_png(rgb, 4, 4), dated_block(), true)},
        {"webp", kavelon_test::webp_with_exif(webp, 4, 4, dated_block())},
        {"webp-exif-prefix", kavelon_test::webp_with_exif(webp, 4, 4, dated_block(), true)},
        {"bmff", kavelon_test::bmff_with_exif(dated_block())},
    };
}

TEST(ExifContainer, EveryContainerYieldsItsBlock) {
    for (const auto& c : containers()) {
        const auto date = exif::capture_date(c.bytes);
        ASSERT_TRUE(date) << c.name;
        EXPECT_EQ(date->timestamp.seconds, kJan2020) << c.name;
    }
}

TEST(ExifContainer, TruncatedContainersHaveNoExifAndNeverFail) {
    // Every cut of every container: either a date, or nothing; never a crash
    // or a read past the end (the sanitizers watch).
    for (const auto& c : containers()) {
        for (std::size_t cut = 0; cut < c.bytes.size(); ++cut) {
            const std::span<const std::uint8_t> part(c.bytes.data(), cut);
            const auto date = exif::capture_date(part);
            if (date) {
                EXPECT_EQ(date->timestamp.seconds, kJan2020) << c.name << " cut " << cut;
            }
            (void)exif::summary(part);
            (void)exif::dimensions(part);
        }
    }
}

TEST(ExifContainer, BlockCutShortIsNotFound) {
    // An APP1 whose length runs past the bytes we have is not handed to the
    // reader: the caller's bounded read then knows to look further.
    const Bytes rgb = kavelon_test::distinct_rgb(4, 4);
    const Bytes jpeg = kavelon_test::jpeg_with_exif(kavelon_test::encode_jpeg(rgb, 4, 4), dated_block());
    const std::span<const std::uint8_t> head(jpeg.data(), 2 + 4 + 6 + 20);
    EXPECT_FALSE(exif::locate_block(head));
    EXPECT_TRUE(exif::locate_block(jpeg));
}

TEST(ExifContainer, GarbageBlocksAreNoExif) {
    Bytes junk = {'I', 'I', 42, 0, 0xFF, 0xFF, 0xFF, 0x7F, 1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_FALSE(exif::capture_date(junk));
    // A directory whose entry count claims far more than the block holds.
    Bytes lying = {'I', 'I', 42, 0, 8, 0, 0, 0, 0xFF, 0xFF, 0x32, 0x01, 2, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0};
    EXPECT_FALSE(exif::capture_date(lying));
    EXPECT_EQ(orientation::read_orientation(lying), 1);
}

TEST(ExifContainer, ZeroWidthExtentsCannotSpin) {
    // An item location box whose fields are all zero bytes wide, listing many
    // items of 65,535 extents each ahead of the Exif item: nothing to read, and
    // it must come back at once rather than walk billions of empty extents.
    using kavelon_test::box;
    using kavelon_test::put_be;
    const Bytes ftyp = box("ftyp", {'h', 'e', 'i', 'c', 0, 0, 0, 0});
    Bytes infe = {2, 0, 0, 0};
    put_be(infe, 7, 2);
    put_be(infe, 0, 2);
    infe.insert(infe.end(), {'E', 'x', 'i', 'f', 0});
    Bytes iinf = {0, 0, 0, 0};
    put_be(iinf, 1, 2);
    const Bytes infe_box = box("infe", infe);
    iinf.insert(iinf.end(), infe_box.begin(), infe_box.end());
    constexpr std::uint32_t kItems = 30000;
    Bytes iloc = {0, 0, 0, 0, 0x00, 0x00};
    put_be(iloc, kItems + 1, 2);
    for (std::uint32_t i = 0; i <= kItems; ++i) {
        put_be(iloc, i == kItems ? 7 : 100, 2);  // item id
        put_be(iloc, 0, 2);                      // data reference
        put_be(iloc, 0xFFFF, 2);                 // extent count
    }
    Bytes meta = {0, 0, 0, 0};
    for (const Bytes& b : {box("iinf", iinf), box("iloc", iloc)}) meta.insert(meta.end(), b.begin(), b.end());
    Bytes file = ftyp;
    const Bytes meta_box = box("meta", meta);
    file.insert(file.end(), meta_box.begin(), meta_box.end());
    EXPECT_FALSE(exif::locate_block(file));
}

}  // namespace
