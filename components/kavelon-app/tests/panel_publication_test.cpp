// The Publishing section's size line, estimate and crop warning, worked out
// from the file's own size and the frame's recipe.

#include <gtest/gtest.h>

#include "compare/panel/analysis.hpp"
#include "kavelon_edit/compare/entry.hpp"

namespace {

using kavelon_app::compare::panel::publication_line;
using kavelon_app::compare::panel::publication_picture;
using kavelon_domain::PublicationFormat;
using kavelon_domain::PublicationProfile;
using kavelon_domain::PublicationSettings;
using kavelon_image::ImageSize;

// The size line is worked out in two steps: publication_picture() derives the picture's size from
// the file size, the recipe and the profile, and publication_line() turns it into the output size,
// the estimate, the text and the crop warning. No window is needed. The current language is shared
// by the whole process and decides the decimal sign and the units, so it is set to English before
// each test and put back to Russian afterwards.
class Publishing : public ::testing::Test {
protected:
    void SetUp() override { i18n::set_current_lang(i18n::Lang::En); }
    void TearDown() override { i18n::set_current_lang(i18n::Lang::Ru); }
};

// The other fields keep their defaults, so the custom_default row also pins those: 1:1, a long
// side of 2048, JPEG at 90%.
PublicationSettings profile(PublicationProfile p) {
    PublicationSettings s;
    s.profile = p;
    return s;
}

PublicationSettings custom(float aw, float ah, std::uint32_t side, PublicationFormat format, float quality) {
    PublicationSettings s = profile(PublicationProfile::Custom);
    s.aspect_width = aw;
    s.aspect_height = ah;
    s.long_side = side;
    s.format = format;
    s.quality = quality;
    return s;
}

// A frame whose file is 6000 × 4000 while the cell shows the 2560 px
// working image.
kavelon_edit::Entry frame_of_6000x4000() {
    kavelon_edit::Entry entry;
    entry.source_size = ImageSize{6000, 4000};
    entry.texture = kavelon_edit::FrameTexture::borrowed({7, 2560, 1707});
    return entry;
}

// The estimate is in bytes, while the line shows it divided by 1024 or 1024 × 1024: 1918079 bytes
// are 1.8 MB, and 1004327 bytes are still below one megabyte and appear as 980.8 KB.
struct LineCase {
    const char* name;
    PublicationSettings settings;
    std::uint64_t estimate;
    const char* line;
    bool crop_warning;
};

// The parameter interface is added to the existing fixture so that these cases also run with the
// language set to English.
class PublishingLines : public Publishing, public ::testing::WithParamInterface<LineCase> {};

TEST_P(PublishingLines, OfA6000x4000Source) {
    const LineCase& c = GetParam();
    const auto picture = publication_picture(frame_of_6000x4000(), c.settings);
    // A recipe without crop or turn leaves the file's size as it is under each of these profiles.
    // The check must stop the test on failure because the optional is dereferenced next.
    ASSERT_EQ(picture, (ImageSize{6000, 4000}));
    const auto line = publication_line(c.settings, *picture);
    EXPECT_EQ(line.estimate, c.estimate);
    EXPECT_EQ(line.text, c.line);
    EXPECT_EQ(line.crop_warning, c.crop_warning);
}

using P = PublicationProfile;
// The long side is fixed and the other side follows from the ratio, rounded: 1440 × 4 / 5 = 1152,
// 1440 / 1.91 = 753.9 gives 754, and 3000 × 9 / 16 = 1687.5 gives 1688. The PNG row passes a
// quality of 0.4, which has no place in its line. Its estimate is 1.6 bytes per pixel: 3000 × 2000
// × 1.6 = 9600000.
INSTANTIATE_TEST_SUITE_P(
    Profiles, PublishingLines,
    ::testing::Values(
        LineCase{"original", profile(P::Original), 22199998, "≈ 6000×4000 · JPEG · 90% · ≈21.2 MB", false},
        LineCase{"instagram_4x5", profile(P::Instagram4x5), 1534463, "≈ 1152×1440 · JPEG · 90% · ≈1.5 MB", true},
        LineCase{"instagram_1x1", profile(P::Instagram1x1), 1918079, "≈ 1440×1440 · JPEG · 90% · ≈1.8 MB", true},
        LineCase{"instagram_191x1", profile(P::Instagram191x1), 1004327, "≈ 1440×754 · JPEG · 90% · ≈980.8 KB",
                 true},
        LineCase{"stories", profile(P::StoriesReels9x16), 1078920, "≈ 810×1440 · JPEG · 90% · ≈1.0 MB", true},
        LineCase{"telegram_photo", profile(P::TelegramPhoto), 3878304, "≈ 2560×1707 · JPEG · 85% · ≈3.7 MB", false},
        LineCase{"telegram_file", profile(P::TelegramFile), 22199998, "≈ 6000×4000 · JPEG · 90% · ≈21.2 MB", false},
        LineCase{"custom_default", profile(P::Custom), 3879731, "≈ 2048×2048 · JPEG · 90% · ≈3.7 MB", true},
        LineCase{"custom_png_3x2", custom(3, 2, 3000, PublicationFormat::Png, 0.4f), 9600000,
                 "≈ 3000×2000 · PNG · lossless · ≈9.2 MB", false},
        LineCase{"custom_webp_wide", custom(16, 9, 3000, PublicationFormat::Webp, 0.5f), 1772400,
                 "≈ 3000×1688 · WebP · 50% · ≈1.7 MB", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Publishing, NumbersFollowTheLanguage) {
    i18n::set_current_lang(i18n::Lang::Ru);
    const auto line = publication_line(profile(P::Instagram1x1), {6000, 4000});
    EXPECT_EQ(line.text, "≈ 1440×1440 · JPEG · 90% · ≈1,8 МБ");
    // 64 × 64 pixels at 1.6 bytes are about 6554 bytes, or 6.4 KB, written here with a comma.
    EXPECT_EQ(publication_line(custom(1, 1, 64, PublicationFormat::Png, 1), {100, 100}).text,
              "≈ 64×64 · PNG · без потерь · ≈6,4 КБ");
}

TEST_F(Publishing, ThePictureIsTheFileAsTheRecipeTurnsAndCropsIt) {
    kavelon_edit::Entry entry = frame_of_6000x4000();
    // Cut to 4:5 already: the profile has nothing left to cut.
    entry.recipe.crop = {0.2f, 0.0f, 3200.0f / 6000.0f, 1.0f};
    // The crop keeps 3200 of 6000 columns and the full height, so the picture is 3200 × 4000, a
    // ratio of 0.8, exactly that of the profile.
    const auto cut = publication_picture(entry, profile(P::Instagram4x5));
    ASSERT_EQ(cut, (ImageSize{3200, 4000}));
    EXPECT_FALSE(publication_line(profile(P::Instagram4x5), *cut).crop_warning);
    EXPECT_EQ(publication_line(profile(P::Instagram4x5), *cut).output, (kavelon_domain::OutputSize{1152, 1440}));
    // The profiles that save the file as it is show the file's size.
    EXPECT_EQ(publication_picture(entry, profile(P::Original)), (ImageSize{6000, 4000}));
    EXPECT_EQ(publication_picture(entry, profile(P::TelegramFile)), (ImageSize{6000, 4000}));

    entry.recipe = {};
    entry.recipe.rotation_quarters = 1;
    // An odd number of quarter turns swaps the sides.
    EXPECT_EQ(publication_picture(entry, profile(P::Instagram1x1)), (ImageSize{4000, 6000}));
    entry.source_size.reset();
    // The entry still has its 2560 × 1707 texture at this point, yet no size is returned.
    EXPECT_EQ(publication_picture(entry, profile(P::Instagram1x1)), std::nullopt) << "the texture never stands in";
}

// The warning depends on the distance between the two ratios, with 0.01 allowed. For 4:5, 1000 /
// 1264 = 0.7911 is 0.0089 away and passes, while 1000 / 1266 = 0.7899 is 0.0101 away and warns. A
// picture with a zero side has no usable ratio and gives no warning, and neither does a profile
// that keeps the picture's own proportions.
TEST_F(Publishing, CropWarningAtTheRatiosEdge) {
    struct Case {
        ImageSize picture;
        PublicationSettings settings;
        bool warns;
    };
    const Case cases[] = {
        {{1000, 1250}, profile(P::Instagram4x5), false},
        {{1000, 1000}, profile(P::Instagram4x5), true},
        {{1000, 1262}, profile(P::Instagram4x5), false},  // 0.7924: within 0.01
        {{1000, 1264}, profile(P::Instagram4x5), false},  // 0.7911
        {{1000, 1266}, profile(P::Instagram4x5), true},   // 0.7899
        {{4000, 6000}, custom(2, 3, 8192, PublicationFormat::Jpeg, 0.9f), false},
        {{4000, 6000}, custom(0.1f, 10, 64, PublicationFormat::Jpeg, 0.9f), true},
        {{0, 6000}, profile(P::Instagram1x1), false},
        {{6000, 4000}, profile(P::TelegramPhoto), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(publication_line(c.settings, c.picture).crop_warning, c.warns)
            << c.picture.width << "×" << c.picture.height;
    }
}

}  // namespace
