/*
 * Checks edited copies end to end: a source is written to a temporary folder, rendered through
 * write_edited or write_edited_new, and the target is read back. Pixel checks decode PNG and WebP
 * with their own libraries and compare with what Rgba8Image yields for the stored pixels, while
 * JPEG output, being lossy, is judged by its bytes, segments and dimensions. The failure tests
 * compare whole folder listings, so a leftover temporary file shows up as an extra name.
 */
#include "kavelon_export/edited_copy.hpp"

#include <gtest/gtest.h>
#include <png.h>
#include <turbojpeg.h>
#include <webp/decode.h>

#include <cstring>

#include "kavelon_base/temp_dir.hpp"
#include "kavelon_image/decode.hpp"
#include "kavelon_image/rgba8_image.hpp"
#include "support.hpp"

namespace export_test {
namespace {

namespace routing = kavelon_export::routing;
using kavelon_domain::EditRecipe;
using kavelon_image::Rgba8Image;

// The fixed seed gives the same bytes for the same size on each call, and noise leaves the encoder
// detail that different qualities store differently.
Bytes noisy_jpeg(int w, int h) {
    Bytes rgb(static_cast<std::size_t>(w) * h * 3);
    std::uint32_t seed = 7;
    for (auto& b : rgb) b = static_cast<std::uint8_t>((seed = seed * 1664525u + 1013904223u) >> 24);
    return kavelon_test::encode_jpeg(rgb, w, h, 95);
}

Rgba8Image decode_png(const Bytes& bytes) {
    png_image png;
    // libpng's simplified reader needs a zeroed struct with the version set before the first call.
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    EXPECT_TRUE(png_image_begin_read_from_memory(&png, bytes.data(), bytes.size()));
    // The format is chosen between the two read calls: PNG_IMAGE_SIZE below depends on it, and
    // finish_read converts to it, so a file without alpha also comes out as four bytes per pixel.
    png.format = PNG_FORMAT_RGBA;
    Rgba8Image out{png.width, png.height, std::vector<std::uint8_t>(PNG_IMAGE_SIZE(png))};
    EXPECT_TRUE(png_image_finish_read(&png, nullptr, out.pixels.data(), 0, nullptr));
    return out;
}

Rgba8Image decode_webp(const Bytes& bytes) {
    int w = 0, h = 0;
    std::uint8_t* px = WebPDecodeRGBA(bytes.data(), bytes.size(), &w, &h);
    EXPECT_NE(px, nullptr);
    // The pixels are copied out before the free, since the buffer belongs to libwebp's allocator.
    Rgba8Image out{static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h),
                   std::vector<std::uint8_t>(px, px + static_cast<std::size_t>(w) * h * 4)};
    WebPFree(px);
    return out;
}

// Marker bytes of every segment before the scan.
std::vector<std::uint8_t> jpeg_markers(const Bytes& jpeg) {
    std::vector<std::uint8_t> markers;
    // Starts after the two-byte start-of-image marker; the bound keeps the marker and both length
    // bytes readable.
    for (std::size_t at = 2; at + 4 <= jpeg.size() && jpeg[at] == 0xFF;) {
        markers.push_back(jpeg[at + 1]);
        // Compressed data follows the scan header, and it is no longer a chain of segments with
        // lengths.
        if (jpeg[at + 1] == 0xDA) break;
        // The big-endian length counts its own two bytes but not the marker, so a length of 00 10
        // moves on by 2 + 16 = 18.
        at += 2 + (std::size_t{jpeg[at + 2]} << 8 | jpeg[at + 3]);
    }
    return markers;
}

// The orientation test passes the bytes from before the EXIF block went in, so the result is the
// unturned baseline.
Rgba8Image stored_pixels(const Bytes& bytes) { return kavelon_image::to_rgba8(*kavelon_image::decode_image(bytes)); }

class EditedCopy : public ::testing::Test {
protected:
    std::string write_source(const std::string& name, const Bytes& bytes) {
        write_bytes(dir / name, bytes);
        return (dir / name).string();
    }
    kavelon_base::TempDir dir;
};

TEST_F(EditedCopy, QualityIsClampedIntoOneToHundred) {
    const std::string source = write_source("src.jpg", noisy_jpeg(64, 48));
    const auto render = [&](std::uint8_t quality) {
        const auto target = dir / ("q" + std::to_string(quality) + "_ed.jpg");
        EXPECT_TRUE(routing::write_edited(source, target, EditRecipe{}, quality));
        return read_bytes(target);
    };
    // 0 and 255 are the ends of the parameter's type. The two inequalities further down show that
    // quality does change the output, so these equalities mean clamping and not an ignored
    // argument.
    EXPECT_EQ(render(0), render(1));
    EXPECT_EQ(render(100), render(255));
    EXPECT_NE(render(92), render(100));
    EXPECT_NE(render(1), render(92));
}

TEST_F(EditedCopy, JpegCarriesNoMetadataAndIsUprightBeforeTheRecipe) {
    const Bytes stored = noisy_jpeg(16, 8);
    // Tag 0x0112 is the EXIF orientation, and 6 asks for a quarter turn clockwise.
    const Bytes tiff = kavelon_test::ExifBuilder().shorts(kavelon_test::Ifd::Primary, 0x0112, {6}).build();
    const std::string source = write_source("turned.JPG", kavelon_test::jpeg_with_exif(stored, tiff));
    EditRecipe recipe;
    recipe.rotation_quarters = 1;

    ASSERT_TRUE(routing::write_edited(source, dir / "turned_ed.JPG", recipe, 92));
    const Bytes jpeg = read_bytes(dir / "turned_ed.JPG");
    const auto markers = jpeg_markers(jpeg);
    EXPECT_EQ(std::ranges::count(markers, 0xE1), 0) << "no APP1";
    EXPECT_EQ(std::ranges::count(markers, 0xE2), 0) << "no ICC profile";
    tjhandle tj = tjInitDecompress();
    int w = 0, h = 0, sub = 0, space = 0;
    ASSERT_EQ(tjDecompressHeader3(tj, jpeg.data(), jpeg.size(), &w, &h, &sub, &space), 0);
    tjDestroy(tj);
    EXPECT_EQ(std::pair(w, h), std::pair(16, 8));  // 6 turns it to 8 x 16, the recipe back

    // Losslessly: the stored pixels turned by the orientation, then by the recipe.
    ASSERT_TRUE(routing::write_edited(source, dir / "turned_ed.png", recipe, 92));
    // A size of 16 x 8 would also fit a copy that was never turned; comparing pixels with two
    // quarter turns rules that out.
    EXPECT_EQ(decode_png(read_bytes(dir / "turned_ed.png")), Rgba8Image::rotated_quarters(stored_pixels(stored), 2));
}

TEST_F(EditedCopy, PngKeepsTransparencyAndWebpIsLossless) {
    kavelon_test::PngPixels rgba;
    rgba.color_type = PNG_COLOR_TYPE_RGBA;
    rgba.width = 4;
    rgba.height = 2;
    for (int i = 0; i < 8; ++i) {
        // Red rises from 0 to 210 and alpha alternates between 255 and 0, so the odd pixels are
        // fully transparent.
        rgba.samples.insert(rgba.samples.end(), {static_cast<std::uint8_t>(i * 30), 20, 200,
                                                 static_cast<std::uint8_t>(i % 2 ? 0 : 255)});
    }
    const std::string png_source = write_source("alpha.png", kavelon_test::encode_png(rgba));
    ASSERT_TRUE(routing::write_edited(png_source, dir / "alpha_ed.png", EditRecipe{}, 92));
    const Rgba8Image copied = decode_png(read_bytes(dir / "alpha_ed.png"));
    for (std::size_t i = 0; i < 8; ++i) EXPECT_EQ(copied.pixels[i * 4 + 3], i % 2 ? 0 : 255) << i;

    const Bytes jpeg = noisy_jpeg(24, 16);
    const std::string source = write_source("x.jpg", jpeg);
    EditRecipe recipe;
    recipe.exposure = 0.7f;
    recipe.saturation = -0.3f;
    ASSERT_TRUE(routing::write_edited(source, dir / "x_ed.webp", recipe, 92));
    // Exact equality needs both a lossless encoder and the same recipe arithmetic as
    // Rgba8Image::apply.
    EXPECT_EQ(decode_webp(read_bytes(dir / "x_ed.webp")), Rgba8Image::apply(stored_pixels(jpeg), recipe));
}

TEST_F(EditedCopy, FailuresLeaveNoPartAndTheOldTarget) {
    const std::string source = write_source("x.jpg", small_jpeg());
    const auto names = [&] {
        std::set<std::string> out;
        for (const auto& e : fs::directory_iterator(dir.path())) out.insert(e.path().filename().string());
        return out;
    };

    EXPECT_FALSE(routing::write_edited(source, dir / "x_ed.tif", EditRecipe{}, 92));
    EXPECT_FALSE(routing::write_edited(source, dir / "x_ed", EditRecipe{}, 92));
    write_text(dir / "raw.CR2", "not an image");
    const auto raw = routing::write_edited((dir / "raw.CR2").string(), dir / "raw_ed.jpg", EditRecipe{}, 92);
    ASSERT_FALSE(raw);
    EXPECT_NE(raw.error().find("unknown image format"), std::string::npos) << raw.error();
    EXPECT_EQ(names(), (std::set<std::string>{"x.jpg", "raw.CR2"}));

    // The rename fails onto a folder: the folder stays, no temporary.
    fs::create_directory(dir / "busy_ed.jpg");
    write_text(dir / "busy_ed.jpg" / "inside", "kept");
    EXPECT_FALSE(routing::write_edited(source, dir / "busy_ed.jpg", EditRecipe{}, 92));
    EXPECT_TRUE(fs::is_directory(dir / "busy_ed.jpg"));
    EXPECT_EQ(names(), (std::set<std::string>{"x.jpg", "raw.CR2", "busy_ed.jpg"}));

    // A file of the suffixed name is not ours: left alone, and so is a link
    // planted there.
    write_text(dir / "mine_ed.jpg.part", "the user's own file");
    ASSERT_TRUE(routing::write_edited(source, dir / "mine_ed.jpg", EditRecipe{}, 92));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(read_bytes(dir / "mine_ed.jpg.part").data()), 19),
              "the user's own file");
    write_text(dir / "victim", "untouched");
    // Opening the suffixed name for writing would follow the link and overwrite the victim; its
    // unchanged 9 bytes show that this did not happen.
    fs::create_symlink(dir / "victim", dir / "link_ed.jpg.part");
    ASSERT_TRUE(routing::write_edited(source, dir / "link_ed.jpg", EditRecipe{}, 92));
    EXPECT_EQ(read_bytes(dir / "victim").size(), 9u);
}

