/*
 * Checks the sample images on disk: the first bytes of three files must carry the signature of
 * their format, and one JPEG must hold a known capture time in its Exif data.
 */
#include <gtest/gtest.h>

#include <exiv2/exiv2.hpp>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

std::vector<unsigned char> read(const char* name) {
    std::ifstream in(std::filesystem::path(KAVELON_FIXTURES_DIR) / "images" / name, std::ios::binary);
    // A file that cannot be opened gives an empty vector, so the tests check the size before they
    // index any byte.
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST(FixtureImages, EachFormatIsWhatItsNameSays) {
    const auto jpeg = read("scene.jpg");
    ASSERT_GE(jpeg.size(), 4u);
    EXPECT_EQ(jpeg[0], 0xFF);
    EXPECT_EQ(jpeg[1], 0xD8);
    const auto png = read("scene.png");
    ASSERT_GE(png.size(), 8u);
    // The letters follow a first byte that is not text.
    EXPECT_EQ(std::string(png.begin() + 1, png.begin() + 4), "PNG");
    const auto webp = read("scene.webp");
    ASSERT_GE(webp.size(), 12u);
    EXPECT_EQ(std::string(webp.begin(), webp.begin() + 4), "RIFF");
    // Bytes 4 to 7 hold the RIFF size, which varies with the file.
    EXPECT_EQ(std::string(webp.begin() + 8, webp.begin() + 12), "WEBP");
}

TEST(FixtureImages, ExifJpegCarriesDateTimeOriginal) {
    const auto path = std::filesystem::path(KAVELON_FIXTURES_DIR) / "images" / "exif-datetime-original.jpg";
    // Exiv2 reports an unreadable file by throwing; catching it puts its message into the failure.
    try {
        auto image = Exiv2::ImageFactory::open(path.string());
        ASSERT_TRUE(image.get() != nullptr);
        image->readMetadata();
        const auto& exif = image->exifData();
        const auto it = exif.findKey(Exiv2::ExifKey("Exif.Photo.DateTimeOriginal"));
        ASSERT_NE(it, exif.end());
        EXPECT_EQ(it->toString(), "2024:05:17 14:32:09");
    } catch (const Exiv2::Error& e) {
        FAIL() << e.what();
    }
}

}  // namespace
