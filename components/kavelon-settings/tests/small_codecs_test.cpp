/*
 * Pins the stored text of the similarity, golden, overlay, theme and language settings. Tables of
 * named texts go through expect_decodes, which checks the value each one decodes to, and encode is
 * then compared with the exact text it must write. Similarity, golden and overlay texts are
 * key=value pairs joined by semicolons, where a missing key leaves the default; theme and language
 * are bare words. Each test builds its own values, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "codec_cases.hpp"
#include "kavelon_settings/appearance.hpp"
#include "kavelon_settings/golden_setting.hpp"
#include "kavelon_settings/overlay_setting.hpp"
#include "kavelon_settings/similarity.hpp"

namespace {

namespace ks = kavelon_settings;
namespace kd = kavelon_domain;
using ks::OverlaySetting;
using ks::SimilaritySetting;
using Threshold = std::optional<std::uint32_t>;
using Overlay = kd::OverlaySettings;

TEST(SimilarityCodec, SwitchAndDistance) {
    using Case = settings_test::TextCase<SimilaritySetting>;
    // An empty optional means the feature is off; with no enabled key it is on, at distance 10. A
    // number that fits 32 bits is clamped to 32, so 99 gives 32, but 4294967296 does not fit and
    // is dropped like -1, leaving 10. The word yes is not 1, so it reads as off.
    settings_test::expect_decodes<SimilaritySetting>({
        Case{"empty", "", Threshold(10)},
        Case{"disabled", "version=1;enabled=0;distance=15", Threshold()},
        Case{"enabled", "enabled=1;distance=+5", Threshold(5)},
        Case{"zero", "distance=0", Threshold(0)},
        Case{"minus", "distance=-1", Threshold(10)},
        Case{"clamped", "distance=99", Threshold(32)},
        Case{"not_32_bit", "distance=4294967296", Threshold(10)},
        Case{"enabled_word", "enabled=yes", Threshold()},
    });
    EXPECT_EQ(SimilaritySetting::encode(Threshold(15)), "version=1;enabled=1;distance=15");
    // The decoded optional has no room for a distance while the feature is off, so the 15 is lost
    // and encode writes the default 10 in its place.
    EXPECT_EQ(SimilaritySetting::encode(*SimilaritySetting::decode("enabled=0;distance=15")),
              "version=1;enabled=0;distance=10");
}

TEST(GoldenCodecs, OnlyTheExactWordSelectsTheOtherValue) {
    using Mode = ks::GoldenModeSetting;
    using Order = ks::GoldenOrderSetting;
    // Surrounding blanks and line feeds are trimmed before the comparison, but case is not folded,
    // so Strict falls back to Complete. When a key repeats, the later pair decides.
    settings_test::expect_decodes<Mode>({
        {"strict", "version=1;mode=strict", kd::GoldenMode::Strict},
        {"strict_padded", "mode= strict\n", kd::GoldenMode::Strict},
        {"capital", "mode=Strict", kd::GoldenMode::Complete},
        {"last_wins", "mode=strict;mode=complete", kd::GoldenMode::Complete},
        {"empty", "", kd::GoldenMode::Complete},
    });
    // The last row puts cold under the mode key, which this codec does not read, so the order
    // keeps its default.
    settings_test::expect_decodes<Order>({
        {"cold", "version=1;order=cold", kd::GoldenOrder::ColdestFirst},
        {"upper", "order=COLD", kd::GoldenOrder::HottestFirst},
        {"hot", "order=hot", kd::GoldenOrder::HottestFirst},
        {"other_key", "mode=cold", kd::GoldenOrder::HottestFirst},
    });
    EXPECT_EQ(Mode::encode(kd::GoldenMode::Strict), "version=1;mode=strict");
    EXPECT_EQ(Mode::encode(kd::GoldenMode::Complete), "version=1;mode=complete");
    EXPECT_EQ(Order::encode(kd::GoldenOrder::ColdestFirst), "version=1;order=cold");
    EXPECT_EQ(Order::encode(kd::GoldenOrder::HottestFirst), "version=1;order=hot");
}

// Starts from the defaults, so an expected value also proves that the other fields stayed
// untouched. The parameter is a plain function pointer, so the lambdas passed in cannot capture.
Overlay overlay(void (*change)(Overlay&)) { return settings_test::with(Overlay{}, change); }

TEST(OverlayCodec, WritesWithoutVersionAndOpacityWithFourDecimals) {
    EXPECT_EQ(OverlaySetting::encode({}), "visible=0;kind=rule_of_thirds;color=255,255,255,255;opacity=0.6000;safe_areas=0");
    Overlay o;
    o.visible = o.safe_areas = true;
    o.kind = kd::OverlayKind::GoldenRatio;
    o.color = {0, 128, 7, 64};
    // One third has no exact decimal form; the text keeps 0.3333, so reading it back would not
    // give the same float.
    o.opacity = 1.0f / 3.0f;
    EXPECT_EQ(OverlaySetting::encode(o), "visible=1;kind=golden_ratio;color=0,128,7,64;opacity=0.3333;safe_areas=1");
}

TEST(OverlayCodec, FieldRules) {
    // A colour is taken whole or not at all: exactly four pieces, each trimmed and within 0 to
    // 255, otherwise the default stays. Opacity is clamped to 0..1 even when the number is too
    // large for a float (1e39) or a double (1e400), while the spelled-out inf and NaN are refused.
    // One leading plus is accepted, but not +-0.25.
    settings_test::expect_decodes<OverlaySetting>({
        {"empty", "", Overlay{}},
        {"kind_padded", "kind= diagonal ", overlay([](Overlay& o) { o.kind = kd::OverlayKind::Diagonal; })},
        {"kind_case", "kind=Center", Overlay{}},
        {"color_three", "color=1,2,3", Overlay{}},
        {"color_five", "color=1,2,3,4,5", Overlay{}},
        {"color_spaced", "color= 1 , 2 ,3, 4 ", overlay([](Overlay& o) { o.color = {1, 2, 3, 4}; })},
        {"color_plus", "color=+1,2,3,4", overlay([](Overlay& o) { o.color = {1, 2, 3, 4}; })},
        {"color_not_8_bit", "color=1,2,3,256", Overlay{}},
        {"color_gap", "color=1,2,,4", Overlay{}},
        {"opacity_high", "opacity=1.5", overlay([](Overlay& o) { o.opacity = 1.0f; })},
        {"opacity_negative", "opacity=-2", overlay([](Overlay& o) { o.opacity = 0.0f; })},
        {"opacity_nan", "opacity=NaN", Overlay{}},
        {"opacity_inf", "opacity=inf", Overlay{}},
        {"opacity_huge", "opacity=1e50", overlay([](Overlay& o) { o.opacity = 1.0f; })},
        {"opacity_past_float", "opacity=1e39", overlay([](Overlay& o) { o.opacity = 1.0f; })},
        {"opacity_past_float_negative", "opacity=-1e39", overlay([](Overlay& o) { o.opacity = 0.0f; })},
        {"opacity_past_double", "opacity=1e400", overlay([](Overlay& o) { o.opacity = 1.0f; })},
        {"opacity_minus_inf", "opacity=-Infinity", Overlay{}},
        {"opacity_tiny", "opacity=1e-50", overlay([](Overlay& o) { o.opacity = 0.0f; })},
        {"opacity_word", "opacity=half", Overlay{}},
        {"opacity_plus", "opacity= +0.25 ", overlay([](Overlay& o) { o.opacity = 0.25f; })},
        {"opacity_plus_minus", "opacity=+-0.25", Overlay{}},
        {"flags", "visible=1;safe_areas=1", overlay([](Overlay& o) { o.visible = o.safe_areas = true; })},
    });
    // EXPECT_FLOAT_EQ tolerates a few units in the last place, which leaves room for rounding on
    // the way from decimal text to float.
    EXPECT_FLOAT_EQ(OverlaySetting::decode("opacity=0.6000")->opacity, 0.6f);
}

TEST(ThemeAndLanguage, StoredWords) {
    using ks::Theme;
    EXPECT_EQ(ks::ThemeSetting::encode(Theme::System), "system");
    EXPECT_EQ(ks::ThemeSetting::encode(Theme::Dark), "dark");
    EXPECT_EQ(ks::ThemeSetting::encode(Theme::Light), "light");
    // The word must match exactly: a leading space or capitals give System, unlike the language
    // below.
    settings_test::expect_decodes<ks::ThemeSetting>({
        {"dark", "dark", Theme::Dark},
        {"light", "light", Theme::Light},
        {"system", "system", Theme::System},
        {"padded", " dark", Theme::System},
        {"upper", "DARK", Theme::System},
    });
    EXPECT_EQ(ks::LangSetting::encode(i18n::Lang::En), "en");
    EXPECT_EQ(ks::LangSetting::encode(i18n::Lang::Ru), "ru");
    // Here the text is trimmed and case is ignored, so "EN " still selects English; an unknown
    // code such as de falls back to Russian.
    settings_test::expect_decodes<ks::LangSetting>({
        {"padded_upper", "EN ", i18n::Lang::En},
        {"ru", "ru", i18n::Lang::Ru},
        {"other", "de", i18n::Lang::Ru},
    });
}

}  // namespace
