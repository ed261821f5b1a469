/*
 * Covers the difference view, which compares a frame with a reference in one of three modes, and
 * publication, which edits a frame, cuts it to the profile's ratio and then reduces it to the size
 * limit. Expected pixels are worked out by hand for small frames; larger cases are compared with
 * the same result reached through Rgba8Image::apply and Rgba8Image::resized. Two small helpers
 * build the settings, so a test names only the values it is about. A difference image is opaque
 * and does not carry over the alpha of its inputs.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "frames.hpp"
#include "kavelon_image/difference.hpp"
#include "kavelon_image/publication.hpp"

namespace kavelon_image {
namespace {

using kavelon_domain::DifferenceMode;
using kavelon_domain::DifferenceSettings;
using kavelon_domain::PublicationProfile;
using kavelon_domain::PublicationSettings;
using test::at;
using test::Px;

// A NaN threshold or gain falls back to the same 0.04 and 4 as these defaults, but a NaN opacity
// becomes 0, not 0.6; SettingsAreSanitised pins both.
DifferenceSettings settings(DifferenceMode mode, float threshold = 0.04f, float gain = 4.0f, float opacity = 0.6f) {
    DifferenceSettings s;
    s.mode = mode;
    s.threshold = threshold;
    s.gain = gain;
    s.opacity = opacity;
    return s;
}

TEST(Difference, IdenticalFrames) {
    const Rgba8Image ref = test::solid(4, 3, {100, 50, 200, 9});
    EXPECT_EQ(difference::difference(ref, ref, settings(DifferenceMode::Grayscale)), test::solid(4, 3, {0, 0, 0, 255}));
    EXPECT_EQ(difference::difference(ref, ref, settings(DifferenceMode::Heatmap)), test::solid(4, 3, {0, 0, 170, 255}));
    // With no difference the heat map is (0, 0, 170), and opacity 0.5 averages it with the
    // reference: 100 / 2 = 50, 50 / 2 = 25, (200 + 170) / 2 = 185.
    EXPECT_EQ(difference::difference(ref, ref, settings(DifferenceMode::Overlay, 0.04f, 4, 0.5f)),
              test::solid(4, 3, {50, 25, 185, 255}));
    EXPECT_EQ(difference::difference(ref, ref, settings(DifferenceMode::Overlay, 0.04f, 4, 0.0f)),
              test::solid(4, 3, {100, 50, 200, 255}));
}

TEST(Difference, BlackAgainstWhite) {
    const Rgba8Image black = test::solid(2, 2, {0, 0, 0, 255});
    const Rgba8Image white = test::solid(2, 2, {255, 255, 255, 0});
    EXPECT_EQ(at(difference::difference(black, white, settings(DifferenceMode::Grayscale)), 1, 1), (Px{255, 255, 255, 255}));
    EXPECT_EQ(at(difference::difference(black, white, settings(DifferenceMode::Heatmap)), 0, 1), (Px{255, 40, 0, 255}));
    // Opacity 1 equals the heat map.
    EXPECT_EQ(difference::difference(black, white, settings(DifferenceMode::Overlay, 0.04f, 4, 1.0f)),
              difference::difference(black, white, settings(DifferenceMode::Heatmap)));
}

TEST(Difference, ThresholdAndGain) {
    const Rgba8Image ref = test::solid(1, 1, {10, 10, 10, 255});
    // Only one channel differs, yet d is the full 102 / 255: the channels are not averaged, so a
    // change in a single colour counts in full.
    const Rgba8Image frame = test::solid(1, 1, {112, 10, 10, 255});  // d = 102 / 255 = 0.4
    EXPECT_EQ(at(difference::difference(ref, frame, settings(DifferenceMode::Grayscale, 0.5f)), 0, 0).r, 0);
    const Rgba8Image near = test::solid(1, 1, {10, 61, 10, 255});  // d = 0.2
    // Threshold 0, gain 2: e = 0.4.
    EXPECT_EQ(at(difference::difference(ref, near, settings(DifferenceMode::Grayscale, 0.0f, 2.0f)), 0, 0).r, 102);
    // e = 0.4 lies on the second segment: (0, 206, 144).
    EXPECT_EQ(at(difference::difference(ref, near, settings(DifferenceMode::Heatmap, 0.0f, 2.0f)), 0, 0),
              (Px{0, 206, 144, 255}));
    // Threshold 0, gain 1.25, d = 0.2: e = 0.25, the upper end of the first segment.
    const Rgba8Image black = test::solid(1, 1, {0, 0, 0, 255});
    const Rgba8Image grey = test::solid(1, 1, {0, 0, 51, 255});  // d = 0.2
    // Together with the tests above, this pins the heat map at 0 as (0, 0, 170), at 0.25 as (0,
    // 200, 255), at 0.4 as (0, 206, 144) and at 1 as (255, 40, 0).
    EXPECT_EQ(at(difference::difference(black, grey, settings(DifferenceMode::Heatmap, 0.0f, 1.25f)), 0, 0),
              (Px{0, 200, 255, 255}));
}

TEST(Difference, SettingsAreSanitised) {
    const Rgba8Image ref = test::pattern(16, 16, 1);
    const Rgba8Image frame = test::pattern(16, 16, 2);
    const float nan = std::nanf("");
    // Each pair gives settings that are out of range or NaN and the ones they must act like. The
    // ranges are 0 to 0.95 for the threshold, 1 to 16 for the gain and 0 to 1 for the opacity.
    struct Case {
        DifferenceSettings given, same_as;
    } cases[] = {
        {settings(DifferenceMode::Grayscale, 2.0f), settings(DifferenceMode::Grayscale, 0.95f)},
        {settings(DifferenceMode::Grayscale, -1.0f), settings(DifferenceMode::Grayscale, 0.0f)},
        {settings(DifferenceMode::Grayscale, 0.04f, 0.0f), settings(DifferenceMode::Grayscale, 0.04f, 1.0f)},
        {settings(DifferenceMode::Grayscale, 0.04f, 100.0f), settings(DifferenceMode::Grayscale, 0.04f, 16.0f)},
        {settings(DifferenceMode::Grayscale, nan, nan), settings(DifferenceMode::Grayscale, 0.04f, 4.0f)},
        {settings(DifferenceMode::Overlay, 0.04f, 4, nan), settings(DifferenceMode::Overlay, 0.04f, 4, 0.0f)},
        {settings(DifferenceMode::Overlay, 0.04f, 4, 3.0f), settings(DifferenceMode::Overlay, 0.04f, 4, 1.0f)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(difference::difference(ref, frame, c.given), difference::difference(ref, frame, c.same_as));
    // The threshold of 0.95 keeps 242 / 255 as noise but not 255 / 255.
    const Rgba8Image black = test::solid(2, 1, {0, 0, 0, 255});
    const Rgba8Image mixed = test::from_pixels(2, 1, {{242, 0, 0, 255}, {255, 0, 0, 255}});
    // Gain 4 on a plain remainder would give (1 - 0.95) * 4 = 0.2, or level 51. The 255 expected
    // for the second pixel shows that an accepted difference is not simply lowered by the
    // threshold.
    const Rgba8Image r = difference::difference(black, mixed, settings(DifferenceMode::Grayscale, 2.0f));
    EXPECT_EQ(at(r, 0, 0).r, 0);
    EXPECT_EQ(at(r, 1, 0).r, 255);
}

TEST(Difference, OtherSizesAreResampledToTheReference) {
    const Rgba8Image ref = test::pattern(8, 6, 4);
    const Rgba8Image small = test::pattern(3, 2, 9);
    const Rgba8Image r = difference::difference(ref, small, settings(DifferenceMode::Heatmap));
    EXPECT_EQ(r.width, 8u);
    EXPECT_EQ(r.height, 6u);
    EXPECT_EQ(r, difference::difference(ref, Rgba8Image::resized(small, 8, 6), settings(DifferenceMode::Heatmap)));
    for (std::size_t i = 3; i < r.pixels.size(); i += 4) ASSERT_EQ(r.pixels[i], 255);
    // A frame without pixels shows no difference rather than reading past its end.
    Rgba8Image empty;
    // The size equals the reference's, so a comparison of sizes alone would not catch the missing
    // pixels.
    empty.width = 8;
    empty.height = 6;
    EXPECT_EQ(difference::difference(ref, empty, settings(DifferenceMode::Grayscale)), test::solid(8, 6, {0, 0, 0, 255}));
}

TEST(Difference, ParallelRunGivesTheSameBytes) {
    const Rgba8Image ref = test::pattern(320, 200, 1);
    // A frame of another size brings the resampling into the parallel run as well.
    const Rgba8Image frame = test::pattern(300, 190, 2);
    const auto [single, parallel] = test::single_and_parallel(
        [&] { return difference::difference(ref, frame, settings(DifferenceMode::Overlay, 0.1f, 3.0f, 0.7f)); });
    EXPECT_EQ(single, parallel);
}

PublicationSettings profile(PublicationProfile p) {
    PublicationSettings s;
    s.profile = p;
    return s;
}

TEST(Publication, UncutProfilesReturnTheEditedFrame) {
    const Rgba8Image img = test::pattern(30, 20);
    kavelon_domain::EditRecipe recipe;
    recipe.exposure = 0.3f;
    recipe.vignette = -0.5f;
    const Rgba8Image edited = Rgba8Image::apply(img, recipe);
    // At 30 x 20 the frame is far below the long side of 2560 that TelegramPhoto allows, so none
    // of the three may resize it.
    EXPECT_EQ(publication::render_publication(img, recipe, profile(PublicationProfile::Original)), edited);
    EXPECT_EQ(publication::render_publication(img, recipe, profile(PublicationProfile::TelegramFile)), edited);
    EXPECT_EQ(publication::render_publication(img, recipe, profile(PublicationProfile::TelegramPhoto)), edited);
}

TEST(Publication, CutsToTheRatioThenReduces) {
    const Rgba8Image img = test::pattern(300, 200);
    // 1:1 keeps the full height and the middle 200 columns; no reduction needed.
    const Rgba8Image square = publication::render_publication(img, {}, profile(PublicationProfile::Instagram1x1));
    ASSERT_EQ(square.width, 200u);
    ASSERT_EQ(square.height, 200u);
    // The cut starts at column (300 - 200) / 2 = 50 and ends at 249, which the two corner checks
    // confirm.
    EXPECT_EQ(at(square, 0, 0), at(img, 50, 0));
    EXPECT_EQ(at(square, 199, 199), at(img, 249, 199));

    // Custom 1:1 with a long side of 40: the cut is scaled, not squeezed.
    PublicationSettings custom = profile(PublicationProfile::Custom);
    custom.long_side = 40;
    const Rgba8Image small = publication::render_publication(img, {}, custom);
    ASSERT_EQ(small.width, 40u);
    ASSERT_EQ(small.height, 40u);
    EXPECT_EQ(small, Rgba8Image::resized(publication::render_publication(img, {}, profile(PublicationProfile::Instagram1x1)), 40, 40));

    // 9:16 on a landscape frame keeps the full height: 113 x 200.
    const Rgba8Image story = publication::render_publication(img, {}, profile(PublicationProfile::StoriesReels9x16));
    // 200 * 9 / 16 is 112.5, which rounds up to 113.
    EXPECT_EQ(story.width, 113u);
    EXPECT_EQ(story.height, 200u);
}

TEST(Publication, CutThenReducedToTheProfileLimit) {
    // 1:1 on 1600 x 1500: the middle 1500 columns, then down to 1440 x 1440.
    const Rgba8Image img = test::pattern(1600, 1500, 3);
    const Rgba8Image r = publication::render_publication(img, {}, profile(PublicationProfile::Instagram1x1));
    ASSERT_EQ(r.width, 1440u);
    ASSERT_EQ(r.height, 1440u);
    // The expected cut is copied by hand, so the check does not lean on the publication code: row
    // y starts 50 pixels in, at byte (y * 1600 + 50) * 4, and 1500 pixels are taken from it.
    Rgba8Image centre;
    centre.width = 1500;
    centre.height = 1500;
    centre.pixels.resize(std::size_t{1500} * 1500 * 4);
    for (std::size_t y = 0; y < 1500; ++y)
        std::copy_n(img.pixels.begin() + static_cast<std::ptrdiff_t>((y * 1600 + 50) * 4), 1500 * 4,
                    centre.pixels.begin() + static_cast<std::ptrdiff_t>(y * 1500 * 4));
    EXPECT_EQ(r, Rgba8Image::resized(centre, 1440, 1440));
}

TEST(Publication, LongSideLimitWithoutRatio) {
    const Rgba8Image img = test::pattern(2600, 10);
    const Rgba8Image r = publication::render_publication(img, {}, profile(PublicationProfile::TelegramPhoto));
    // The short side follows the long one: 10 * 2560 / 2600 = 9.85, which rounds back to 10.
    EXPECT_EQ(r.width, 2560u);
    EXPECT_EQ(r.height, 10u);
    EXPECT_EQ(r, Rgba8Image::resized(img, 2560, 10));
}

}  // namespace
}  // namespace kavelon_image
