/*
 * Pins down how camera names are cleaned and joined for display: text is sanitised, maker and
 * model are merged, and the result is cut to a fixed number of characters. Text with nothing left
 * to show gives no value, not an empty string.
 */
#include <gtest/gtest.h>

#include "kavelon_image/metadata.hpp"

namespace {

using kavelon_image::ExifSummary;
using kavelon_image::exif::camera_identity;
using kavelon_image::exif::sanitize_text;

TEST(SanitizeText, DropsControlsAndFoldsWhiteSpace) {
    // A tab is dropped as a control, not folded to a space, so the words join.
    EXPECT_EQ(sanitize_text("Canon\tEOS"), "CanonEOS");
    EXPECT_EQ(sanitize_text("  Canon    EOS \n R5  "), "Canon EOS R5");
    EXPECT_EQ(sanitize_text("Canon\u00a0\u2003EOS"), "Canon EOS");
    // The explicit length keeps the trailing NUL in the input.
    EXPECT_EQ(sanitize_text(std::string("Nikon\0", 6)), "Nikon");
    EXPECT_EQ(sanitize_text("Зенит\u0085 ЕТ"), "Зенит ЕТ");
    EXPECT_FALSE(sanitize_text("    "));
    EXPECT_FALSE(sanitize_text("\t\n\x01"));
    EXPECT_FALSE(sanitize_text(""));
}

std::optional<std::string> identity(std::optional<std::string> make, std::optional<std::string> model) {
    ExifSummary s;
    s.make = std::move(make);
    s.model = std::move(model);
    return camera_identity(s);
}

// The maker is left out when the model already starts with its first word, whatever the case.
// Blank fields count as absent.
TEST(CameraIdentity, JoinsOrDropsTheMaker) {
    EXPECT_EQ(identity("Canon", "Canon EOS R5"), "Canon EOS R5");
    EXPECT_EQ(identity("NIKON CORPORATION", "NIKON D850"), "NIKON D850");
    EXPECT_EQ(identity("Apple", "iPhone 15"), "Apple iPhone 15");
    EXPECT_EQ(identity("FUJIFILM", "fujifilm X-T5"), "fujifilm X-T5");
    EXPECT_EQ(identity(std::nullopt, "X100V"), "X100V");
    EXPECT_EQ(identity("Leica", std::nullopt), "Leica");
    EXPECT_EQ(identity("   ", "\t"), std::nullopt);
    EXPECT_EQ(identity(std::nullopt, std::nullopt), std::nullopt);
}

TEST(CameraIdentity, CutsToSixtyFourCharacters) {
    const std::string long_model(70, 'x');
    EXPECT_EQ(identity(std::nullopt, long_model), std::string(64, 'x'));
    // Characters, not bytes: a two-byte letter counts once.
    std::string cyrillic;
    for (int i = 0; i < 70; ++i) cyrillic += "Ж";
    const auto cut = identity(std::nullopt, cyrillic);
    ASSERT_TRUE(cut);
    // 64 letters of two bytes each.
    EXPECT_EQ(cut->size(), 128u);
}

}  // namespace
