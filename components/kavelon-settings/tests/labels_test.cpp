/*
 * Pins down the exact wording of dates, sizes, print dimensions and capture data in English and
 * Russian. The label functions take no language argument but read the current one, so each case
 * must set it before the call. The capture data tests build a summary and compare the whole list
 * of lines, which checks order and omission as well as text. The smaller formats for dates, sizes
 * and print geometry reappear inside those lines, so changing one of them affects several tests.
 */
#include <gtest/gtest.h>

#include "kavelon_i18n/i18n.hpp"
#include "kavelon_settings/labels.hpp"

namespace kavelon_settings::labels {
namespace {

using i18n::Lang;
using kavelon_domain::DateSource;
using kavelon_domain::PublicationProfile;
using kavelon_image::ExifSummary;

// Russian groups thousands with a no-break space. It is written as an escape because in the source
// it would look just like an ordinary space.
constexpr std::string_view NBSP = "\u00A0";

// Each case runs in its language; the thread's language is restored after.
class Labels : public ::testing::Test {
protected:
    void TearDown() override { i18n::set_current_lang(saved_); }
    // Initialised when the fixture object is built, before the test body can change the language.
    // GoogleTest builds a new object for each test, so the value is always the one from before
    // that test.
    Lang saved_ = i18n::current_lang();
};

// Values before 1970 must round down, not towards zero. Second -1 belongs to day -1 at 23:59, and
// -86401 to day -2, while -86400 is exactly midnight of day -1. The larger sample, 1709652659, is
// day 19787 plus 55,859 seconds, which is 15:30:59 and is shown as 15:30.
TEST_F(Labels, DaysAndTimestamps) {
    const struct {
        Lang lang;
        std::int64_t value;
        bool timestamp;
        std::string text;
    } cases[] = {
        {Lang::Ru, 0, false, "01.01.1970"},
        {Lang::En, 0, false, "01/01/1970"},
        {Lang::Ru, -1, false, "31.12.1969"},
        {Lang::En, 19787, false, "03/05/2024"},
        {Lang::Ru, 19787, false, "05.03.2024"},
        {Lang::Ru, -719162, false, "01.01.0001"},
        {Lang::Ru, -1, true, "31.12.1969 23:59"},
        {Lang::En, -86400, true, "12/31/1969 00:00"},
        {Lang::En, -86401, true, "12/30/1969 23:59"},
        {Lang::Ru, 1709652659, true, "05.03.2024 15:30"},  // seconds dropped
        {Lang::En, 86399, true, "01/01/1970 23:59"},
    };
    for (const auto& c : cases) {
        i18n::set_current_lang(c.lang);
        // The flag picks the function, because the same number means seconds for one and days for
        // the other.
        EXPECT_EQ(c.timestamp ? format_timestamp(c.value) : format_day(c.value), c.text) << c.value;
    }
}

// The unit is chosen from the exact byte count before rounding, so 1,048,575 bytes stays in KB and
// shows as 1024.0. KB and MB take one decimal and GB two. GB is the largest unit, so even the
// highest 64-bit value is shown in it.
TEST_F(Labels, Sizes) {
    const struct {
        Lang lang;
        std::uint64_t bytes;
        std::string text;
    } cases[] = {
        {Lang::En, 0, "0 B"},
        {Lang::En, 1023, "1,023 B"},
        {Lang::Ru, 1023, "1" + std::string(NBSP) + "023 Б"},
        {Lang::En, 1024, "1.0 KB"},
        {Lang::Ru, 1536, "1,5 КБ"},
        {Lang::En, 1048575, "1024.0 KB"},  // decimals are never grouped
        {Lang::En, 1048576, "1.0 MB"},
        {Lang::En, 1073741823, "1024.0 MB"},
        {Lang::En, 5368709120, "5.00 GB"},
        {Lang::Ru, 5368709120, "5,00 ГБ"},
        {Lang::En, 18446744073709551615u, "17179869184.00 GB"},
    };
    for (const auto& c : cases) {
        i18n::set_current_lang(c.lang);
        EXPECT_EQ(format_size(c.bytes), c.text) << c.bytes;
    }
}

// Pixels divided by dpi give inches, and times 2.54 centimetres: 6000 / 300 × 2.54 is 50.8, and
// 4000 gives 33.87, shown as 33.9. The flag adds the ≈ sign.
TEST_F(Labels, PrintSizesAndGeometry) {
    i18n::set_current_lang(Lang::En);
    EXPECT_EQ(print_size_label(6000, 4000, false, 300.0f), "50.8 × 33.9 cm · 300 dpi");
    // A resolution of zero or less can't be divided by, so 300 dpi is used in its place.
    EXPECT_EQ(print_size_label(6000, 4000, true, 0.0f), "≈ 50.8 × 33.9 cm · 300 dpi");
    EXPECT_EQ(print_size_label(6000, 4000, true, -5.0f), "≈ 50.8 × 33.9 cm · 300 dpi");
    // The size is computed from 1199.6 itself, giving 12.70 and 8.47 cm; only the printed dpi is
    // rounded, and it is grouped like other whole numbers.
    EXPECT_EQ(print_size_label(6000, 4000, false, 1199.6f), "12.7 × 8.5 cm · 1,200 dpi");
    EXPECT_EQ(frame_geometry_hint(6000, 4000), "6000×4000 px  ·  24.0 MP  ·  ≈ 50.8 × 33.9 cm · 300 dpi");
    i18n::set_current_lang(Lang::Ru);
    EXPECT_EQ(frame_geometry_hint(6000, 4000), "6000×4000 px  ·  24,0 Мпикс  ·  ≈ 50,8 × 33,9 см · 300 dpi");
    // A frame without pixels still gives a full line of zeros rather than an empty text.
    EXPECT_EQ(frame_geometry_hint(0, 0), "0×0 px  ·  0,0 Мпикс  ·  ≈ 0,0 × 0,0 см · 300 dpi");
}

TEST_F(Labels, PublicationProfiles) {
    const struct {
        PublicationProfile profile;
        std::string en;
        std::string ru;
    } cases[] = {
        {PublicationProfile::Original, "Original", "Оригинал"},
        {PublicationProfile::Instagram4x5, "Instagram 4:5", "Instagram 4:5"},
        {PublicationProfile::Instagram1x1, "Instagram 1:1", "Instagram 1:1"},
        {PublicationProfile::Instagram191x1, "Instagram 1.91:1", "Instagram 1.91:1"},
        {PublicationProfile::StoriesReels9x16, "Stories/Reels 9:16", "Stories/Reels 9:16"},
        {PublicationProfile::TelegramPhoto, "Telegram (photo)", "Telegram (фото)"},
        {PublicationProfile::TelegramFile, "Telegram (file)", "Telegram (файлом)"},
        {PublicationProfile::Custom, "Custom", "Свой"},
        {static_cast<PublicationProfile>(42), "Original", "Оригинал"},
    };
    // Both languages are set in turn for each row, so no row depends on the one before. The last
    // row casts a number outside the enumeration, which must fall back to the label for the
    // original.
    for (const auto& c : cases) {
        i18n::set_current_lang(Lang::En);
        EXPECT_EQ(publication_profile_label(c.profile), c.en);
        i18n::set_current_lang(Lang::Ru);
        EXPECT_EQ(publication_profile_label(c.profile), c.ru);
    }
}

// A summary with enough fields filled to produce every kind of line. An exposure of 0.004 is 1/250
// s, and the file size is 24 × 1,048,576 bytes. The stated 72 dpi is below 300, so the print line
// is the approximate one at 300 dpi.
ExifSummary full_summary() {
    ExifSummary s;
    s.make = "Canon";
    s.model = "EOS R5";
    s.lens = "RF 24-70mm F2.8";
    s.exposure_time = 0.004f;
    s.f_number = 2.8f;
    s.iso = 12800;
    s.focal_length = 50.0f;
    s.width = 6000;
    s.height = 4000;
    s.orientation = 1;
    s.x_resolution = 72.0f;
    s.resolution_unit = 2;
    s.taken_at = kavelon_domain::TakenAt{kavelon_domain::Timestamp(1709652659), DateSource::DateTimeOriginal};
    s.file_size = 25'165'824;
    return s;
}

// Make and model share a line, the exposure values share another, and the order is fixed. The ISO
// number is not grouped, unlike byte counts and dpi. Names from the camera and the f-number keep
// their form in Russian, while units and decimal signs change.
TEST_F(Labels, CaptureDataLinesInBothLanguages) {
    i18n::set_current_lang(Lang::En);
    EXPECT_EQ(exif_lines(full_summary()), (std::vector<std::string>{
                                              "Canon EOS R5",
                                              "RF 24-70mm F2.8",
                                              "1/250 s  ·  f/2.8  ·  ISO 12800  ·  50 mm",
                                              "6000×4000  ·  24.0 MP",
                                              "≈ 50.8 × 33.9 cm · 300 dpi",
                                              "03/05/2024 15:30 (EXIF)",
                                              "File size: 24.0 MB",
                                          }));
    i18n::set_current_lang(Lang::Ru);
    EXPECT_EQ(exif_lines(full_summary()), (std::vector<std::string>{
                                              "Canon EOS R5",
                                              "RF 24-70mm F2.8",
                                              "1/250 с  ·  f/2.8  ·  ISO 12800  ·  50 мм",
                                              "6000×4000  ·  24,0 Мпикс",
                                              "≈ 50,8 × 33,9 см · 300 dpi",
                                              "05.03.2024 15:30 (EXIF)",
                                              "Размер файла: 24,0 МБ",
                                          }));
}

TEST_F(Labels, CaptureDataLineCases) {
    i18n::set_current_lang(Lang::En);
    // Starts from an empty summary and applies one change, so the result holds only the lines
    // which that change calls for.
    const auto with = [](auto change) {
        ExifSummary s;
        change(s);
        return exif_lines(s);
    };
    using Lines = std::vector<std::string>;
    // Missing fields leave no blank or placeholder lines, so an empty summary gives an empty list.
    EXPECT_EQ(with([](ExifSummary&) {}), Lines{});
    EXPECT_EQ(with([](ExifSummary& s) { s.file_size = 1023; }), Lines{"File size: 1,023 B"});
    EXPECT_EQ(with([](ExifSummary& s) { s.model = "X100V"; }), Lines{"X100V"});
    EXPECT_EQ(with([](ExifSummary& s) { s.make = "FUJIFILM"; }), Lines{"FUJIFILM"});
    const struct {
        float seconds;
        std::string text;
    } exposures[] = {{0.004f, "1/250 s"}, {0.00025f, "1/4000 s"}, {2.5f, "2.5 s"}, {1.0f, "1.0 s"}, {0.3f, "1/3 s"}};
    // Exposures below a second are shown as one over the rounded reciprocal: 1 / 0.3 is 3.33 and
    // becomes 1/3. From 1.0 upwards they are plain seconds with one decimal.
    for (const auto& e : exposures) {
        EXPECT_EQ(with([&](ExifSummary& s) { s.exposure_time = e.seconds; }), Lines{e.text}) << e.seconds;
    }
    // The missing parts of the exposure line leave no stray separators, and a focal length of 23.4
    // is rounded to whole millimetres.
    EXPECT_EQ(with([](ExifSummary& s) {
                  s.iso = 100;
                  s.focal_length = 23.4f;
              }),
              Lines{"ISO 100  ·  23 mm"});
    // Only width without height gives no size lines.
    EXPECT_EQ(with([](ExifSummary& s) { s.width = 6000; }), Lines{});


    // Upright sides, and a stated resolution of 300 dpi or more taken as it is.
    const struct {
        // Orientations 6 and 8 turn the picture by a quarter, so width and height change places in
        // both the pixel and the print line.
        std::uint16_t orientation;
        std::optional<float> resolution;
        // Unit 3 counts per centimetre: 118.11 × 2.54 is 299.9994, which must still pass as 300,
        // so the comparison can't be a strict one on the raw product. With unit 2 the same number
        // is far below 300 and the approximate size is shown.
        std::uint16_t unit;
        Lines lines;
    } sizes[] = {
        {6, std::nullopt, 2, {"4000×6000  ·  24.0 MP", "≈ 33.9 × 50.8 cm · 300 dpi"}},
        {8, 72.0f, 2, {"4000×6000  ·  24.0 MP", "≈ 33.9 × 50.8 cm · 300 dpi"}},
        {1, 118.11f, 3, {"6000×4000  ·  24.0 MP", "50.8 × 33.9 cm · 300 dpi"}},  // per centimetre
        {1, 118.11f, 2, {"6000×4000  ·  24.0 MP", "≈ 50.8 × 33.9 cm · 300 dpi"}},  // per inch
        {1, 600.0f, 2, {"6000×4000  ·  24.0 MP", "25.4 × 16.9 cm · 600 dpi"}},
        {1, 0.0f, 2, {"6000×4000  ·  24.0 MP", "≈ 50.8 × 33.9 cm · 300 dpi"}},
    };
    for (const auto& c : sizes) {
        EXPECT_EQ(with([&](ExifSummary& s) {
                      s.width = 6000;
                      s.height = 4000;
                      s.orientation = c.orientation;
                      s.x_resolution = c.resolution;
                      s.resolution_unit = c.unit;
                  }),
                  c.lines);
    }
}

// Only the capture time is set, so a single line comes out. The sources fall into three labels, of
// which just the one for files is translated.
TEST_F(Labels, CaptureTimeSources) {
    const struct {
        Lang lang;
        DateSource source;
        std::string text;
    } cases[] = {
        {Lang::En, DateSource::DateTime, "01/01/1970 00:00 (EXIF)"},
        {Lang::En, DateSource::DiskCreated, "01/01/1970 00:00 (Disk)"},
        {Lang::Ru, DateSource::DiskModified, "01.01.1970 00:00 (Disk)"},
        {Lang::En, DateSource::FileModified, "01/01/1970 00:00 (file)"},
        {Lang::Ru, DateSource::FileCreated, "01.01.1970 00:00 (файл)"},
    };
    for (const auto& c : cases) {
        i18n::set_current_lang(c.lang);
        ExifSummary s;
        s.taken_at = kavelon_domain::TakenAt{kavelon_domain::Timestamp(0), c.source};
        EXPECT_EQ(exif_lines(s), std::vector<std::string>{c.text});
    }
}

}  // namespace
}  // namespace kavelon_settings::labels
