/*
 * Runs whole frames of the app and checks what each does once, on every frame, or only under a
 * condition. Recording backends write their calls to a shared journal, which shows the order of
 * the steps inside a frame. Other tests set a field of the app or the fixture's clock, run a
 * frame, and look at the state, the status or the captured stderr afterwards.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "support.hpp"

namespace {

using kavelon_settings::Key;

class Frame : public app_test::AppFixture {};

TEST_F(Frame, StepsRunInTheirFixedOrder) {
    app->backends.archive = std::make_shared<app_test::RecordingArchive>(journal, "archive");
    app->backends.disk_archive = std::make_shared<app_test::RecordingDiskArchive>(journal);
    app->backends.delivery = std::make_shared<app_test::RecordingDelivery>(journal);
    app->backends.database = std::make_unique<app_test::RecordingDatabase>(journal);
    app->backends.settings.attach(std::make_unique<app_test::FakeSettings>(journal, std::map<std::string, std::string>{}));
    app->exports.delivery.open = true;
    app->exports.delivery.running = true;
    app->windows.database = true;
    // Both ways out are triggered in the same frame, the window's close request and the exit key,
    // so their order can be seen.
    ui.set_close_requested(true);
    ui.hold({true, false, false, true});
    ui.press(Key::Q);
    frame();

    std::vector<std::string> steps;
    for (const std::string& e : journal->entries()) {
        // The settings reads are folded into one step, so the test does not depend on how many
        // keys are read. Only neighbours are merged: a step that comes back later still appears,
        // as the two archive shutdowns do.
        const std::string step = e.starts_with("settings.") ? "restore" : e;
        if (steps.empty() || steps.back() != step) steps.push_back(step);
    }
    EXPECT_EQ(steps, (std::vector<std::string>{
                         "archive.shutdown", "disk_archive.shutdown",  // the close request
                         "restore",                                      // the first frame's read
                         "delivery.stop", "archive.shutdown", "disk_archive.shutdown",  // the exit key
                         "database.path",                                // the floating windows
                     }));
    // Two ways out were taken, but the app asks for the close once.
    EXPECT_EQ(ui.close_requests(), 1);

    journal = std::make_shared<app_test::Journal>();
    frame();  // the restore runs once
    EXPECT_TRUE(std::none_of(journal->entries().begin(), journal->entries().end(),
                             [](const std::string& e) { return e.starts_with("settings."); }));
}

TEST_F(Frame, CloseRequestWithoutExportBackendsDoesNothingElse) {
    ui.set_close_requested(true);
    frame();
    EXPECT_EQ(ui.close_requests(), 0);  // the toolkit closes the window itself
}

TEST_F(Frame, ProfileRecordIsConsumedAndPrintedOnlyWithAProcessorTime) {
    app->viewer.profile_record = std::pair<std::uint64_t, std::uint32_t>{7, 1280};
    testing::internal::CaptureStderr();
    frame();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // The record is used up even though nothing was printed, so it cannot be reported later with
    // another frame's time.
    EXPECT_FALSE(app->viewer.profile_record);

    app->viewer.profile_record = std::pair<std::uint64_t, std::uint32_t>{8, 4096};
    // 0.012345 s is 12.345 ms, printed with two decimals as 12.35.
    ui.set_previous_frame_cpu_seconds(0.012345f);
    testing::internal::CaptureStderr();
    frame();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[Kavelon preview] request=8 phase=frame_work tier=4096 elapsed_ms=12.35\n");
    testing::internal::CaptureStderr();
    frame();
    // With no new record, the frame prints nothing.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(Frame, WithoutSiteTheReleaseCheckIsSettledOnTheFirstFrame) {
    frame();
    // There is nothing to ask without a site, so the check counts as started and is not left
    // waiting.
    EXPECT_TRUE(app->startup.update_check_started);
}

TEST_F(Frame, ReleaseCheckWaitsForAShownGalleryOrEightSeconds) {
    const auto site = std::make_shared<app_test::GatedSite>();
    site->let(10);  // the checks it starts answer at once
    app->backends.site = site;
    // A gallery with an item is present, but the running load keeps it from counting as shown.
    app->gallery.loading = true;
    app->gallery.gallery = kavelon_gallery::Gallery{};
    app->gallery.gallery->items.resize(1);
    time_ = 7.9;
    frame();
    EXPECT_FALSE(app->startup.update_check_started);  // a load runs: only the clock counts
    // The limit includes its own value: 7.9 s is too early, 8.0 s is enough.
    time_ = 8.0;
    frame();
    EXPECT_TRUE(app->startup.update_check_started);

    // The flag stays set once the check has started, so the other condition needs a fresh app.
    app = std::make_unique<kavelon_app::KavelonApp>(app_test::environment({}));
    app->backends.site = site;
    time_ = 1.0;
    frame();
    EXPECT_FALSE(app->startup.update_check_started);
    // At 1.0 s the clock cannot be the reason, so the shown gallery alone starts the check.
    app->gallery.gallery = kavelon_gallery::Gallery{};
    app->gallery.gallery->items.resize(1);
    frame();
    EXPECT_TRUE(app->startup.update_check_started);
}

TEST_F(Frame, LogoBecomesATextureOnceAndTheLanguageIsAppliedEveryFrame) {
    frame();
    ASSERT_TRUE(app->chrome.brand_logo);
    const auto logo = *app->chrome.brand_logo;
    EXPECT_GT(logo.width, 0);
    frame();
    EXPECT_EQ(*app->chrome.brand_logo, logo);
    // The second frame reuses the same handle, and one live texture shows that nothing was
    // uploaded again.
    EXPECT_EQ(ui.null_textures().live(), 1u);

    // Changes the process-wide language behind the app's back; the next frame must put its own
    // language, English, back.
    i18n::set_current_lang(i18n::Lang::Ru);
    frame();
    EXPECT_EQ(i18n::current_lang(), i18n::Lang::En);
}

TEST_F(Frame, DemoFolderIsTakenOnceAndABadOneEndsAsStatus) {
    app->startup.requested_demo = std::filesystem::path("/no/such/folder");
    frame();
    // The request is taken even though the folder cannot be opened, so later frames do not try it
    // again.
    EXPECT_FALSE(app->startup.requested_demo);
    EXPECT_EQ(app->chrome.status, "Failed to open the folder: /no/such/folder");
    EXPECT_FALSE(app->gallery.source);
}

}  // namespace
