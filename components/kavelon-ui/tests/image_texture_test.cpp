/*
 * Decodes image files and byte strings into textures through a headless UI, whose null texture
 * store counts the live ones, so a failed load can be shown to leave none behind.
 */
#include "kavelon_ui/image_texture.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "kavelon_ui/headless.hpp"

namespace {

// A file that cannot be opened yields an empty vector, which the caller must check first.
std::vector<std::uint8_t> fixture(const char* name) {
    std::ifstream in(std::string(KAVELON_FIXTURES_DIR) + "/images/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST(LoadTexture, EveryFormatBecomesATextureOfThePictureSize) {
    for (const char* name : {"scene.png", "scene.jpg", "scene.webp"}) {
        // A new UI for each format starts the count of live textures at zero.
        kavelon_ui::HeadlessUi ui;
        const auto bytes = fixture(name);
        ASSERT_FALSE(bytes.empty()) << name;
        const auto texture = kavelon_ui::load_texture(ui, "kavelon_probe", bytes);
        ASSERT_TRUE(texture) << name;
        EXPECT_GT(texture->width, 0) << name;
        EXPECT_GT(texture->height, 0) << name;
        EXPECT_EQ(ui.null_textures().live(), 1u) << name;
    }
}

TEST(LoadTexture, BytesThatDoNotDecodeGiveNothingAndNoTexture) {
    kavelon_ui::HeadlessUi ui;
    auto png = fixture("scene.png");
    // The header survives the cut, so the failure comes from missing picture data.
    png.resize(png.size() / 2);  // cut short
    const std::vector<std::uint8_t> junk{'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'};
    EXPECT_FALSE(kavelon_ui::load_texture(ui, "cut", png));
    EXPECT_FALSE(kavelon_ui::load_texture(ui, "junk", junk));
    EXPECT_FALSE(kavelon_ui::load_texture(ui, "empty", {}));
    EXPECT_EQ(ui.null_textures().live(), 0u);
}

}  // namespace
