/*
 * Encodes random values of the settings, decodes the text and expects the same value and the same
 * text back. Values is the one source of randomness, and small builder functions use it to fill
 * each setting within the limits its reader accepts. All draws in a test come from one generator,
 * so adding, removing or reordering a draw changes the values that follow it. One test covers
 * options and view states, the other lists, counters and single texts.
 */
#include <gtest/gtest.h>

#include <charconv>
#include <random>

#include <fmt/format.h>

#include "kavelon_settings/app_settings.hpp"
#include "kavelon_settings/appearance.hpp"
#include "kavelon_settings/compare_ui.hpp"
#include "kavelon_settings/deletion_setting.hpp"
#include "kavelon_settings/export_layout.hpp"
#include "kavelon_settings/gallery_ui.hpp"
#include "kavelon_settings/gallery_view.hpp"
#include "kavelon_settings/golden_setting.hpp"
#include "kavelon_settings/overlay_setting.hpp"
#include "kavelon_settings/recent_sources.hpp"
#include "kavelon_settings/routing_folders.hpp"
#include "kavelon_settings/similarity.hpp"
#include "kavelon_settings/single_values.hpp"
#include "kavelon_settings/usage_counters.hpp"

namespace {

namespace ks = kavelon_settings;
namespace kd = kavelon_domain;

// Random values of every setting, each a value its reader can give back.
class Values {
public:
    // A fixed seed makes a failing round come back on the next run. The distributions are not
    // specified bit for bit by the standard, so another standard library may produce other values.
    explicit Values(std::uint32_t seed) : rng_(seed) {}

    // Gives 0 to n - 1. n must be at least 1: with 0 the upper bound wraps around to the largest
    // 64-bit number.
    template <class T>
    T below(T n) { return static_cast<T>(std::uniform_int_distribution<std::uint64_t>(0, n - 1)(rng_)); }
    std::uint64_t any_u64() { return std::uniform_int_distribution<std::uint64_t>()(rng_); }
    std::uint32_t in(std::uint32_t low, std::uint32_t high) {
        return std::uniform_int_distribution<std::uint32_t>(low, high)(rng_);
    }
    bool flag() { return below(2) == 1; }
    // Needs enumerators numbered from 0 without gaps, and a count that matches the enum. An
    // enumerator added later is not drawn until the count at the call is raised.
    template <class E>
    E level(unsigned count) { return static_cast<E>(below(count)); }

    // Texts that exercise the separators, escapes and non-ASCII letters.
    std::string text(std::size_t max_len, std::string_view alphabet = kAlphabet) {
        std::string out;
        // The length counts picks, not bytes, and may be 0. Since "ё" takes two bytes in UTF-8,
        // the text can have more bytes than max_len.
        const std::size_t len = below<std::size_t>(max_len + 1);
        for (std::size_t i = 0; i < len; ++i) out += pick(alphabet);
        return out;
    }
    // Non-empty, without white space at either end.
    std::string word(std::size_t max_len) {
        // The fixed first and last letters come on top of max_len, so word(8) has 2 to 10 letters.
        // White space may still occur in the middle.
        return pick("abcXYZ/ё") + text(max_len) + pick("019ё\\\"");
    }
    std::string pick(std::string_view choices) {
        // Multi-byte letters are picked whole.
        if (choices.find("ё") != std::string_view::npos && below(8) == 0) return "ё";
        char c;
        // Single bytes of a multi-byte letter are drawn again, since half a letter would be
        // invalid UTF-8. The choices must contain at least one ASCII character, or this loop would
        // not end.
        do c = choices[below(choices.size())];
        while (static_cast<unsigned char>(c) >= 0x80);
        return std::string(1, c);
    }

