/*
 * Checks the status bar on two levels: the texts it is made of, asked for directly, and the bar as
 * drawn in a headless frame. The fixture installs a gallery of three frames with known sizes, and
 * the tests change the filter, the selections or the settings and compare the texts again. The
 * last tests switch full screen, which writes to the settings backend and leaves a message in the
 * status.
 */
#include <gtest/gtest.h>

#include "gallery_support.hpp"
#include "locate.hpp"
#include "support.hpp"

namespace {

using kavelon_domain::Dimensions;

class StatusBar : public app_test::AppFixture {
protected:
    void SetUp() override {
        // The base set-up selects English, which the expected texts rely on.
        AppFixture::SetUp();
        auto g = app_test::make_gallery({{"a", "keep1.jpg", 0, Dimensions{300, 200}},
                                         {"b", "drop.jpg", 0, Dimensions{200, 300}},
                                         {"c", "keep2.jpg", 0, Dimensions{300, 200}}});
        // The sizes add up to 1,051,648 bytes, or 1.003 units of 1,048,576, shown as 1.0 MB.
        g.items[0].size = 1024;
        g.items[1].size = 2048;
        g.items[2].size = 1'048'576;
        app->gallery.gallery = std::move(g);
    }
};

TEST_F(StatusBar, WithNothingChosenOnlyTheCountAndTheSizeShow) {
    EXPECT_EQ(app->status_texts(), (std::vector<std::string>{"Shown: 3 of 3", "Size: 1.0 MB"}));
}

TEST_F(StatusBar, CountsOfChosenMarkedAndRejectedFramesFollowInOrder) {
    app->selection.comparison.add(app_test::PhotoId("a"));
    app->selection.checked = app_test::photo_ids({"b", "c"});
    app->catalogue.marks.panel().queue.mark(app_test::PhotoId("c"));
    // The filter takes b out of the shown count and size, yet b still counts as marked: the
    // checked set of b and c gives 2.
    app->gallery.search.name = "keep";  // b is hidden
    EXPECT_EQ(app->status_texts(), (std::vector<std::string>{"Shown: 2 of 3", "Size: 1.0 MB", "Chosen for comparison: 1",
                                                             "Marked: 2", "Marked for deletion: 1"}));
    // The same state in Russian also changes the decimal separator. The fixture selects English
    // again before the next test.
    i18n::set_current_lang(i18n::Lang::Ru);
    EXPECT_EQ(app->status_texts()[0], "Показано: 2 из 3");
    EXPECT_EQ(app->status_texts()[1], "Объём: 1,0 МБ");
}

TEST_F(StatusBar, AFilterThatHidesEveryFrameShowsNoneAndNoBytes) {
    app->gallery.search.name = "nothing";
    EXPECT_EQ(app->status_texts(), (std::vector<std::string>{"Shown: 0 of 3", "Size: 0 B"}));
}

TEST_F(StatusBar, FrameTimeShowsOnlyWhenTheSettingsAskForIt) {
    const kavelon_app::MonotonicClock::time_point start{std::chrono::seconds(10)};
    app->chrome.frame_timing.record(start, std::chrono::milliseconds(5));
    // The two frames start 10 ms apart, which gives 100 FPS, while each took 5 ms, which gives the
    // frame time.
    app->chrome.frame_timing.record(start + std::chrono::milliseconds(10), std::chrono::milliseconds(5));
    EXPECT_FALSE(app->status_frame_time());
    app->chrome.general.frame_timing = true;
    ASSERT_TRUE(app->status_frame_time());
    EXPECT_EQ(app->status_frame_time()->label, "Frame: 5.0 ms · 100 FPS");
    // Drops the two records made by hand, so the reading below can come only from the drawn frame.
    app->chrome.frame_timing = {};
    frame();
    EXPECT_TRUE(app->status_frame_time()) << "each frame records what the bar shows";
}

TEST_F(StatusBar, IsDrawnOnlyWithAGalleryAndLeavesItsHeight) {
    ui.frame([&] { app->draw_status_bar(ui); });
    EXPECT_GT(app->chrome.status_height, 0.0f);
    ImGuiWindow* bar = ImGui::FindWindowByName("kavelon_status_bar");
    ASSERT_NE(bar, nullptr);
    // The bar's lower edge must lie at the bottom of the headless display.
    EXPECT_EQ(bar->Pos.y + bar->Size.y, 800.0f);
    app->gallery.gallery.reset();
    // Drawing without a gallery must set the height back to 0, not keep the value of the frame
    // before.
    ui.frame([&] { app->draw_status_bar(ui); });
    EXPECT_EQ(app->chrome.status_height, 0.0f);
}

TEST_F(StatusBar, FullScreenIsStoredEachTimeAndSaysWhatItDid) {
    app->backends.settings.attach(std::make_unique<app_test::FakeSettings>(journal, std::map<std::string, std::string>{}));
    app->set_fullscreen(true);
    EXPECT_TRUE(app->gallery.ui.fullscreen);
    EXPECT_EQ(app->chrome.status, "Full screen: panels hidden");
    app->set_fullscreen(false);
    EXPECT_FALSE(app->gallery.ui.fullscreen);
    EXPECT_EQ(app->chrome.status, "Panels shown");
    // One write for each switch and no reads: attaching the backend must not add an entry either.
    EXPECT_EQ(journal->entries(), (std::vector<std::string>{"settings.set gallery_ui", "settings.set gallery_ui"}));
}

TEST_F(StatusBar, AFailedStoreOfFullScreenIsOverwrittenByItsMessage) {
    // The third argument makes the fake refuse writes to this key. The switch itself must still
    // take effect.
    app->backends.settings.attach(
        std::make_unique<app_test::FakeSettings>(journal, std::map<std::string, std::string>{}, std::set<std::string>{"gallery_ui"}));
    app->set_fullscreen(true);
    EXPECT_TRUE(app->gallery.ui.fullscreen);
    EXPECT_EQ(app->chrome.status, "Full screen: panels hidden");
}

}  // namespace
