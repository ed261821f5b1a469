/*
 * Checks that previews are scaled to a long side of 2560 after the frame is stood upright, and
 * that a failed decode explains itself. fit_size is tested alone with plain numbers;
 * decode_preview is then run on files written to a temporary directory.
 */
#include <gtest/gtest.h>

#include "kavelon_base/temp_dir.hpp"
#include "kavelon_edit/render/engine.hpp"
#include "support/compare_fixture.hpp"

namespace kavelon_edit::render {
namespace {

// The longer side becomes 2560 and the other keeps the ratio: 1000 x 800 grows by 2.56 to 2560 x
// 2048. An empty size is returned unchanged, which avoids scaling from a zero side.
TEST(FitSize, EveryFrameGetsALongSideOf2560) {
    struct Case {
        std::uint32_t w, h;
        Size fitted;
    } cases[] = {
        {1000, 800, {2560, 2048}},   // enlarged
        {6000, 4000, {2560, 1707}},  // 1706.67 rounds up
        {4000, 6000, {1707, 2560}}, {2560, 2560, {2560, 2560}},
        {3, 3, {2560, 2560}},       {1, 10000, {1, 2560}},  // a side never rounds to 0
        {0, 500, {0, 500}},
    };
    for (const auto& c : cases) EXPECT_EQ(fit_size(c.w, c.h), c.fitted) << c.w << " x " << c.h;
}

class DecodePreview : public ::testing::Test {
protected:
    // The failure test switches the language, so it is put back even when an assertion ends that
    // test early.
    void TearDown() override { i18n::set_current_lang(i18n::Lang::Ru); }
    kavelon_base::TempDir dir;
};

TEST_F(DecodePreview, FitsAnUprightFrame) {
    // Orientation 6 stands a 40 x 20 frame upright as 20 x 40.
    const auto turned = test::write_jpeg(dir / "turned.jpg", 40, 20, 6);
    const auto image = decode_preview(turned);
    ASSERT_TRUE(image) << image.error();
    EXPECT_EQ(image->width, 1280u);
    EXPECT_EQ(image->height, 2560u);
    // Four bytes per pixel with no padding between rows.
    EXPECT_EQ(image->pixels.size(), std::size_t{1280} * 2560 * 4);
}

TEST_F(DecodePreview, ALargePhotoKeepsTheExactFitOfItsFullSize) {
    const auto photo = test::write_jpeg(dir / "large.jpg", 6000, 4000);
    const auto image = decode_preview(photo);
    ASSERT_TRUE(image) << image.error();
    EXPECT_EQ(image->width, 2560u);
    // 4000 * 2560 / 6000 is 1706.67, so the height must be fitted from the full size and rounded
    // up.
    EXPECT_EQ(image->height, 1707u);
}

TEST_F(DecodePreview, FailureTextNamesTheCauseInTheThreadsLanguage) {
    test::write_file(dir / "broken.jpg", {0xFF, 0xD8, 0xFF, 0xE0, 0x00});
    i18n::set_current_lang(i18n::Lang::En);
    const auto broken = decode_preview(dir / "broken.jpg");
    ASSERT_FALSE(broken);
    EXPECT_TRUE(broken.error().starts_with("Failed to open the frame: ")) << broken.error();
    // Longer than the prefix, so some cause must follow it.
    EXPECT_GT(broken.error().size(), std::string_view("Failed to open the frame: ").size());

    i18n::set_current_lang(i18n::Lang::Ru);
    const auto missing = decode_preview(dir / "missing.jpg");
    ASSERT_FALSE(missing);
    EXPECT_TRUE(missing.error().starts_with("Не удалось открыть кадр: ")) << missing.error();
}

}  // namespace
}  // namespace kavelon_edit::render
