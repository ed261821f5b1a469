// Real camera photographs, when scripts/fetch-corpus has put them into the
// build folder; the tests skip otherwise and never fetch them themselves.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "kavelon_image/metadata.hpp"
#include "support/exiv2_reference.hpp"

namespace {

using namespace kavelon_image;
namespace fs = std::filesystem;

const fs::path kWallpapers = fs::path(KAVELON_CORPUS_DIR) / "usr/share/wallpapers";

// A file that cannot be opened gives an empty vector, not an error.
std::vector<std::uint8_t> read_all(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A macro, because GTEST_SKIP returns from the function it stands in. It must come before the
// directory walk, whose iterator throws when the folder is missing.
#define REQUIRE_CORPUS()                                                                      \
    if (!fs::is_directory(kWallpapers)) GTEST_SKIP() << "no camera photographs in " << kWallpapers

// Both parsers get the same located block, so this compares how the block is read, not how it is
// found. Photographs without a block are passed over.
TEST(CameraFiles, ReadingsAsTheLibraryReaderGivesThem) {
    REQUIRE_CORPUS();
    int files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(kWallpapers)) {
        if (entry.path().extension() != ".jpg") continue;
        const auto bytes = read_all(entry.path());
        const auto block = exif::locate_block(bytes);
        if (!block) continue;
        const auto ours = exif::parse_block(*block);
        const auto library = kavelon_test::exiv2_parse_block(*block);
        // Fatal, because the checks below dereference both results.
        ASSERT_TRUE(ours && library) << entry.path();
        EXPECT_EQ(exif::summary(*ours), exif::summary(*library)) << entry.path();
        EXPECT_EQ(gps::gps_coordinates(*ours), gps::gps_coordinates(*library)) << entry.path();
        EXPECT_EQ(exif::dimensions(bytes, &*ours), exif::dimensions(bytes, &*library)) << entry.path();
        ++files;
    }
    // Without this count, a folder in which no photograph has a block would pass with nothing
    // compared.
    EXPECT_GT(files, 0);
}

// Goes through the path-based reader, which opens the file itself, while the test above works on
// bytes already in memory.
TEST(CameraFiles, KnownCameras) {
    REQUIRE_CORPUS();
    struct Known {
        const char* file;
        const char* make;
        const char* model;
        const char* identity;
    };
    const Known known[] = {
        {"BytheWater/contents/images/1920x1080.jpg", "Nokia", "N9", "Nokia N9"},
        {"ColorfulCups/contents/images/2560x1600.jpg", "SONY", "NEX-3N", "SONY NEX-3N"},
        {"ColdRipple/contents/images/1920x1080.jpg", "OLYMPUS IMAGING CORP.", "E-M1", "OLYMPUS IMAGING CORP. E-M1"},
    };
    for (const Known& k : known) {
        const auto summary = exif::summary_from_path(kWallpapers / k.file);
        ASSERT_TRUE(summary) << k.file;
        EXPECT_EQ(summary->make, k.make) << k.file;
        EXPECT_EQ(summary->model, k.model) << k.file;
        EXPECT_EQ(exif::camera_identity(*summary), k.identity) << k.file;
    }
    // The large block with its maker note: capture time and position.
    const auto sony = read_all(kWallpapers / known[1].file);
    const auto taken = exif::capture_date(sony);
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->source, kavelon_domain::DateSource::DateTimeOriginal);
    // Whole days times 86400 seconds, plus the time of day 14:25:26.
    EXPECT_EQ(taken->timestamp.seconds, 16189LL * 86400 + 14 * 3600 + 25 * 60 + 26);
    // Only the presence of a position is checked, not its value.
    EXPECT_TRUE(gps::gps_coordinates(sony));
}

}  // namespace
