/*
 * Checks how scanned local photos become a gallery, from single items through whole builds to
 * reading EXIF out of files. Builds get their metadata from a provider function, so a test can
 * choose capture times, count reads and stop the work at a known point. Stop and progress
 * callbacks are plain lambdas over local counters, which shows the order in which the build asks,
 * reads and reports. The last test writes small files and reads them back.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "kavelon_base/temp_dir.hpp"
#include "kavelon_domain/photo_key.hpp"
#include "kavelon_gallery/gallery.hpp"

namespace kavelon_gallery {
namespace {

using kavelon_domain::DateSource;
using kavelon_domain::DayGroup;
using kavelon_domain::SortSpec;
using kavelon_domain::TakenAt;
using kavelon_domain::Timestamp;
using kavelon_local::LocalPhoto;

const std::filesystem::path kRoot = "/photos";

// One time fills three fields: taken_at and file_time in seconds and the last field in
// nanoseconds, so 5 becomes 5'000'000'000 there.
LocalPhoto photo(std::string name, std::int64_t file_time, std::uint64_t size = 100) {
    return LocalPhoto{kRoot / name, name,      TakenAt{Timestamp(file_time), DateSource::FileModified},
                      size,         file_time, file_time * 1'000'000'000};
}

// Capture times by file name; every other photo has no EXIF.
MetadataProvider exif_times(std::vector<std::pair<std::string, std::int64_t>> times) {
    // The list is moved into the lambda, so the provider owns it and may outlive this call. A
    // photo without a match gets empty metadata; with a repeated name the last time wins.
    return [times = std::move(times)](const LocalPhoto& p) {
        ExifMetadata m;
        for (const auto& [name, t] : times) {
            if (p.name == name) m.taken_at = TakenAt{Timestamp(t), DateSource::DateTimeOriginal};
        }
        return m;
    };
}

std::vector<std::string> names(const Gallery& g) {
    std::vector<std::string> out;
    for (const auto& i : g.items) out.push_back(i.name);
    return out;
}

// A JPEG that holds only an EXIF block with DateTimeOriginal.
std::string jpeg_with_datetime_original(const std::string& when) {
    // The explicit lengths keep the zero bytes, at which a plain literal would be cut. "II" means
    // low byte first, and the 8 is the offset of the first directory, right behind this header.
    std::string tiff = std::string("II*\0", 4) + std::string("\x08\0\0\0", 4);
    const auto u16 = [](std::uint16_t v) { return std::string{char(v & 0xFF), char(v >> 8)}; };
    const auto u32 = [&](std::uint32_t v) { return u16(v & 0xFFFF) + u16(v >> 16); };
    // A directory with one entry takes 2 + 12 + 4 = 18 bytes. This one starts at 8, so the next
    // starts at 26, the value stored in the pointer.
    tiff += u16(1) + u16(0x8769) + u16(4) + u32(1) + u32(26) + u32(0);   // IFD0: Exif pointer
    // Starting at 26 and 18 bytes long, this directory ends at 44, where the date text lies. The
    // count 20 is 19 characters plus the closing zero, so the caller's text must have exactly 19.
    tiff += u16(1) + u16(0x9003) + u16(2) + u32(20) + u32(44) + u32(0);  // Exif IFD
    tiff += when + std::string(1, '\0');
    const std::string app1 = std::string("Exif\0\0", 6) + tiff;
    // The segment length counts its own two bytes but not the marker. It is written high byte
    // first, unlike the TIFF numbers.
    const std::size_t length = app1.size() + 2;
    return std::string("\xFF\xD8\xFF\xE1", 4) + char(length >> 8) + char(length & 0xFF) + app1 +
           std::string("\xFF\xD9", 2);
}

TEST(LocalItem, FieldsFromScanAndMetadata) {
    ExifMetadata m;
    m.gps = kavelon_domain::GpsCoordinates{55.75, 37.62};
    m.dimensions = kavelon_domain::Dimensions{4000, 6000};
    LocalPhoto p = photo("Отпуск 1.jpg", 500, 4242);
    // The path now lies in a subfolder while the name stays, so the checks tell apart what comes
    // from the path (id, path_text) and what from the name.
    p.path = kRoot / "2024" / "Отпуск 1.jpg";
    const GalleryItem i = GalleryItem::from_local(kRoot, p, m);
    EXPECT_EQ(i.id.text(), kavelon_domain::PhotoKey::local(kRoot, p.path).text());
    EXPECT_EQ(i.name, "Отпуск 1.jpg");
    EXPECT_EQ(i.media_path, p.path);
    EXPECT_EQ(i.path_text, "/photos/2024/Отпуск 1.jpg");
    EXPECT_EQ(i.taken_at, p.taken_at);  // no EXIF time: the file's own
    EXPECT_EQ(i.fingerprint, (kavelon_domain::MediaFingerprint{4242, 500, "Отпуск 1.jpg"}));
    EXPECT_EQ(i.size, 4242u);
    EXPECT_EQ(i.gps, m.gps);
    EXPECT_EQ(i.dimensions, m.dimensions);
    EXPECT_FALSE(i.version || i.hash);
}

TEST(LocalItem, PathTextReplacesInvalidUtf8) {
    LocalPhoto p = photo("x.jpg", 0);
    // The byte FF can never occur in UTF-8; one replacement character, EF BF BD, is expected in
    // its place.
    p.path = kRoot / std::string("bad\xFF.jpg");
    EXPECT_EQ(GalleryItem::from_local(kRoot, p, {}).path_text, "/photos/bad\xEF\xBF\xBD.jpg");
}

TEST(LocalGallery, ExifTimeWinsOverFileTime) {
    std::vector<LocalPhoto> scan{photo("a.jpg", 300), photo("b.jpg", 200), photo("c.jpg", 100)};
    const auto g = build_local_gallery_until(
        kRoot, scan, SortSpec{}, [] { return false; }, exif_times({{"a.jpg", 50}}));
    ASSERT_TRUE(g);
    // The EXIF time 50 moves a.jpg from last to first; c.jpg and b.jpg keep their file times 100
    // and 200.
    EXPECT_EQ(names(*g), (std::vector<std::string>{"a.jpg", "c.jpg", "b.jpg"}));
    EXPECT_EQ(g->items[0].taken_at.source, DateSource::DateTimeOriginal);
    EXPECT_EQ(g->items[1].taken_at.source, DateSource::FileModified);
    EXPECT_EQ(g->day_groups, (std::vector<DayGroup>{{0, {0, 1, 2}}}));
    EXPECT_TRUE(g->similar.empty());
    EXPECT_FALSE(g->similarity_threshold);
}

TEST(LocalGallery, BuiltIdsMatchSingleItems) {
    const std::vector<LocalPhoto> scan{photo("a.jpg", 1), photo("Отпуск 50%.jpg", 2)};
    const auto g = build_local_gallery_until(
        kRoot, scan, SortSpec{}, [] { return false; }, exif_times({}));
    ASSERT_TRUE(g);
    ASSERT_EQ(g->items.size(), scan.size());
    for (const LocalPhoto& p : scan) {
        SCOPED_TRACE(p.name);
        const auto built = std::ranges::find(g->items, p.name, &GalleryItem::name);
        ASSERT_NE(built, g->items.end());
        // The build has to give the same id as from_local does alone, including for names with
        // Cyrillic letters, a space or a percent sign.
        EXPECT_EQ(built->id.text(), GalleryItem::from_local(kRoot, p, {}).id.text());
    }
}

TEST(LocalGallery, EmptyScanGivesEmptyGallery) {
    int calls = 0;
    const auto g = build_local_gallery_progress(
        kRoot, {}, SortSpec{}, [] { return false; }, [&](std::size_t, std::size_t) { ++calls; },
        exif_times({}));
    ASSERT_TRUE(g);
    EXPECT_TRUE(g->items.empty() && g->day_groups.empty() && g->similar.empty());
    // With nothing to build, progress is not called even once, so a caller gets no 0 of 0.
    EXPECT_EQ(calls, 0);
}

TEST(LocalGallery, StopAndProgress) {
    const std::vector<LocalPhoto> scan{photo("a.jpg", 1), photo("b.jpg", 2), photo("c.jpg", 3)};

    std::vector<std::pair<std::size_t, std::size_t>> reports;
    const auto progress = [&](std::size_t built, std::size_t total) { reports.emplace_back(built, total); };
    ASSERT_TRUE(build_local_gallery_progress(
        kRoot, scan, SortSpec{}, [] { return false; }, progress, exif_times({})));
    // Progress comes once per photo, with the count already including it.
    EXPECT_EQ(reports, (std::vector<std::pair<std::size_t, std::size_t>>{{1, 3}, {2, 3}, {3, 3}}));

    reports.clear();
    int metadata_reads = 0;
    const MetadataProvider counting = [&](const LocalPhoto&) {
        ++metadata_reads;
        return ExifMetadata{};
    };
    EXPECT_FALSE(build_local_gallery_progress(
        kRoot, scan, SortSpec{}, [] { return true; }, progress, counting));
    EXPECT_TRUE(reports.empty());
    // The stop is asked before the first read, so a build cancelled from the start touches no
    // metadata.
    EXPECT_EQ(metadata_reads, 0);

    // A stop asked for after the second photo: its metadata is the last read.
    int asked = 0;
    // The first two questions get "go on" and the third "stop". Two reads then mean one question
    // before each photo, and the two photos already built are discarded.
    EXPECT_FALSE(build_local_gallery_progress(
        kRoot, scan, SortSpec{}, [&] { return ++asked > 2; }, progress, counting));
    EXPECT_EQ(metadata_reads, 2);
    EXPECT_EQ(reports.size(), 2u);
}

// Metadata read ahead on several threads: the same items in the same
// order and the same progress as one read after another, and a stop still
// ends the build with little read past it.
TEST(LocalGallery, ReadAheadKeepsItemsAndProgress) {
    std::vector<LocalPhoto> scan;
    // File times fall from 1000 to 301 as the number rises, so the scan is in the reverse of the
    // sorted order.
    for (int i = 0; i < 700; ++i) scan.push_back(photo("p" + std::to_string(i) + ".jpg", 1000 - i));
    // Atomic because the provider runs on several reader threads at once.
    std::atomic<int> reads{0};
    const MetadataProvider every_third = [&](const LocalPhoto& p) {
        ++reads;
        ExifMetadata m;
        const int n = std::stoi(p.name.substr(1));
        // The times are scattered but distinct: 7919 shares no factor with 700, so no two numbers
        // leave the same remainder. Photo 3 gets 5000 + 657. All lie above the file times, so
        // there are no ties and the expected order is fixed.
        if (n % 3 == 0) m.taken_at = TakenAt{Timestamp(5000 + (n * 7919) % 700), DateSource::DateTimeOriginal};
        if (n % 5 == 0) m.dimensions = kavelon_domain::Dimensions{static_cast<std::uint32_t>(n), 10};
        return m;
    };
    const auto build = [&](std::size_t readers, std::vector<std::pair<std::size_t, std::size_t>>& reports) {
        return build_local_gallery_progress(
            kRoot, scan, SortSpec{}, [] { return false; },
            [&](std::size_t built, std::size_t total) { reports.emplace_back(built, total); }, every_third, readers);
    };
    std::vector<std::pair<std::size_t, std::size_t>> alone_reports, pooled_reports;
    const auto alone = build(1, alone_reports);
    const auto pooled = build(6, pooled_reports);
    ASSERT_TRUE(alone && pooled);
    EXPECT_EQ(names(*pooled), names(*alone));
    for (std::size_t i = 0; i < alone->items.size(); ++i) {
        EXPECT_EQ(pooled->items[i].taken_at, alone->items[i].taken_at) << i;
        EXPECT_EQ(pooled->items[i].dimensions, alone->items[i].dimensions) << i;
    }
    // Reads may finish in any order, but reports must still count up one by one.
    EXPECT_EQ(pooled_reports, alone_reports);

    // The two full builds above have already counted their reads.
    reads = 0;
    std::atomic<int> asked{0};
    pooled_reports.clear();
    EXPECT_FALSE(build_local_gallery_progress(
        kRoot, scan, SortSpec{}, [&] { return ++asked > 300; }, [](std::size_t, std::size_t) {}, every_third, 6));
    // Readers work ahead, so the count may pass the 300 allowed questions; it only has to stay
    // below the whole scan.
    EXPECT_LT(reads.load(), 700) << "the readers stop with the build";
}

TEST(ExifMetadataRead, BoundedReadOfARealFile) {
    kavelon_base::TempDir dir;
    const auto with_exif = dir / "with.jpg";
    const auto without = dir / "without.jpg";
    // The temporary stream closes at the end of the statement, so the bytes are on file before the
    // read below.
    std::ofstream(with_exif, std::ios::binary) << jpeg_with_datetime_original("2024:05:17 14:32:09");
    std::ofstream(without, std::ios::binary) << std::string("\xFF\xD8\xFF\xD9", 4);

    const auto read = ExifMetadata::read_from_path(with_exif);
    ASSERT_TRUE(read);
    // The EXIF text has no zone and is taken as UTC: day 19860 times 86400, plus 52329 seconds for
    // 14:32:09.
    EXPECT_EQ(read->taken_at, (TakenAt{Timestamp(1715956329), DateSource::DateTimeOriginal}));

    const auto plain = ExifMetadata::read_from_path(without);
    // A readable file without EXIF is a success with empty fields; only the missing file below
    // gives no value.
    ASSERT_TRUE(plain);
    EXPECT_FALSE(plain->taken_at || plain->gps);

    EXPECT_FALSE(ExifMetadata::read_from_path(dir / "missing.jpg"));
    LocalPhoto missing = photo("missing.jpg", 7);
    missing.path = dir / "missing.jpg";
    // read_from_local turns the failed read into empty metadata, so one vanished file does not
    // fail the caller.
    EXPECT_EQ(ExifMetadata::read_from_local(missing), ExifMetadata{});
}

}  // namespace
}  // namespace kavelon_gallery
