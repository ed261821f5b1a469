/*
 * Checks how much of a file the metadata readers take in and what they find there, using files
 * each test writes to its own temporary directory. Most tests about reading pass a counting parser
 * to the fallback reader, which parses a first part and, if the predicate calls the result empty,
 * may parse the whole file. The number of parses and the size of the last input then show which
 * path was taken. The remaining tests check prefix length, errors, file size and oriented
 * dimensions.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "kavelon_base/temp_dir.hpp"
#include "kavelon_image/metadata.hpp"
#include "support/image_builders.hpp"

namespace {

using namespace kavelon_image;
using kavelon_test::Bytes;
using kavelon_test::ExifBuilder;
using kavelon_test::Ifd;

// Opening truncates an existing file, so loops can reuse one name. The stream closes on return,
// which flushes the bytes before the test reads them back.
void write(const std::filesystem::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

struct Counted {
    int parses = 0;
    std::size_t last_size = 0;
};

// The returned callable keeps a reference to the counter, so the counter must outlive it. Counts
// add up over calls, which is why each case starts with a fresh one.
auto counting_date_reader(Counted& counted) {
    return [&counted](std::span<const std::uint8_t> bytes) {
        ++counted.parses;
        counted.last_size = bytes.size();
        return exif::capture_date(bytes);
    };
}
// True means that the parse found no date, which is what makes a second read worthwhile.
const auto holds_nothing = [](const std::optional<kavelon_domain::TakenAt>& t) { return !t.has_value(); };

TEST(BoundedRead, SecondReadOnlyWhenPrefixIsFullAndEmpty) {
    kavelon_base::TempDir dir;
    // One byte under the limit, the prefix is already the whole file and a second read could add
    // nothing. At exactly the limit the prefix is full, which looks the same as a longer file, so
    // the file is parsed again.
    for (const auto& [size, parses] : std::vector<std::pair<std::size_t, int>>{
             {metadata::kPrefixBytes - 1, 1}, {metadata::kPrefixBytes, 2}, {metadata::kPrefixBytes + 10, 2}}) {
        write(dir / "f.bin", Bytes(size, 0x55));
        Counted counted;
        const auto result = metadata::read_metadata_with_fallback(dir / "f.bin", counting_date_reader(counted), holds_nothing);
        ASSERT_TRUE(result) << size;
        // The outer result is a success and the inner one is empty: finding no date is not an
        // error.
        EXPECT_FALSE(*result);
        EXPECT_EQ(counted.parses, parses) << size;
        EXPECT_EQ(counted.last_size, size);
    }
}

// `count` profile segments of `size` bytes each right after the start
// marker, ahead of everything the JPEG had.
Bytes with_profiles_ahead(const Bytes& jpeg, int count, std::size_t size) {
    // The two-byte start marker must stay first for the output to remain a JPEG.
    Bytes out(jpeg.begin(), jpeg.begin() + 2);
    for (int i = 0; i < count; ++i) {
        // The length field is stored high byte first and counts its own two bytes but not the
        // marker. A size of 50000 gives 50002, or 0xC352, written as C3 52. The largest size that
        // fits is 0xFFFD, giving 0xFFFF.
        out.insert(out.end(), {0xFF, 0xE2, static_cast<std::uint8_t>((size + 2) >> 8), static_cast<std::uint8_t>(size + 2)});
        out.insert(out.end(), size, std::uint8_t{0x20});
    }
    out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
    return out;
}

// A JPEG's head is read up to its EXIF segment and frame header, however
// far those lie, and never again: the whole file holds nothing more for its
// metadata readers.
TEST(BoundedRead, JpegHeadEndsWhereItsSegmentsDo) {
    kavelon_base::TempDir dir;
    const Bytes rgb = kavelon_test::distinct_rgb(8, 8);
    const Bytes plain = kavelon_test::encode_jpeg(rgb, 8, 8);
    const Bytes dated =
        kavelon_test::jpeg_with_exif(plain, ExifBuilder().ascii(Ifd::Primary, 0x0132, "2020:01:01 00:00:00").build());
    const auto padded = [](Bytes b) {
        // The padding makes the file longer than the prefix, so a plain prefix read would be full
        // and an undated file would be parsed twice. One parse therefore shows that the JPEG head
        // was recognised.
        b.resize(metadata::kPrefixBytes * 3, 0);  // trailing bytes after EOI
        return b;
    };
    // Two segments of 50,004 bytes put 100,008 bytes ahead of the EXIF, and five of 65,537 put
    // 327,685 there. The expected parse counts rest on the prefix limit lying between these two.
    const struct {
        const char* name;
        Bytes file;
        bool dated;
        int parses;
    } cases[] = {
        {"dated", padded(dated), true, 1},
        {"no EXIF", padded(plain), false, 1},
        {"EXIF after 100 KB of profiles", padded(with_profiles_ahead(dated, 2, 50000)), true, 1},
        // Past the prefix the plain prefix and the whole-file read take over.
        {"EXIF after 320 KB of profiles", padded(with_profiles_ahead(dated, 5, 0xFFFD)), true, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write(dir / "a.jpg", c.file);
        Counted counted;
        const auto result = metadata::read_metadata_with_fallback(dir / "a.jpg", counting_date_reader(counted), holds_nothing);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->has_value(), c.dated);
        EXPECT_EQ(counted.parses, c.parses);
        // With a single parse the input must be shorter than the prefix, although the file is
        // longer. After two parses the last input was the whole file, so no such bound applies.
        if (c.parses == 1) {
            EXPECT_LT(counted.last_size, metadata::kPrefixBytes);
        }
        EXPECT_EQ(exif::dimensions_from_path(dir / "a.jpg"), Dimensions(8, 8));
    }
}

// A WebP whose EXIF chunk lies past the prefix, as writers put it after the
// image data.
Bytes webp_with_late_exif(const Bytes& tiff) {
    const Bytes rgb = kavelon_test::distinct_rgb(6, 4);
    return kavelon_test::webp_with_exif(kavelon_test::encode_webp_lossless(rgb, 6, 4), 6, 4, tiff, false,
                                        metadata::kPrefixBytes + 1000);
}

TEST(BoundedRead, TrailingMetadataFoundByTheWholeRead) {
    kavelon_base::TempDir dir;
    write(dir / "late.webp", webp_with_late_exif(ExifBuilder()
                                                     .ascii(Ifd::Primary, 0x0132, "2020:01:01 00:00:00")
                                                     .shorts(Ifd::Primary, 0x0112, {6})
                                                     .build()));
    Counted counted;
    const auto result = metadata::read_metadata_with_fallback(dir / "late.webp", counting_date_reader(counted), holds_nothing);
    ASSERT_TRUE(result && *result);
    // The first parse sees a prefix without the date, and the second sees the whole file.
    EXPECT_EQ(counted.parses, 2);
    // The oriented size comes from the header and the late block without
    // reading the pixels in between.
    EXPECT_EQ(exif::dimensions_from_path(dir / "late.webp"), Dimensions(4, 6));
}

TEST(BoundedRead, MissingFileIsAnIoError) {
    kavelon_base::TempDir dir;
    const auto prefix = metadata::read_metadata_prefix(dir / "none.jpg");
    ASSERT_FALSE(prefix);
    EXPECT_EQ(prefix.error(), std::errc::no_such_file_or_directory);
    // A missing file must fail here too. An empty summary would look like a readable file without
    // EXIF, which counts as a success.
    EXPECT_FALSE(exif::summary_from_path(dir / "none.jpg"));
    EXPECT_FALSE(exif::dimensions_from_path(dir / "none.jpg"));
}

TEST(BoundedRead, PrefixStopsAtTheLimit) {
    kavelon_base::TempDir dir;
    write(dir / "big.bin", Bytes(metadata::kPrefixBytes + 5, 1));
    write(dir / "small.bin", Bytes(10, 1));
    EXPECT_EQ(metadata::read_metadata_prefix(dir / "big.bin")->size(), metadata::kPrefixBytes);
    // A short file comes back at its own length, not padded to the limit.
    EXPECT_EQ(metadata::read_metadata_prefix(dir / "small.bin")->size(), 10u);
}

TEST(SummaryFromPath, CarriesFileSizeEvenWithoutExif) {
    kavelon_base::TempDir dir;
    const Bytes png = kavelon_test::rgb_png(kavelon_test::distinct_rgb(3, 3), 3, 3);
    write(dir / "p.png", png);
    const auto s = exif::summary_from_path(dir / "p.png");
    ASSERT_TRUE(s);
    EXPECT_EQ(s->file_size, png.size());
    EXPECT_FALSE(s->make);
    EXPECT_FALSE(s->taken_at);
}

TEST(DimensionsFromPath, HeaderAndOrientation) {
    kavelon_base::TempDir dir;
    const Bytes rgb = kavelon_test::distinct_rgb(6, 4);
    const Bytes png = kavelon_test::rgb_png(rgb, 6, 4);
    write(dir / "plain.png", png);
    // Code 8 is a quarter turn and swaps the sides, while code 2 in the JPEG below only mirrors
    // and leaves 6 x 4 as it is.
    write(dir / "turned.png", kavelon_test::png_with_exif(png, ExifBuilder().shorts(Ifd::Primary, 0x0112, {8}).build()));
    write(dir / "mirrored.jpg", kavelon_test::jpeg_with_exif(kavelon_test::encode_jpeg(rgb, 6, 4),
                                                             ExifBuilder().shorts(Ifd::Primary, 0x0112, {2}).build()));
    write(dir / "junk.jpg", Bytes(100, 7));
    EXPECT_EQ(exif::dimensions_from_path(dir / "plain.png"), Dimensions(6, 4));
    EXPECT_EQ(exif::dimensions_from_path(dir / "turned.png"), Dimensions(4, 6));
    EXPECT_EQ(exif::dimensions_from_path(dir / "mirrored.jpg"), Dimensions(6, 4));
    EXPECT_FALSE(exif::dimensions_from_path(dir / "junk.jpg"));
    // A directory exists but has no image header, so it must give no size, just as junk bytes do.
    EXPECT_FALSE(exif::dimensions_from_path(dir.path()));
}

TEST(DimensionsFromPath, FrameHeaderBeyondThePrefix) {
    // Profile segments ahead of the frame header push it past the prefix; the
    // size must still come from the header, turned by the EXIF orientation.
    kavelon_base::TempDir dir;
    const Bytes rgb = kavelon_test::distinct_rgb(6, 4);
    const Bytes jpeg = kavelon_test::jpeg_with_exif(kavelon_test::encode_jpeg(rgb, 6, 4),
                                                    ExifBuilder().shorts(Ifd::Primary, 0x0112, {6}).build());
    Bytes padded(jpeg.begin(), jpeg.begin() + 2);
    // The end of the EXIF segment is the start marker (2), the segment marker (2) and the length
    // from bytes 4 and 5, which includes itself. A length of 34 gives 38. This relies on the EXIF
    // segment coming directly after the start marker.
    const std::size_t app1_end = 2 + 2 + ((std::size_t{jpeg[4]} << 8) | jpeg[5]);
    padded.insert(padded.end(), jpeg.begin() + 2, jpeg.begin() + static_cast<std::ptrdiff_t>(app1_end));
    for (int i = 0; i < 5; ++i) {
        // 0xFFFF is the largest length a segment can state, leaving 65,533 bytes of payload once
        // the field itself is taken off. Five of these go between the EXIF and the frame header.
        padded.insert(padded.end(), {0xFF, 0xE2, 0xFF, 0xFF});
        padded.insert(padded.end(), 0xFFFF - 2, std::uint8_t{0x20});
    }
    padded.insert(padded.end(), jpeg.begin() + static_cast<std::ptrdiff_t>(app1_end), jpeg.end());
    // Guards the premise: if the limit grew past this file, the checks below would pass without
    // leaving the prefix.
    ASSERT_GT(padded.size(), metadata::kPrefixBytes);
    write(dir / "profiled.jpg", padded);
    // The same bytes must give the same size from memory and from the path.
    EXPECT_EQ(exif::dimensions(padded), Dimensions(4, 6));
    EXPECT_EQ(exif::dimensions_from_path(dir / "profiled.jpg"), Dimensions(4, 6));
}

}  // namespace