    static constexpr std::string_view kAlphabet = "abcz09 ;=%,.\\\"/\t\nё-_";

private:
    std::mt19937 rng_;
};

// Goes through text twice. The second encoding catches a value that compares equal but would be
// written differently. The ASSERT has to come before the dereference, and it leaves just this
// function, so the calling test goes on with its next setting.
template <class S>
void expect_round_trips(const typename S::Value& value) {
    const std::string text = S::encode(value);
    const auto back = S::decode(text);
    ASSERT_TRUE(back.has_value()) << text;
    EXPECT_EQ(*back, value) << text;
    EXPECT_EQ(S::encode(*back), text);
}

// The ranges have to stay within what the reader accepts; a value outside could come back altered
// and fail the comparison without any error in the codec.
ks::AppSettings app_settings(Values& v) {
    ks::AppSettings s;
    s.detail = v.level<ks::PreviewDetail>(3);
    s.thumb = v.level<ks::ThumbnailSize>(3);
    s.ttl = v.in(1, 365);
    s.budget = v.in(64, 32768);
    s.cache_encoding = v.level<ks::PreviewCacheEncoding>(3);
    s.hide_rejected = v.flag();
    s.delivery = v.level<ks::DeliveryContent>(3);
    s.send_stats = v.flag();
    s.send_exif = v.flag();
    s.quality = static_cast<std::uint8_t>(v.in(1, 100));
    s.frame_timing = v.flag();
    s.hash = v.level<kd::HashAlgorithm>(2);
    s.relay = v.flag();
    return s;
}

ks::ExportLayoutSetting export_layout(Values& v) {
    ks::ExportLayoutSetting s;
    s.by_tags = v.flag();
    s.by_orientation = v.flag();
    s.mode = v.level<ks::ExportMode>(3);
    s.root = v.text(12);
    s.volumes = v.flag();
    s.capacity = v.level<ks::CapacityProfile>(6);
    s.custom_mib = v.in(0, 2'000'000);
    s.reserve = static_cast<std::uint8_t>(v.in(0, 50));
    s.vol_format = v.level<ks::VolumeFormat>(2);
    s.for_print = v.flag();
    for (const auto f : ks::PRINT_FORMATS) {
        // The position runs from 0 to the current size, so the formats vary in order as well as in
        // choice, and each is inserted at most once. With two present, below(3) can place the new
        // one before, between or after them.
        if (v.flag()) s.formats.insert(s.formats.begin() + v.below(s.formats.size() + 1), std::string(f));
    }
    s.dpi = v.in(1, 9600);
    s.tag_rule = v.level<ks::TagRule>(3);
    s.links = v.flag();
    return s;
}

std::optional<kd::DatePeriod> period(Values& v) {
    const std::int64_t year = v.in(1, 9999);
    switch (v.below(4)) {
        case 0: return std::nullopt;
        case 1: return kd::DatePeriod::year_period(year);
        case 2: return kd::DatePeriod::month_period(year, v.in(1, 12));
        // Days stop at 28 because every month has that many, so no combination of year, month and
        // day is an impossible date.
        default: return kd::DatePeriod::for_day(year, v.in(1, 12), v.in(1, 28));
    }
}

ks::GalleryUiState gallery_ui(Values& v) {
    // Initialisers in braces are evaluated from left to right, so the draws happen in field order.
    return {v.flag(), v.flag(), v.flag(), v.flag(), v.level<ks::OrientationFilter>(3), v.level<ks::EditedFilter>(3),
            period(v)};
}

ks::CompareUiState compare_ui(Values& v) {
    return {v.flag(), v.level<ks::EditPanelSide>(3), v.level<ks::EditPanelMode>(3), v.flag(), v.flag(), v.flag(),
            v.flag(), v.flag()};
}

kd::OverlaySettings overlay(Values& v) {
    kd::OverlaySettings o;
    o.visible = v.flag();
    o.kind = v.level<kd::OverlayKind>(4);
    for (auto& c : o.color) c = static_cast<std::uint8_t>(v.in(0, 255));
    // An opacity the four written decimals hold exactly.
    const std::string four = fmt::format("{}.{:04}", v.below(10) == 0 ? 1 : 0, v.in(0, 9999));
    // Parsing the four-decimal text gives the float nearest to it, for example 0.0375, which is
    // the value a reader of that text would get. Dividing a random integer could end on a slightly
    // different float.
    std::from_chars(four.data(), four.data() + four.size(), o.opacity);
    // One draw in ten starts with 1, so "1.2500" becomes 1.0 here; this makes full opacity turn up
    // regularly.
    o.opacity = std::min(o.opacity, 1.0f);
    o.safe_areas = v.flag();
    return o;
}

ks::SealedReport report(Values& v) {
    // The four counters take the full 64-bit range, so a reader that went through a double or a
    // signed type would lose digits.
    ks::SealedReport r{v.word(20), {v.any_u64(), v.any_u64(), v.any_u64(), v.any_u64()}, {}};
    for (std::size_t i = v.below(4); i > 0; --i) r.cameras.push_back({v.text(10), v.any_u64()});
    return r;
}

ks::CameraCounts cameras(Values& v) {
    // Counts lie between 1 and 2^64 - 1: below(~0ull) ends at 2^64 - 2, so adding 1 gives no zero
    // and cannot wrap.
    ks::CameraCounts c;
    // Models hold no line feed and end in no carriage return: EXIF texts
    // reach here with control characters already removed.
    for (std::size_t i = v.below(5); i > 0; --i) c.counts[v.word(10) + "\t" + v.text(5, "ab c")] = 1 + v.below(~0ull);
    // word() can contain a line feed in its middle, so such keys are removed after the filling.
    // The map may therefore end up smaller than the number drawn, or empty.
    std::erase_if(c.counts, [](const auto& e) { return e.first.find('\n') != std::string::npos; });
    return c;
}

TEST(RoundTrip, RandomValuesOfEverySetting) {
    Values v(20240615);
    for (int round = 0; round < 300; ++round) {
        // Adds the round number to each failure message, which the value alone would not reveal.
        SCOPED_TRACE(round);
        expect_round_trips<ks::AppSettings>(app_settings(v));
        expect_round_trips<ks::ExportLayoutSetting>(export_layout(v));
        expect_round_trips<ks::GalleryUiState>(gallery_ui(v));
        expect_round_trips<ks::CompareUiState>(compare_ui(v));
        expect_round_trips<ks::GalleryViewSetting>(
            {{v.level<kd::SortKey>(5), v.level<kd::SortDirection>(2)}, v.level<ks::GalleryViewMode>(3)});
        // Zero is among the drawn numbers and has to stay distinct from no value at all.
        expect_round_trips<ks::SimilaritySetting>(v.flag() ? std::optional<std::uint32_t>(v.in(0, 32)) : std::nullopt);
        expect_round_trips<ks::GoldenModeSetting>(v.level<kd::GoldenMode>(2));
        expect_round_trips<ks::GoldenOrderSetting>(v.level<kd::GoldenOrder>(2));
        expect_round_trips<ks::OverlaySetting>(overlay(v));
        expect_round_trips<ks::ThemeSetting>(v.level<ks::Theme>(3));
        expect_round_trips<ks::LangSetting>(v.flag() ? i18n::Lang::En : i18n::Lang::Ru);
    }
}

TEST(RoundTrip, RandomListsAndCounters) {
    Values v(7);
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(round);
        ks::RecentFoldersSetting::Value folders;
        // At most fifteen entries, as decoding keeps no more. word() is used because blank paths
        // are dropped and others trimmed, and its first letter is no backslash, so no verbatim
        // prefix can be stripped.
        for (std::size_t i = v.below(16); i > 0; --i) folders.push_back({v.word(15), v.any_u64()});
        expect_round_trips<ks::RecentFoldersSetting>(folders);

        ks::RecentShareLinksSetting::Value shares;
        for (std::size_t i = v.below(11); i > 0; --i) {
            // Recording, instead of appending, brings each key into the canonical, duplicate-free
            // form that decoding returns. The added "k" keeps the key from being empty.
            ks::RecentShareLinksSetting::record(shares, v.text(6, "abcXYZ019-_") + "k", v.any_u64());
        }
        expect_round_trips<ks::RecentShareLinksSetting>(shares);

        ks::RoutingFolders routing;
        // Plain text() is right here: routing folders keep empty entries and outer white space.
        for (std::size_t i = v.below(5); i > 0; --i) routing.folders.push_back(v.text(12));
        // The check for an empty list protects below() from a zero and avoids an index that the
        // reader would discard.
        if (!routing.folders.empty() && v.flag()) routing.active = v.below(routing.folders.size());
        expect_round_trips<ks::RoutingFoldersSetting>(routing);

        ks::DeletionSetting::Value ids;
        for (std::size_t i = v.below(6); i > 0; --i) ids.emplace_back(v.text(12));
        expect_round_trips<ks::DeletionSetting>(ids);

        expect_round_trips<ks::PendingStatsSetting>({v.any_u64(), v.any_u64(), v.any_u64(), v.any_u64()});
        expect_round_trips<ks::PendingCamerasSetting>(cameras(v));
        expect_round_trips<ks::PendingReportSetting>(v.flag() ? std::optional(report(v)) : std::nullopt);
        // The single texts from here on use word(), so they are non-empty and have no white space
        // at either end.
        expect_round_trips<ks::InstallationIdSetting>(v.word(32));
        expect_round_trips<ks::WelcomeSetting>(v.flag());
        expect_round_trips<ks::ChangelogSeenSetting>(v.word(8));
        expect_round_trips<ks::LocalRootSetting>(std::filesystem::path(v.word(20)));
        expect_round_trips<ks::LastFolderSetting>(std::filesystem::path(v.word(20)));
    }
}

}  // namespace
