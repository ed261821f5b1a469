/*
 * Pins the text form of AppSettings in both directions. One test compares encode with complete
 * strings and reads the second one back; the others run tables of stored texts through decode by
 * way of expect_decodes. Each expected value is built by changing the defaults, so a row names
 * only the fields its text should alter. Decoding never fails in these tables: bad input leaves a
 * field as it was or is clamped, depending on the field.
 */
#include <gtest/gtest.h>

#include "codec_cases.hpp"
#include "kavelon_settings/app_settings.hpp"

namespace {

namespace ks = kavelon_settings;
using ks::AppSettings;
using settings_test::with;
using Case = settings_test::TextCase<AppSettings>;

// Takes a plain function pointer, so the lambdas passed in must not capture anything.
AppSettings changed(void (*change)(AppSettings&)) { return with(AppSettings{}, change); }

TEST(AppSettingsCodec, WritesEveryFieldInTemplateOrder) {
    EXPECT_EQ(AppSettings::encode({}),
              "version=11;detail=1;thumb=1;ttl=30;budget=5120;cache_encoding=0;hide_rejected=0;delivery=both;"
              "send_stats=1;send_exif=1;quality=92;frame_timing=0;hash=area;relay=0");
    // Each field gets a value different from its default, so a field that encode or decode drops
    // shows up in the comparison. A new field needs a line here and a place in both strings.
    AppSettings s;
    s.detail = ks::PreviewDetail::Maximum;
    s.thumb = ks::ThumbnailSize::Small;
    s.ttl = 365;
    s.budget = 64;
    s.cache_encoding = ks::PreviewCacheEncoding::JpegCompact;
    s.hide_rejected = true;
    s.delivery = ks::DeliveryContent::Originals;
    s.send_stats = false;
    s.send_exif = false;
    s.quality = 1;
    s.frame_timing = true;
    s.hash = kavelon_domain::HashAlgorithm::PointSample;
    s.relay = true;
    const std::string text =
        "version=11;detail=2;thumb=0;ttl=365;budget=64;cache_encoding=2;hide_rejected=1;delivery=originals;"
        "send_stats=0;send_exif=0;quality=1;frame_timing=1;hash=point;relay=1";
    EXPECT_EQ(AppSettings::encode(s), text);
    EXPECT_EQ(AppSettings::decode(text), s);
}

TEST(AppSettingsCodec, NumbersAreClampedOrLeftAsTheRulesSay) {
    // A number must first fit its integer type and is clamped only afterwards. quality=101 fits 8
    // bits and becomes 100, whereas 256 does not fit and leaves the default 92; wrapping round
    // would have given 0 and then 1. Likewise ttl=4294967295 becomes 365, but 4294967296 leaves
    // 30. Enumerated fields such as detail are not clamped: 3 is ignored. One leading plus and
    // outer blanks are accepted, a minus is not, even in -0.
    settings_test::expect_decodes<AppSettings>({
        {"empty", "", AppSettings{}},
        {"all_zero_any_version", "version=99;ttl=0;budget=0;quality=0", changed([](AppSettings& s) {
             // Zero is below all three ranges, so each field rises to its minimum. The unknown
             // version number does not stop the text from being read.
             s.ttl = 1;
             s.budget = 64;
             s.quality = 1;
         })},
        {"quality_not_8_bit", "quality=300", AppSettings{}},
        {"quality_256", "quality=256", AppSettings{}},
        {"quality_over_100", "quality=101", changed([](AppSettings& s) { s.quality = 100; })},
        {"budget_high", "budget=99999", changed([](AppSettings& s) { s.budget = 32768; })},
        {"budget_63", "budget=63", changed([](AppSettings& s) { s.budget = 64; })},
        {"budget_65", "budget=65", changed([](AppSettings& s) { s.budget = 65; })},
        {"ttl_high", "ttl=366", changed([](AppSettings& s) { s.ttl = 365; })},
        {"ttl_u32_max", "ttl=4294967295", changed([](AppSettings& s) { s.ttl = 365; })},
        {"ttl_overflow", "ttl=4294967296", AppSettings{}},
        {"detail_3", "detail=3", AppSettings{}},
        {"detail_minus", "detail=-1", AppSettings{}},
        {"detail_minus_zero", "detail=-0", AppSettings{}},
        {"detail_plus", "detail=+2", changed([](AppSettings& s) { s.detail = ks::PreviewDetail::Maximum; })},
        {"detail_padded", "detail= 2\t", changed([](AppSettings& s) { s.detail = ks::PreviewDetail::Maximum; })},
        {"detail_inner_space", "detail=2 0", AppSettings{}},
        {"detail_two_plus", "detail=++2", AppSettings{}},
        {"detail_sign_only", "detail=+", AppSettings{}},
        {"detail_empty", "detail=", AppSettings{}},
        {"detail_hex", "detail=0x2", AppSettings{}},
        {"thumb_not_8_bit", "thumb=256", AppSettings{}},
        {"thumb_leading_zeros", "thumb=0002", changed([](AppSettings& s) { s.thumb = ks::ThumbnailSize::Large; })},
        {"encoding", "cache_encoding=1",
         changed([](AppSettings& s) { s.cache_encoding = ks::PreviewCacheEncoding::JpegHigh; })},
    });
}

TEST(AppSettingsCodec, FlagsWordsAndFieldSplitting) {
    // A flag is true only for the text 1 after trimming; anything else, even an empty value, turns
    // it off instead of keeping the default. Numbers and words behave differently: an unreadable
    // one changes nothing, so ttl=5;ttl=x stays at 5. A piece is split at its first equals sign,
    // which makes the value of delivery=edited=1 the unknown word edited=1.
    settings_test::expect_decodes<AppSettings>({
        {"flag_zero", "send_stats=0", changed([](AppSettings& s) { s.send_stats = false; })},
        {"flag_word", "send_stats=yes", changed([](AppSettings& s) { s.send_stats = false; })},
        {"flag_empty", "send_exif=", changed([](AppSettings& s) { s.send_exif = false; })},
        {"flag_eleven", "send_exif=11", changed([](AppSettings& s) { s.send_exif = false; })},
        {"flag_padded", "relay= 1 ", changed([](AppSettings& s) { s.relay = true; })},
        {"word", "delivery=edited", changed([](AppSettings& s) { s.delivery = ks::DeliveryContent::Edited; })},
        {"word_padded", "delivery= originals ",
         changed([](AppSettings& s) { s.delivery = ks::DeliveryContent::Originals; })},
        {"word_case", "delivery=EDITED", AppSettings{}},
        {"word_unknown", "hash=median", AppSettings{}},
        {"value_keeps_later_equals", "delivery=edited=1", AppSettings{}},
        {"last_wins", "ttl=5;ttl=6", changed([](AppSettings& s) { s.ttl = 6; })},
        {"unreadable_last_keeps_earlier", "ttl=5;ttl=x", changed([](AppSettings& s) { s.ttl = 5; })},
        {"pieces_without_equals", "garbage;;ttl=9;=;x", changed([](AppSettings& s) { s.ttl = 9; })},
        {"key_trimmed", " ttl =9;\nquality\t=50", changed([](AppSettings& s) {
             // Only the semicolon separates fields. The line feed belongs to the second key and
             // disappears when that key is trimmed.
             s.ttl = 9;
             s.quality = 50;
         })},
        {"key_case", "TTL=9", AppSettings{}},
        {"unknown_keys", "colour=3;version=abc", AppSettings{}},
    });
}

}  // namespace
