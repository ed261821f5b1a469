/*
 * Pins down how an extension is cut from a path, which extensions count as images, and how
 * ScanOptions applies its own list on top of the same cutting rule; everything works on text
 * alone, without touching the disk.
 */
#include <gtest/gtest.h>

#include "kavelon_local/format.hpp"
#include "kavelon_local/scan.hpp"

namespace {

using namespace kavelon_local;

TEST(PathExtension, TakenFromTheFinalOrdinaryName) {
    EXPECT_EQ(path_extension("photo.JPG"), "JPG");
    EXPECT_EQ(path_extension("/a/archive.jpg.zip"), "zip");
    EXPECT_EQ(path_extension("/a/.jpg"), std::nullopt);
    // A dot at the very start opens no extension, but the second dot here does, leaving jpg after
    // the stem ".".
    EXPECT_EQ(path_extension("/a/..jpg"), "jpg");
    // A trailing dot yields an empty extension, which is distinct from having none; neither is
    // accepted as an image.
    EXPECT_EQ(path_extension("/a/photo."), "");
    EXPECT_EQ(path_extension("/a/.."), std::nullopt);
    EXPECT_EQ(path_extension("/"), std::nullopt);
    EXPECT_EQ(path_extension("/dir.jpg/file"), std::nullopt);
    EXPECT_EQ(path_extension("/a/b.png/"), "png");
}

TEST(SupportedFormats, FourExtensionsInAnyAsciiCase) {
    for (const char* yes : {"jpg", "JPG", "jpeg", "JpEg", "png", "PNG", "webp", "WEBP"}) {
        EXPECT_TRUE(format::is_supported_extension(yes)) << yes;
    }
    for (const char* no : {"", "jpe", "heic", "gif", "jpg ", " jpg", "jpgx", "ｊｐｇ"}) {
        EXPECT_FALSE(format::is_supported_extension(no)) << no;
    }
    EXPECT_TRUE(format::is_supported_path("/x/IMG_1.JPG"));
    EXPECT_FALSE(format::is_supported_path("/x/c.jpg.bak"));
    EXPECT_FALSE(format::is_supported_path("/x/e"));
    EXPECT_FALSE(format::is_supported_path("/x/a.\xff" "jpg"));
}

TEST(ScanOptions, DefaultsAndCustomLists) {
    const ScanOptions defaults = ScanOptions::defaults();
    EXPECT_EQ(defaults.extensions, (std::vector<std::string>{"jpg", "jpeg", "png", "webp"}));
    EXPECT_FALSE(defaults.include_hidden);
    EXPECT_TRUE(defaults.accepts_extension("a.JpEg"));
    EXPECT_FALSE(defaults.accepts_extension("photo."));
    EXPECT_FALSE(defaults.accepts_extension(".jpg"));

    ScanOptions none;
    // An empty list accepts nothing; it does not fall back to the defaults.
    none.extensions.clear();
    EXPECT_FALSE(none.accepts_extension("a.jpg"));
    ScanOptions tiff;
    // The list entry is upper case and the file lower case, so case is ignored on both sides.
    tiff.extensions = {"TIF"};
    EXPECT_TRUE(tiff.accepts_extension("scan.tif"));
    EXPECT_FALSE(tiff.accepts_extension("scan.jpg"));
}

}  // namespace