TEST_F(EditedCopy, TheLongestNameAFolderTakesIsWrittenBothWays) {
    const std::string source = write_source("x.jpg", small_jpeg());
    // Appending .part to such a name would make 260 bytes, beyond the usual limit of 255, so the
    // temporary file has to be named another way.
    const std::string stem(248, 'e');  // "<stem>_ed.jpg" is 255 bytes
    ASSERT_TRUE(routing::write_edited(source, dir / (stem + "_ed.jpg"), EditRecipe{}, 92));
    EXPECT_EQ(routing::write_edited_new(source, dir / (stem + "_ed.png"), EditRecipe{}, 92),
              kavelon_export::Placement::Placed);
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir.path())) names.insert(e.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{"x.jpg", stem + "_ed.jpg", stem + "_ed.png"}));
}

TEST_F(EditedCopy, ReplacesOrKeepsAnEarlierCopy) {
    const std::string source = write_source("x.jpg", small_jpeg());
    write_text(dir / "x_ed.jpg", "old");
    ASSERT_TRUE(routing::write_edited(source, dir / "x_ed.jpg", EditRecipe{}, 92));
    EXPECT_GT(fs::file_size(dir / "x_ed.jpg"), 3u);

    write_text(dir / "y_ed.jpg", "old");
    // Unlike write_edited, this call yields to an existing file: the 3 bytes of "old" must
    // survive.
    EXPECT_EQ(routing::write_edited_new(source, dir / "y_ed.jpg", EditRecipe{}, 92),
              kavelon_export::Placement::Taken);
    EXPECT_EQ(fs::file_size(dir / "y_ed.jpg"), 3u);
    EXPECT_FALSE(fs::exists(dir / "y_ed.jpg.part"));
}

}  // namespace
}  // namespace export_test
