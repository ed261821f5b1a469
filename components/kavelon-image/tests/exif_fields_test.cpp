/*
 * Builds small EXIF blocks in memory, bare or wrapped in a JPEG, and checks what is read from
 * them: capture date, display size, GPS position and the summary fields. ExifBuilder sets tag,
 * value type and directory, and the result of build() goes to the function under test directly or
 * through jpeg_with_exif. The rule behind many cases is that a value of the wrong type, in the
 * wrong directory or with unusable content counts as absent, so that a fallback applies or the
 * result stays empty.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "kavelon_image/metadata.hpp"
#include "support/image_builders.hpp"

namespace {

using namespace kavelon_image;
using kavelon_domain::DateSource;
using kavelon_test::Bytes;
using kavelon_test::ExifBuilder;
using kavelon_test::Ifd;

constexpr std::uint16_t kDateTime = 0x0132, kDateTimeOriginal = 0x9003, kOrientation = 0x0112;
// 2020-01-01 is day 18262: 50 years of 365 days plus the 12 leap days from 1972 to 2016.
constexpr std::int64_t kJan2020 = 18262LL * 86400;

// The sides differ so that a turn shows, and they are far smaller than the EXIF sizes used below,
// so a result tells which source it came from.
std::vector<std::uint8_t> tiny_jpeg() { return kavelon_test::encode_jpeg(kavelon_test::distinct_rgb(16, 8), 16, 8); }

// Both dates are valid and years apart, so the seconds as well as the source show which tag won.
TEST(CaptureDate, PrefersDateTimeOriginal) {
    const auto tiff = ExifBuilder()
                          .ascii(Ifd::Primary, kDateTime, "2020:01:01 00:00:00")
                          .ascii(Ifd::Exif, kDateTimeOriginal, "2024:05:06 12:00:00")
                          .build();
    const auto date = exif::capture_date(kavelon_test::jpeg_with_exif(tiny_jpeg(), tiff));
    ASSERT_TRUE(date);
    EXPECT_EQ(date->source, DateSource::DateTimeOriginal);
    EXPECT_EQ(date->timestamp.seconds, 19849LL * 86400 + 12 * 3600);
}

TEST(CaptureDate, MalformedOriginalNeverHidesDateTime) {
    // Wrong separators, no text, a day that does not exist and bytes that are not digits: each has
    // to lead on to DateTime instead of ending the search.
    for (const std::string bad : {"2024-05-06 12:00:00", "", "2023:02:29 00:00:00", "\xff\xfe:01:01 00:00:00"}) {
        const auto tiff = ExifBuilder()
                              .ascii(Ifd::Primary, kDateTime, "2020:01:01 00:00:00")
                              .ascii(Ifd::Exif, kDateTimeOriginal, bad)
                              .build();
        // The block is passed bare here, with no JPEG around it; both forms are accepted.
        const auto date = exif::capture_date(tiff);
        ASSERT_TRUE(date) << bad;
        EXPECT_EQ(date->source, DateSource::DateTime);
        EXPECT_EQ(date->timestamp.seconds, kJan2020);
    }
}

// The 20 bytes under type 7 (UNDEFINED) spell a well-formed date of 19 characters plus its NUL, so
// the type alone rules them out.
TEST(CaptureDate, WrongKindOrWrongDirectoryIsAbsent) {
    // DateTimeOriginal belongs to the Exif directory; in the primary one it is
    // not looked at. A date stored as UNDEFINED bytes is no ASCII value.
    const auto tiff = ExifBuilder()
                          .ascii(Ifd::Primary, kDateTimeOriginal, "2024:05:06 12:00:00")
                          .raw(Ifd::Primary, kDateTime, 7, 20,
                               std::vector<std::uint8_t>({'2', '0', '2', '0', ':', '0', '1', ':', '0', '1', ' ', '0',
                                                          '0', ':', '0', '0', ':', '0', '0', 0}))
                          .build();
    EXPECT_FALSE(exif::capture_date(tiff));
}

// The thumbnail's directory reuses the primary one's tag numbers. Its date must not become the
// photo's, and its orientation 6 must not replace the primary 1.
TEST(CaptureDate, ThumbnailDirectoryIsIgnored) {
    const auto tiff = ExifBuilder()
                          .shorts(Ifd::Primary, kOrientation, {1})
                          .ascii(Ifd::Thumbnail, kDateTime, "2020:01:01 00:00:00")
                          .shorts(Ifd::Thumbnail, kOrientation, {6})
                          .build();
    EXPECT_FALSE(exif::capture_date(tiff));
    const auto summary = exif::summary(tiff);
    EXPECT_EQ(summary.orientation, 1);
}

TEST(CaptureDate, BigEndianBlocksRead) {
    const auto tiff = ExifBuilder(true).ascii(Ifd::Primary, kDateTime, "2020:01:01 00:00:00").build();
    const auto date = exif::capture_date(tiff);
    ASSERT_TRUE(date);
    EXPECT_EQ(date->timestamp.seconds, kJan2020);
}

// Codes 5, 6 and 8 swap the sides while 1 and 3 keep them, so 6000x4000 under code 6 is shown as
// 4000x6000. The width is stored as LONG and the height as SHORT, which must still work as a pair.
TEST(Dimensions, ExifSizeTurnedByOrientation) {
    for (const auto& [code, expected] : std::vector<std::pair<std::uint16_t, Dimensions>>{
             {6, {4000, 6000}}, {1, {6000, 4000}}, {3, {6000, 4000}}, {8, {4000, 6000}}, {5, {4000, 6000}}}) {
        const auto tiff = ExifBuilder()
                              .shorts(Ifd::Primary, kOrientation, {code})
                              .longs(Ifd::Exif, 0xA002, {6000})
                              .shorts(Ifd::Exif, 0xA003, {4000})
                              .build();
        EXPECT_EQ(exif::dimensions(kavelon_test::jpeg_with_exif(tiny_jpeg(), tiff)), expected) << code;
    }
}

// Signed sizes, as some phones write them: positive ones count, others
// leave the header to decide.
TEST(Dimensions, SignedLongSizesCountWhenPositive) {
    // Lays the value out low byte first, to match the builder's default byte order. Going through
    // unsigned keeps the bit pattern of negative numbers: -2592 becomes 0xFFFFF5E0, stored as E0
    // F5 FF FF.
    const auto slong = [](std::int32_t v) {
        const auto u = static_cast<std::uint32_t>(v);
        return std::vector<std::uint8_t>{static_cast<std::uint8_t>(u), static_cast<std::uint8_t>(u >> 8),
                                         static_cast<std::uint8_t>(u >> 16), static_cast<std::uint8_t>(u >> 24)};
    };
    // The height of 1944 is good in all three rows, yet a width of -2592 or 0 discards the pair
    // and the header's 16x8 is used. Mixing one EXIF side with one header side would give a size
    // the picture never had.
    for (const auto& [width, expected] : std::vector<std::pair<std::int32_t, Dimensions>>{
             {2592, {2592, 1944}}, {-2592, {16, 8}}, {0, {16, 8}}}) {
        const auto tiff = ExifBuilder()
                              .raw(Ifd::Exif, 0xA002, 9, 1, slong(width))
                              .raw(Ifd::Exif, 0xA003, 9, 1, slong(1944))
                              .build();
        const auto jpeg = kavelon_test::jpeg_with_exif(tiny_jpeg(), tiff);
        EXPECT_EQ(exif::dimensions(jpeg), expected) << width;
        const auto parsed = exif::parse(jpeg);
        ASSERT_TRUE(parsed);
        // The summary judges each field by itself, unlike dimensions: the height is still reported
        // when the width is unusable.
        EXPECT_EQ(exif::summary(*parsed).width, width > 0 ? std::optional<std::uint32_t>(2592) : std::nullopt);
        EXPECT_EQ(exif::summary(*parsed).height, 1944u);
    }
}

// Orientation applies to the header's size too: 16x8 under code 6 becomes 8x16.
TEST(Dimensions, FallsBackToHeaderAndStillTurns) {
    const auto tiff = ExifBuilder().shorts(Ifd::Primary, kOrientation, {6}).build();
    EXPECT_EQ(exif::dimensions(kavelon_test::jpeg_with_exif(tiny_jpeg(), tiff)), Dimensions(8, 16));
    // Only one EXIF size tag: the header decides both.
    const auto half = ExifBuilder().longs(Ifd::Exif, 0xA002, {999}).build();
    EXPECT_EQ(exif::dimensions(kavelon_test::jpeg_with_exif(tiny_jpeg(), half)), Dimensions(16, 8));
}

// The last input opens with a GIF signature and a 1x1 size, and still no dimensions come back for
// it.
TEST(Dimensions, PngWithoutExifKeepsHeaderSize) {
    const auto png = kavelon_test::rgb_png(kavelon_test::distinct_rgb(5, 3), 5, 3);
    EXPECT_EQ(exif::dimensions(png), Dimensions(5, 3));
    EXPECT_FALSE(exif::dimensions(std::vector<std::uint8_t>{'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0}));
}

// Each axis lists numerator and denominator pairs for degrees, minutes and seconds. A reference of
// nullopt means the tag is not written at all, which is a different case from an empty string. An
// empty `expected` means that no position may be returned.
struct GpsCase {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> latitude;
    std::optional<std::string> latitude_ref;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> longitude;
    std::optional<std::string> longitude_ref;
    std::optional<kavelon_domain::GpsCoordinates> expected;
};

void PrintTo(const GpsCase& c, std::ostream* os) {
    const auto axis = [&](const auto& parts, const std::optional<std::string>& ref) {
        for (const auto& [n, d] : parts) *os << n << "/" << d << " ";
        *os << "ref " << ref.value_or("none") << " ";
    };
    axis(c.latitude, c.latitude_ref);
    axis(c.longitude, c.longitude_ref);
}

class GpsPosition : public testing::TestWithParam<GpsCase> {};

TEST_P(GpsPosition, ReadsDegreesMinutesSecondsAndReferences) {
    const auto& c = GetParam();
    ExifBuilder b;
    b.rationals(Ifd::Gps, 0x0002, c.latitude).rationals(Ifd::Gps, 0x0004, c.longitude);
    if (c.latitude_ref) b.ascii(Ifd::Gps, 0x0001, *c.latitude_ref);
    if (c.longitude_ref) b.ascii(Ifd::Gps, 0x0003, *c.longitude_ref);
    const auto got = gps::gps_coordinates(b.build());
    // Ends the test on a mismatch, so that `c.expected` surely holds a value whenever `got` does
    // below.
    ASSERT_EQ(got.has_value(), c.expected.has_value());
    if (got) {
        EXPECT_DOUBLE_EQ(got->latitude, c.expected->latitude);
        EXPECT_DOUBLE_EQ(got->longitude, c.expected->longitude);
    }
}

using R = std::vector<std::pair<std::uint32_t, std::uint32_t>>;
const R k5545{{55, 1}, {45, 1}, {0, 1}};
// 37 + 30/60 + 36/3600 = 37.51 degrees; the one above is 55 + 45/60 = 55.75.
const R k37{{37, 1}, {30, 1}, {36, 1}};

// S and W negate the angle in either letter case; a missing, empty or unknown reference leaves it
// positive. The limits themselves are valid, so 90 S and 180 W pass while 95 and 181 are refused.
// A zero denominator in any part tried here, even 0/0, or a missing third part drops the whole
// position, not just one axis.
INSTANTIATE_TEST_SUITE_P(
    References, GpsPosition,
    testing::Values(GpsCase{k5545, "S", k37, "E", kavelon_domain::GpsCoordinates{-55.75, 37.51}},
                    GpsCase{k5545, "s", k37, "w", kavelon_domain::GpsCoordinates{-55.75, -37.51}},
                    GpsCase{k5545, std::nullopt, k37, std::nullopt, kavelon_domain::GpsCoordinates{55.75, 37.51}},
                    GpsCase{k5545, "", k37, "X", kavelon_domain::GpsCoordinates{55.75, 37.51}},
                    GpsCase{R{{95, 1}, {0, 1}, {0, 1}}, "N", k37, "E", std::nullopt},
                    GpsCase{k5545, "N", R{{181, 1}, {0, 1}, {0, 1}}, "E", std::nullopt},
                    GpsCase{R{{90, 1}, {0, 1}, {0, 1}}, "S", R{{180, 1}, {0, 1}, {0, 1}}, "W",
                            kavelon_domain::GpsCoordinates{-90.0, -180.0}},
                    GpsCase{R{{55, 1}, {45, 0}, {0, 1}}, "N", k37, "E", std::nullopt},
                    GpsCase{R{{55, 1}, {45, 1}}, "N", k37, "E", std::nullopt},
                    GpsCase{R{{0, 0}, {0, 1}, {0, 1}}, "N", k37, "E", std::nullopt}));

// The LONGs hold usable numbers and the longitude is good. Missing references are allowed as well,
// so the value type is the only reason for refusal.
TEST(GpsPosition, NeedsRationalValues) {
    const auto tiff = ExifBuilder().longs(Ifd::Gps, 0x0002, {55, 45, 0}).rationals(Ifd::Gps, 0x0004, k37).build();
    EXPECT_FALSE(gps::gps_coordinates(tiff));
}

// Covers clean-up and conversion together: spaces and quotes around the text are stripped, 28/10
// becomes 2.8 and 1/250 becomes 0.004. The file size stays absent because the input is only bytes
// in memory. Width and height are given different integer types, and both must be read.
TEST(Summary, FillsEveryFieldByItsRules) {
    const auto tiff = ExifBuilder()
                          .ascii(Ifd::Primary, 0x010F, "  Canon  ")
                          .ascii(Ifd::Primary, 0x0110, "\"Canon EOS R5\"")
                          .shorts(Ifd::Primary, kOrientation, {6})
                          .rationals(Ifd::Primary, 0x011A, {{300, 1}})
                          .shorts(Ifd::Primary, 0x0128, {2})
                          .ascii(Ifd::Exif, 0xA434, "RF24-105mm F4 L IS USM")
                          .rationals(Ifd::Exif, 0x829D, {{28, 10}})
                          .rationals(Ifd::Exif, 0x829A, {{1, 250}})
                          .longs(Ifd::Exif, 0x8833, {800})
                          .rationals(Ifd::Exif, 0x920A, {{50, 0}})
                          .shorts(Ifd::Exif, 0xA002, {6000})
                          .longs(Ifd::Exif, 0xA003, {4000})
                          .ascii(Ifd::Exif, kDateTimeOriginal, "2024:05:06 12:00:00")
                          .build();
    const ExifSummary s = exif::summary(kavelon_test::jpeg_with_exif(tiny_jpeg(), tiff));
    EXPECT_FALSE(s.file_size);
    EXPECT_EQ(s.make, "Canon");
    EXPECT_EQ(s.model, "Canon EOS R5");
    EXPECT_EQ(s.lens, "RF24-105mm F4 L IS USM");
    // The -1 makes an absent value fail the comparison instead of being dereferenced.
    EXPECT_FLOAT_EQ(s.f_number.value_or(-1), 2.8f);
    EXPECT_FLOAT_EQ(s.exposure_time.value_or(-1), 0.004f);
    EXPECT_EQ(s.iso, 800u);  // ISOSpeed stands in for a missing PhotographicSensitivity
    // Comparing the optional itself tells a stored 0 from an absent field, since an empty optional
    // never equals 0.0f. GPS parts differ: there a zero denominator voids the position.
    EXPECT_EQ(s.focal_length, 0.0f);  // a zero denominator is present as 0
    EXPECT_EQ(s.width, 6000u);
    EXPECT_EQ(s.height, 4000u);  // as stored, never oriented
    EXPECT_EQ(s.orientation, 6);
    EXPECT_EQ(s.x_resolution, 300.0f);
    EXPECT_EQ(s.resolution_unit, 2);
    ASSERT_TRUE(s.taken_at);
    EXPECT_EQ(s.taken_at->source, DateSource::DateTimeOriginal);
}

TEST(Summary, TextEndsAtItsFirstNul) {
    // As cameras write them: a stray character after the terminator, a run
    // of terminators, no terminator at all, and padding before it.
    struct Case {
        Bytes stored;
        std::optional<std::string> shown;
    };
    const std::vector<Case> cases = {
        {{'N', 'o', 'k', 'i', 'a', 0, '2'}, "Nokia"},
        {{'N', '9', 0, 0}, "N9"},
        {{'E', '-', 'M', '1', ' ', ' ', ' ', 0}, "E-M1"},
        {{'S', 'O', 'N', 'Y'}, "SONY"},
        {{0, 'S', 'O', 'N', 'Y', 0}, std::nullopt},
        {{0, 0, 0, 0, 0}, std::nullopt},
    };
    // The count equals the stored size, so the bytes go in exactly as listed, with no terminator
    // supplied for SONY. Make and lens carry the same bytes because they sit in different
    // directories and must follow one rule.
    for (const Case& c : cases) {
        const auto tiff = ExifBuilder()
                              .raw(Ifd::Primary, 0x010F, 2, static_cast<std::uint32_t>(c.stored.size()), c.stored)
                              .raw(Ifd::Exif, 0xA434, 2, static_cast<std::uint32_t>(c.stored.size()), c.stored)
                              .build();
        const ExifSummary s = exif::summary(tiff);
        EXPECT_EQ(s.make, c.shown) << std::string(c.stored.begin(), c.stored.end());
        EXPECT_EQ(s.lens, c.shown) << std::string(c.stored.begin(), c.stored.end());
    }

    // The cut has to happen before make and model are joined; otherwise the NUL and the stray '2'
    // would end up inside the camera name.
    const auto nokia = ExifBuilder()
                           .raw(Ifd::Primary, 0x010F, 2, 7, {'N', 'o', 'k', 'i', 'a', 0, '2'})
                           .raw(Ifd::Primary, 0x0110, 2, 4, {'N', '9', 0, 0})
                           .build();
    EXPECT_EQ(exif::camera_identity(exif::summary(kavelon_test::jpeg_with_exif(tiny_jpeg(), nokia))), "Nokia N9");
}

// Text of nothing but spaces is trimmed to nothing and counts as absent, and so does a size tag
// with zero values. The numbers 28 and 100/1 would be plausible, so their type alone excludes
// them.
TEST(Summary, WrongKindsCountAsAbsent) {
    const auto tiff = ExifBuilder()
                          .ascii(Ifd::Primary, 0x010F, "   ")
                          .longs(Ifd::Exif, 0x829D, {28})            // FNumber must be RATIONAL
                          .rationals(Ifd::Exif, 0x8827, {{100, 1}})  // ISO must be SHORT or LONG
                          .shorts(Ifd::Exif, 0xA002, {})
                          .build();
    const ExifSummary s = exif::summary(tiff);
    EXPECT_FALSE(s.make);
    EXPECT_FALSE(s.f_number);
    EXPECT_FALSE(s.iso);
    EXPECT_FALSE(s.width);
}

// A JPEG without EXIF and an input of no bytes both give an empty summary, not an error, so
// callers need no separate check before asking.
TEST(Summary, NoExifHasEveryFieldAbsent) {
    EXPECT_TRUE(exif::summary(tiny_jpeg()).is_empty());
    EXPECT_TRUE(exif::summary(std::vector<std::uint8_t>{}).is_empty());
}

}  // namespace
