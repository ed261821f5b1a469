#include <gtest/gtest.h>

#include "gallery_support.hpp"
#include "kavelon_app/chrome/frame_time_text.hpp"
#include "locate.hpp"
#include "support.hpp"

namespace {

using kavelon_domain::Dimensions;

class StatusBar : public app_test::AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        auto g = app_test::make_gallery({{"a", "keep1.jpg", 0, Dimensions{300, 200}},
                                         {"b", "drop.jpg", 0, Dimensions{200, 300}},
                                         {"c", "keep2.jpg", 0, Dimensions{300, 200}}});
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
    app->gallery.search.name = "keep";  // b is hidden
    EXPECT_EQ(app->status_texts(), (std::vector<std::string>{"Shown: 2 of 3", "Size: 1.0 MB", "Chosen for comparison: 1",
                                                             "Marked: 2", "Marked for deletion: 1"}));
    i18n::set_current_lang(i18n::Lang::Ru);
    EXPECT_EQ(app->status_texts()[0], "Показано: 2 из 3");
    EXPECT_EQ(app->status_texts()[1], "Объём: 1,0 МБ");
}

TEST_F(StatusBar, AFilterThatHidesEveryFrameShowsNoneAndNoBytes) {
    app->gallery.search.name = "nothing";
    EXPECT_EQ(app->status_texts(), (std::vector<std::string>{"Shown: 0 of 3", "Size: 0 B"}));
}

TEST(FrameTime, GivesTheRateOnlyAfterAnOrdinaryInterval) {
    using kavelon_app::FrameFigures;
    struct Case {
        FrameFigures figures;
        std::string label;
    };
    const Case cases[] = {
        {{.frames = 10, .average_ms = 4.26, .peak_ms = 9.0, .average_interval_ms = 16.0}, "Frame: 4.3 ms · 63 FPS"},
        {{.frames = 10, .average_ms = 4.26, .peak_ms = 9.0, .average_interval_ms = 16.0, .last_was_gap = true}, "Frame: 4.3 ms"},
        {{.frames = 1, .average_ms = 2.0, .peak_ms = 2.0, .average_interval_ms = 0.0}, "Frame: 2.0 ms"},
        {{.frames = 3, .average_ms = 1.0, .peak_ms = 1.0, .average_interval_ms = 1e-320}, "Frame: 1.0 ms"},
    };
    i18n::set_current_lang(i18n::Lang::En);
    for (const Case& c : cases) {
        const auto text = kavelon_app::frame_time_text(c.figures);
        ASSERT_TRUE(text);
        EXPECT_EQ(text->label, c.label);
    }
    i18n::set_current_lang(i18n::Lang::Ru);
    EXPECT_FALSE(kavelon_app::frame_time_text(FrameFigures{}));
}

TEST(FrameTime, HoverTellsTheAverageAndThePeakInTheCurrentLanguage) {
    const kavelon_app::FrameFigures figures{.frames = 5, .average_ms = 3.04, .peak_ms = 12.56, .average_interval_ms = 20.0};
    i18n::set_current_lang(i18n::Lang::En);
    EXPECT_EQ(kavelon_app::frame_time_text(figures)->hover, "Average frame 3.0 ms, peak 12.6 ms");
    i18n::set_current_lang(i18n::Lang::Ru);
    EXPECT_EQ(kavelon_app::frame_time_text(figures)->label, "Кадр: 3,0 мс · 50 FPS");
}

TEST_F(StatusBar, FrameTimeShowsOnlyWhenTheSettingsAskForIt) {
    app->chrome.frame_figures = {.frames = 2, .average_ms = 5.0, .peak_ms = 6.0, .average_interval_ms = 10.0};
    EXPECT_FALSE(app->status_frame_time());
    app->chrome.general.frame_timing = true;
    ASSERT_TRUE(app->status_frame_time());
    EXPECT_EQ(app->status_frame_time()->label, "Frame: 5.0 ms · 100 FPS");
}

TEST_F(StatusBar, IsDrawnOnlyWithAGalleryAndLeavesItsHeight) {
    ui.frame([&] { app->draw_status_bar(ui); });
    EXPECT_GT(app->chrome.status_height, 0.0f);
    ImGuiWindow* bar = ImGui::FindWindowByName("kavelon_status_bar");
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->Pos.y + bar->Size.y, 800.0f);
    app->gallery.gallery.reset();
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
    EXPECT_EQ(journal->entries(), (std::vector<std::string>{"settings.set gallery_ui", "settings.set gallery_ui"}));
}

TEST_F(StatusBar, AFailedStoreOfFullScreenIsOverwrittenByItsMessage) {
    app->backends.settings.attach(
        std::make_unique<app_test::FakeSettings>(journal, std::map<std::string, std::string>{}, std::set<std::string>{"gallery_ui"}));
    app->set_fullscreen(true);
    EXPECT_TRUE(app->gallery.ui.fullscreen);
    EXPECT_EQ(app->chrome.status, "Full screen: panels hidden");
}

}  // namespace
