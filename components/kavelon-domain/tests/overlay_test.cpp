/*
 * Checks the publication settings, which turn a source size into an output size, an encoding and a
 * byte estimate, and the overlay and difference settings next to them. Small builders fill a
 * PublicationSettings for one profile, and tables of named cases run it through output_size,
 * encoding and estimate_bytes. The remaining tests cover id lookup, defaults and the clamping of
 * out-of-range or NaN input.
 */
#include <gtest/gtest.h>

#include <limits>

#include "kavelon_domain/overlay.hpp"

namespace kavelon_domain {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

struct SizeCase {
    // Becomes part of the test name, so it must be unique within its table and use only letters,
    // digits and underscores.
    const char* name;
    PublicationSettings settings;
    std::uint32_t width, height;
    OutputSize expected;
};

PublicationSettings profile(PublicationProfile p) {
    PublicationSettings s;
    s.profile = p;
    return s;
}

// The aspect and long side are stored unchecked, so cases can pass zero, negative or NaN values
// straight to output_size.
PublicationSettings custom(float aw, float ah, std::uint32_t long_side) {
    PublicationSettings s = profile(PublicationProfile::Custom);
    s.aspect_width = aw;
    s.aspect_height = ah;
    s.long_side = long_side;
    return s;
}

class OutputSizeTest : public ::testing::TestWithParam<SizeCase> {};

TEST_P(OutputSizeTest, GivesExpectedSize) {
    const auto& c = GetParam();
    EXPECT_EQ(c.settings.output_size(c.width, c.height), c.expected) << c.name;
}

using P = PublicationProfile;
constexpr std::uint32_t kU32Max = std::numeric_limits<std::uint32_t>::max();

// The source is cut to the profile's ratio, then shrunk to the long side but never enlarged. For
// 4:5, 6000 x 4000 is cut to 3200 x 4000 and shrunk to 1152 x 1440; a 1200 x 800 source cut square
// stays 800 x 800. A zero source side returns the size unchanged, an unusable custom ratio keeps
// the source's own, and otherwise each side is at least 1. The kU32Max case needs exact integers,
// since a 32-bit float would round that width up.
INSTANTIATE_TEST_SUITE_P(
    Cases, OutputSizeTest,
    ::testing::Values(SizeCase{"square", profile(P::Instagram1x1), 6000, 4000, {1440, 1440}},
                      SizeCase{"four_five", profile(P::Instagram4x5), 6000, 4000, {1152, 1440}},
                      SizeCase{"stories", profile(P::StoriesReels9x16), 6000, 4000, {810, 1440}},
                      SizeCase{"wide_landscape", profile(P::Instagram191x1), 6000, 4000, {1440, 754}},
                      SizeCase{"wide_portrait", profile(P::Instagram191x1), 4000, 6000, {1440, 754}},
                      SizeCase{"telegram_photo", profile(P::TelegramPhoto), 6000, 4000, {2560, 1707}},
                      SizeCase{"telegram_small", profile(P::TelegramPhoto), 1200, 800, {1200, 800}},
                      SizeCase{"square_small_only_cut", profile(P::Instagram1x1), 1200, 800, {800, 800}},
                      SizeCase{"original", profile(P::Original), 6000, 4000, {6000, 4000}},
                      SizeCase{"telegram_file", profile(P::TelegramFile), kU32Max, 3, {kU32Max, 3}},
                      SizeCase{"zero_width", profile(P::Instagram1x1), 0, 4000, {0, 4000}},
                      SizeCase{"zero_height", custom(1, 1, 64), 4000, 0, {4000, 0}},
                      SizeCase{"custom_no_ratio", custom(1, 0, 1000), 6000, 4000, {1000, 667}},
                      SizeCase{"custom_nan_ratio", custom(kNaN, 1, 1000), 6000, 4000, {1000, 667}},
                      SizeCase{"custom_negative_ratio", custom(-2, 1, 10000), 6000, 4000, {6000, 4000}},
                      SizeCase{"custom_zero_long_side", custom(1, 1, 0), 6000, 4000, {1, 1}},
                      SizeCase{"custom_ratio", custom(2, 1, 8192), 3000, 3000, {3000, 1500}},
                      SizeCase{"thin_strip_at_least_one", profile(P::Instagram1x1), 10000, 1, {1, 1}},
                      SizeCase{"extreme_ratio_limited", custom(1e30f, 1, 100), 5000, 5000, {100, 1}}),
    [](const auto& info) { return std::string(info.param.name); });

struct EstimateCase {
    const char* name;
    PublicationSettings settings;
    std::uint32_t width, height;
    PublicationFormat format;
    float quality;
    std::uint64_t bytes;
};

// Leaves the aspect and long side at their defaults and sets only what the encoding depends on.
PublicationSettings custom_format(PublicationFormat format, float quality) {
    PublicationSettings s = profile(PublicationProfile::Custom);
    s.format = format;
    s.quality = quality;
    return s;
}

class EstimateTest : public ::testing::TestWithParam<EstimateCase> {};

TEST_P(EstimateTest, CountsBytesPerPixelOfTheProfilesEncoding) {
    const auto& c = GetParam();
    const auto encoding = c.settings.encoding();
    EXPECT_EQ(encoding.format, c.format);
    // Exact equality holds because quality is passed on untouched, even when it is out of range
    // like -5.
    EXPECT_EQ(encoding.quality, c.quality);
    EXPECT_EQ(estimate_bytes(c.settings, c.width, c.height), c.bytes);
}

// The estimate is output pixels times a rate set by format and quality. JPEG at 0.85 comes to
// 0.8875 bytes a pixel: 2560 x 1707 = 4369920 pixels give 3878304. PNG comes to 1.6 here and WebP
// at 0.5 to 0.35. A negative quality must end at 0 bytes, as a negative value has no place in the
// unsigned result.
INSTANTIATE_TEST_SUITE_P(
    Cases, EstimateTest,
    ::testing::Values(
        // 1440² × 0.925 in 32-bit floats lands just below the exact 1 918 080.
        EstimateCase{"square_jpeg", profile(P::Instagram1x1), 1440, 1440, PublicationFormat::Jpeg, 0.9f, 1918079},
        EstimateCase{"telegram_photo", profile(P::TelegramPhoto), 2560, 1707, PublicationFormat::Jpeg, 0.85f,
                     3878304},
        // A custom PNG's quality does not count; the custom WebP's does.
        EstimateCase{"custom_png", custom_format(PublicationFormat::Png, 0.1f), 1000, 1000, PublicationFormat::Png,
                     0.1f, 1600000},
        EstimateCase{"custom_webp", custom_format(PublicationFormat::Webp, 0.5f), 1000, 1000,
                     PublicationFormat::Webp, 0.5f, 350000},
        // The custom format is ignored by every other profile.
        EstimateCase{"png_left_by_original", [] {
                         // PNG and 0.3 stay in the fields after the profile changes, yet the
                         // encoding is JPEG at 0.9: 10000 pixels times 0.925 give 9250 bytes.
                         PublicationSettings s = custom_format(PublicationFormat::Png, 0.3f);
                         s.profile = P::Original;
                         return s;
                     }(),
                     100, 100, PublicationFormat::Jpeg, 0.9f, 9250},
        EstimateCase{"negative_quality_no_wrap", custom_format(PublicationFormat::Webp, -5.0f), 100, 100,
                     PublicationFormat::Webp, -5.0f, 0},
        EstimateCase{"empty", profile(P::Original), 0, 4000, PublicationFormat::Jpeg, 0.9f, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Lookup neither ignores case nor trims spaces. The closing round trip also shows that the ids are
// distinct, since two kinds sharing one could not both map back to themselves.
TEST(OverlayKind, FromIdIsExact) {
    EXPECT_EQ(overlay_kind_from_id("center"), OverlayKind::Center);
    EXPECT_EQ(overlay_kind_from_id("Center"), std::nullopt);
    EXPECT_EQ(overlay_kind_from_id("centre"), std::nullopt);
    EXPECT_EQ(overlay_kind_from_id(""), std::nullopt);
    EXPECT_EQ(overlay_kind_from_id(" center"), std::nullopt);
    for (OverlayKind k : kOverlayKinds) EXPECT_EQ(overlay_kind_from_id(overlay_kind_id(k)), k);
}

TEST(OverlaySettings, Defaults) {
    const OverlaySettings s;
    EXPECT_FALSE(s.visible);
    EXPECT_EQ(s.kind, OverlayKind::RuleOfThirds);
    EXPECT_EQ(s.color, (std::array<std::uint8_t, 4>{255, 255, 255, 255}));
    EXPECT_EQ(s.opacity, 0.6f);
    EXPECT_FALSE(s.safe_areas);
}

// NaN needs its own rule because it fails every comparison and would slip through an ordinary
// clamp. Threshold and opacity turn it into 0, while gain returns to its default of 4 instead of
// keeping the 16 set just before.
TEST(DifferenceSettings, SettersClamp) {
    DifferenceSettings d;
    d.set_threshold(0.99f);
    EXPECT_EQ(d.threshold, 0.95f);
    d.set_threshold(-1.0f);
    EXPECT_EQ(d.threshold, 0.0f);
    d.set_threshold(kNaN);
    EXPECT_EQ(d.threshold, 0.0f);
    d.set_gain(0.5f);
    EXPECT_EQ(d.gain, 1.0f);
    d.set_gain(100.0f);
    EXPECT_EQ(d.gain, 16.0f);
    d.set_gain(kNaN);
    EXPECT_EQ(d.gain, 4.0f);
    d.set_opacity(2.0f);
    EXPECT_EQ(d.opacity, 1.0f);
    d.set_opacity(kNaN);
    EXPECT_EQ(d.opacity, 0.0f);
    // A new object is needed here, as the setters above have already changed the first one.
    const DifferenceSettings fresh;
    EXPECT_EQ(fresh.threshold, 0.04f);
    EXPECT_EQ(fresh.gain, 4.0f);
    EXPECT_EQ(fresh.mode, DifferenceMode::Grayscale);
    EXPECT_FALSE(fresh.enabled || fresh.originals);
}

}  // namespace
}  // namespace kavelon_domain
