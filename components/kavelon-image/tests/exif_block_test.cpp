/*
 * Checks how Exif blocks are read when they carry maker notes, damaged entries, unusual value
 * types or a cut end. One group of tests builds blocks around a fixed set of camera fields and
 * expects exact readings from them. The other parses the same bytes with this project's reader and
 * with an Exiv2 reference, reduces both results to a Readings value and compares the two, so its
 * expectations come from the reference and not from numbers written here. ExifBuilder supplies the
 * blocks for both groups.
 */
#include <gtest/gtest.h>

#include <functional>

#include "kavelon_image/metadata.hpp"
#include "kavelon_image/orientation.hpp"
#include "support/exiv2_reference.hpp"
#include "support/image_builders.hpp"

namespace {

using namespace kavelon_image;
using kavelon_domain::DateSource;
using kavelon_test::Bytes;
using kavelon_test::ExifBuilder;
using kavelon_test::Ifd;

constexpr std::uint16_t kMakerNote = 0x927C;

// A maker note as cameras write one: a signature, then an IFD of the
// maker's own tags whose numbers clash with the standard ones (a date, an
// orientation, a size), and values that only the maker's reader knows.
Bytes maker_note() {
    // Twelve bytes of signature come first, so the maker's directory does not start at the
    // beginning of the note.
    Bytes note = {'S', 'O', 'N', 'Y', ' ', 'D', 'S', 'C', ' ', 0, 0, 0};
    // Low byte first, whatever the byte order of the block the note is later put into.
    const auto put16 = [&](std::uint16_t v) { note.insert(note.end(), {std::uint8_t(v), std::uint8_t(v >> 8)}); };
    const auto put32 = [&](std::uint32_t v) {
        put16(static_cast<std::uint16_t>(v));
        put16(static_cast<std::uint16_t>(v >> 16));
    };
    put16(4);
    for (const std::uint16_t tag : {0x0112, 0x0132, 0xA002, 0x9003}) {
        put16(tag);
        // Type 3 is SHORT and 4 is LONG. The false orientation is a well-formed entry with value
        // 6, which differs from the real 8, so a mix-up would show. The other three claim
        // 0x0FFFFFFF LONGs, nearly 1 GiB, far more than the note holds.
        put16(tag == 0x0112 ? 3 : 4);
        put32(tag == 0x0112 ? 1 : 0x0FFFFFFF);
        put32(6);
    }
    // Zero as the offset of the next directory ends the chain.
    put32(0);
    note.resize(note.size() + 3000, 0xA5);
    return note;
}

// The block whose readings expect_camera_readings() knows by heart; change a value here and the
// helper must follow. The two dates differ on purpose, so the reading shows which tag was used.
// Tests add their maker note or damaged entry to a fresh copy.
ExifBuilder camera_block() {
    ExifBuilder b;
    b.ascii(Ifd::Primary, 0x010F, "SONY")
        .ascii(Ifd::Primary, 0x0110, "NEX-3N")
        .shorts(Ifd::Primary, 0x0112, {8})
        .ascii(Ifd::Primary, 0x0132, "2015:11:17 19:27:07")
        .ascii(Ifd::Exif, 0x9003, "2014:04:29 14:25:26")
        .rationals(Ifd::Exif, 0x829D, {{56, 10}})
        .longs(Ifd::Exif, 0xA002, {2560})
        .longs(Ifd::Exif, 0xA003, {1600})
        .rationals(Ifd::Gps, 0x0002, {{56, 1}, {9, 1}, {0, 1}})
        .ascii(Ifd::Gps, 0x0001, "N")
        .rationals(Ifd::Gps, 0x0004, {{10, 1}, {12, 1}, {36, 1}})
        .ascii(Ifd::Gps, 0x0003, "E");
    return b;
}

void expect_camera_readings(const Bytes& tiff, const char* what) {
    const auto date = exif::capture_date(tiff);
    // ASSERT leaves only this helper, which protects the dereferences below; a caller looping over
    // several blocks still goes on to the next one.
    ASSERT_TRUE(date) << what;
    EXPECT_EQ(date->source, DateSource::DateTimeOriginal) << what;
    // 16189 days after the epoch is 29 April 2014. The time of day is taken as written, with no
    // zone offset.
    EXPECT_EQ(date->timestamp.seconds, 16189LL * 86400 + 14 * 3600 + 25 * 60 + 26) << what;
    const auto gps = gps::gps_coordinates(tiff);
    ASSERT_TRUE(gps) << what;
    // 56 degrees and 9 minutes: 56 + 9 / 60 = 56.15.
    EXPECT_DOUBLE_EQ(gps->latitude, 56.15) << what;
    const ExifSummary s = exif::summary(tiff);
    EXPECT_EQ(s.make, "SONY") << what;
    EXPECT_EQ(s.orientation, 8) << what;
    EXPECT_EQ(s.width, 2560u) << what;
    EXPECT_FLOAT_EQ(s.f_number.value_or(0), 5.6f) << what;
    // Orientation 8 is a quarter turn, so the stored 2560 x 1600 is reported as 1600 x 2560, while
    // the summary above keeps the stored width.
    EXPECT_EQ(exif::dimensions(tiff), Dimensions(1600, 2560)) << what;
    EXPECT_EQ(orientation::read_orientation(tiff), 8) << what;
}

TEST(ExifBlock, MakerNoteIsNeverTakenForTheStandardTags) {
    expect_camera_readings(camera_block().raw(Ifd::Exif, kMakerNote, 7, 0, maker_note()).build(), "maker note");
}

TEST(ExifBlock, DamageBesideTheTagsReadHidesNothing) {
    // Each block holds every field above intact, next to one damaged entry
    // that nothing here reads.
    const Bytes note = maker_note();
    // The two overflow cases are chosen to look harmless in 32-bit arithmetic: 0x40000001 LONGs of
    // 4 bytes wrap to a size of 4, and 0x20000001 RATIONALs of 8 bytes wrap to 8. A size check has
    // to be made in a wider type, or by division, to notice them.
    const std::vector<std::pair<const char*, ExifBuilder>> damaged = {
        {"maker note count past the block", camera_block().raw(Ifd::Exif, kMakerNote, 7, 0x7FFFFFFF, note)},
        {"LONG list whose size overflows", camera_block().raw(Ifd::Exif, 0x9209, 4, 0x40000001, Bytes(8, 1))},
        {"RATIONAL list whose size overflows", camera_block().raw(Ifd::Primary, 0x011B, 5, 0x20000001, Bytes(8, 1))},
        {"unknown value type", camera_block().raw(Ifd::Exif, 0x9286, 0x55, 12, Bytes(12, 'x'))},
        {"thumbnail directory of garbage", camera_block().raw(Ifd::Thumbnail, 0x0201, 4, 0xFFFFFFFF, Bytes(4, 0xFF))},
        {"interoperability pointer past the block", camera_block().raw(Ifd::Exif, 0xA005, 4, 1, {0xF0, 0xFF, 0xFF, 0})},
    };
    for (const auto& [what, builder] : damaged) expect_camera_readings(builder.build(), what);
}

// Everything the program reads of a block.
struct Readings {
    std::optional<kavelon_domain::TakenAt> taken_at;
    std::optional<kavelon_domain::GpsCoordinates> gps;
    ExifSummary summary;
    // Kept optional and read straight from the tag, because read_orientation() answers 1 for a
    // block without a usable value and would hide the difference between absent and 1.
    std::optional<std::uint32_t> orientation;
    // Compares every member, so a field added to this struct joins the comparison by itself;
    // PrintTo() has to be extended by hand.
    friend bool operator==(const Readings&, const Readings&) = default;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// Readings. An absent orientation prints as 0 and the date's source is not printed, so two
// readings can differ and still print alike.
void PrintTo(const Readings& r, std::ostream* os) {
    *os << "date " << (r.taken_at ? std::to_string(r.taken_at->timestamp.seconds) : "none") << ", gps "
        << (r.gps ? std::to_string(r.gps->latitude) + " " + std::to_string(r.gps->longitude) : "none")
        << ", make " << r.summary.make.value_or("none") << ", model " << r.summary.model.value_or("none")
        << ", lens " << r.summary.lens.value_or("none") << ", width " << r.summary.width.value_or(0)
        << ", iso " << r.summary.iso.value_or(0) << ", f " << r.summary.f_number.value_or(-1)
        << ", orientation " << r.orientation.value_or(0);
}

// A block that cannot be read gives what one without a field gives.
Readings readings(const std::optional<ExifData>& exif) {
    if (!exif) return {};
    // Both parsers' results pass through these same accessors, so a mismatch points at the parsing
    // and not at the interpretation.
    return Readings{exif::capture_date(*exif), gps::gps_coordinates(*exif), exif::summary(*exif),
                    exif->integer(ExifDirectory::Primary, 0x0112)};
}

void expect_library_readings(std::span<const std::uint8_t> block, const std::string& what) {
    // A block that one reader rejects and the other finds empty counts as agreement, since both
    // give default readings.
    EXPECT_EQ(readings(exif::parse_block(block)), readings(kavelon_test::exiv2_parse_block(block))) << what;
}

// Blocks as cameras and damaged files hold them.
std::vector<std::pair<std::string, Bytes>> sample_blocks() {
    const Bytes note = maker_note();
    const auto both_orders = [](const std::function<ExifBuilder(ExifBuilder)>& fill) {
        // Each recipe runs twice, with false for little-endian and true for big-endian, so both
        // orders hold the same fields.
        return std::pair{fill(ExifBuilder(false)).build(), fill(ExifBuilder(true)).build()};
    };
    // The lambdas may hold the note by reference because they all run before this function
    // returns.
    std::vector<std::pair<std::string, std::function<ExifBuilder(ExifBuilder)>>> fills = {
        {"camera", [&](ExifBuilder b) {
             // Unlike camera_block(), this one has a west longitude (10 + 12 / 60 + 36 / 3600 =
             // 10.21), fractional seconds in the latitude and a thumbnail date under the same tag
             // number as the primary one.
             return b.ascii(Ifd::Primary, 0x010F, "SONY")
                 .shorts(Ifd::Primary, 0x0112, {6})
                 .rationals(Ifd::Primary, 0x011A, {{72, 1}})
                 .shorts(Ifd::Primary, 0x0128, {2})
                 .ascii(Ifd::Primary, 0x0132, "2015:11:17 19:27:07")
                 .ascii(Ifd::Exif, 0x9003, "2014:04:29 14:25:26")
                 .rationals(Ifd::Exif, 0x829A, {{1, 60}})
                 .shorts(Ifd::Exif, 0x8827, {400})
                 .rationals(Ifd::Exif, 0x920A, {{160, 10}})
                 .ascii(Ifd::Exif, 0xA434, "E PZ 16-50mm F3.5-5.6 OSS")
                 .shorts(Ifd::Exif, 0xA002, {2560})
                 .shorts(Ifd::Exif, 0xA003, {1600})
                 .raw(Ifd::Exif, kMakerNote, 7, static_cast<std::uint32_t>(note.size()), note)
                 .rationals(Ifd::Gps, 0x0002, {{56, 1}, {9, 1}, {1234, 100}})
                 .ascii(Ifd::Gps, 0x0001, "N")
                 .rationals(Ifd::Gps, 0x0004, {{10, 1}, {12, 1}, {36, 1}})
                 .ascii(Ifd::Gps, 0x0003, "W")
                 .ascii(Ifd::Thumbnail, 0x0132, "2001:01:01 00:00:00");
         }},
        {"padded texts", [](ExifBuilder b) {
             // Covers text after a terminator, double terminators, no terminator at all, and a
             // date of 19 characters padded with five zeros to 24.
             return b.raw(Ifd::Primary, 0x010F, 2, 7, {'N', 'o', 'k', 'i', 'a', 0, '2'})
                 .raw(Ifd::Primary, 0x0110, 2, 4, {'N', '9', 0, 0})
                 .raw(Ifd::Exif, 0xA434, 2, 3, {'A', 'B', 'C'})
                 .raw(Ifd::Exif, 0x9003, 2, 24, Bytes{'2', '0', '1', '2', ':', '0', '1', ':', '0', '2', ' ', '0',
                                                       '3', ':', '0', '4', ':', '0', '5', 0, 0, 0, 0, 0});
         }},
        {"other kinds", [](ExifBuilder b) {
             // The fields arrive in types other than the usual ones, such as text as UNDEFINED or
             // BYTE and a speed as RATIONAL. The orientation 0x10006 would turn into a plausible 6
             // if it were cut to 16 bits.
             return b.raw(Ifd::Primary, 0x010F, 7, 5, {'C', 'a', 'n', 'o', 'n'})
                 .raw(Ifd::Primary, 0x0110, 1, 3, {1, 2, 3})
                 .raw(Ifd::Exif, 0xA434, 8, 2, {0xFF, 0xFF, 2, 0})
                 .longs(Ifd::Exif, 0x829D, {28})
                 .rationals(Ifd::Exif, 0x8827, {{100, 1}})
                 .longs(Ifd::Primary, 0x0112, {0x10006})
                 .raw(Ifd::Primary, 0x011A, 10, 1, {0xFF, 0xFF, 0xFF, 0xFF, 2, 0, 0, 0})
                 .shorts(Ifd::Gps, 0x0002, {55, 45, 0});
         }},
        {"values outside the block", [](ExifBuilder b) {
             // A value larger than four bytes is reached through an offset, so these entries point
             // or run past the end. The width's count again wraps to 4 bytes in 32 bits. Only the
             // date in 0x0132 is intact.
             return b.raw(Ifd::Primary, 0x010F, 2, 40, {0xF0, 0xFF, 0, 0})
                 .raw(Ifd::Exif, 0x9003, 2, 20, {0x00, 0xFF, 0xFF, 0xFF})
                 .raw(Ifd::Primary, 0x0110, 2, 0xFFFFFFFF, {8, 0, 0, 0})
                 .raw(Ifd::Exif, 0xA002, 4, 0x40000001, {8, 0, 0, 0})
                 .raw(Ifd::Primary, 0x0112, 3, 0, {})
                 .ascii(Ifd::Primary, 0x0132, "2020:01:01 00:00:00");
         }},
        {"empty values", [](ExifBuilder b) {
             // Covers a zero count, a reference that is only a terminator, and a longitude whose
             // degrees have a zero denominator.
             return b.raw(Ifd::Primary, 0x010F, 2, 0, {})
                 .raw(Ifd::Gps, 0x0001, 2, 1, {0})
                 .rationals(Ifd::Gps, 0x0002, {{1, 1}, {2, 1}, {3, 1}})
                 .rationals(Ifd::Gps, 0x0004, {{1, 0}, {2, 1}, {3, 1}});
         }},
    };
    std::vector<std::pair<std::string, Bytes>> out;
    for (const auto& [name, fill] : fills) {
        auto [little, big] = both_orders(fill);
        // The byte order goes into the name because a failure message shows nothing else to tell
        // the two variants apart.
        out.emplace_back(name + " (little-endian)", little);
        out.emplace_back(name + " (big-endian)", big);
    }
    return out;
}

TEST(ExifBlock, ReadingsAsTheLibraryReaderGivesThem) {
    for (const auto& [name, block] : sample_blocks()) expect_library_readings(block, name);
}

TEST(ExifBlock, EveryCutReadsAsTheLibraryReaderReadsIt) {
    // A block cut anywhere, as a damaged file or a short read leaves it.
    for (const auto& [name, block] : sample_blocks()) {
        // Starts at an empty block and stops short of the full one, which the test above covers.
        // The limit of 700 keeps the run short, as the camera block alone carries a maker note of
        // 3066 bytes.
        for (std::size_t cut = 0; cut < std::min<std::size_t>(block.size(), 700); ++cut) {
            expect_library_readings(std::span(block.data(), cut), name + " cut at " + std::to_string(cut));
        }
    }
}

}  // namespace
