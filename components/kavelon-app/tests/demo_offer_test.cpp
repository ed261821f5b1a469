/*
 * Puts an offer to tour a chosen folder into the application's state, answers it by clicking
 * buttons in the drawn window, and checks what the answer changed. Each test builds its folder
 * first, writes a DemoTourOffer into app->sources and then calls press, which runs the frames the
 * window needs before it can be found. The results are read back from the same state: a replaced
 * or cleared offer, a gallery source, or an open folder browser.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "kavelon_base/temp_dir.hpp"
#include "locate.hpp"
#include "support.hpp"

namespace {

namespace fs = std::filesystem;
using kavelon_app::DemoTourOffer;

class DemoOffer : public app_test::AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        app->startup.desktop = true;
    }
    fs::path folder_with(int photos) {
        const fs::path folder = dir / ("photos" + std::to_string(photos));
        fs::create_directory(folder);
        for (int i = 0; i < photos; ++i) std::ofstream(folder / ("p" + std::to_string(i) + ".jpg")) << "x";
        // Must not be counted: folder_with(3) holds four files, yet the TooFew offer has to report
        // 3.
        std::ofstream(folder / "notes.txt") << "x";
        return folder;
    }
    // Clicks the offer's button with this label.
    void press(const std::string& label) {
        for (int i = 0; i < 3; ++i) frame();  // placed and measured
        ImGuiWindow* w = app_test::window_by_id("kavelon_demo_tour_offer");
        // A failed ASSERT here returns from press alone; the calling test goes on to its next
        // line.
        ASSERT_NE(w, nullptr);
        const auto draw = [this] { app->ui(ui); };
        const auto at = app_test::locate(ui, draw, w->Rect(), app_test::item_id(w->ID, label), true);
        ASSERT_TRUE(at) << label;
        app_test::click(ui, draw, *at);
    }
    kavelon_base::TempDir dir;
};

TEST_F(DemoOffer, AFolderWithTooFewPhotosIsCountedAndTheOfferStays) {
    const fs::path folder = folder_with(3);
    app->sources.demo_tour_offer = DemoTourOffer{DemoTourOffer::Kind::Chosen, folder, 0};
    press("Yes");
    EXPECT_EQ(app->sources.demo_tour_offer, (DemoTourOffer{DemoTourOffer::Kind::TooFew, folder, 3}));
    EXPECT_FALSE(app->gallery.source);
    press("Cancel");
    EXPECT_FALSE(app->sources.demo_tour_offer);
}

TEST_F(DemoOffer, FourPhotosStartTheTourOverTheFolder) {
    const fs::path folder = folder_with(4);
    app->sources.demo_tour_offer = DemoTourOffer{DemoTourOffer::Kind::Chosen, folder, 0};
    press("Yes");
    EXPECT_FALSE(app->sources.demo_tour_offer);
    // The source holds the resolved path, so the expected one goes through canonical too.
    EXPECT_EQ(app->gallery.source,
              (kavelon_domain::PhotoSource{kavelon_domain::LocalSource{fs::canonical(folder).string()}}));
}

TEST_F(DemoOffer, AnotherFolderReopensTheBrowserForTheTourAndNoDropsTheOffer) {
    app->sources.demo_tour_offer = DemoTourOffer{DemoTourOffer::Kind::TooFew, folder_with(1), 1};
    press("Choose another folder");
    EXPECT_FALSE(app->sources.demo_tour_offer);
    ASSERT_TRUE(app->sources.folder_browser);
    EXPECT_EQ(app->sources.browser_purpose, kavelon_app::BrowserPurpose::DemoTourFolder);

    // Closes the browser the first half opened, so the second half starts from an offer alone.
    app->sources.folder_browser.reset();
    app->sources.demo_tour_offer = DemoTourOffer{DemoTourOffer::Kind::Chosen, folder_with(5), 0};
    press("No");
    EXPECT_FALSE(app->sources.demo_tour_offer);
    EXPECT_FALSE(app->gallery.source);
}

TEST_F(DemoOffer, WithoutAnAnswerTheOfferStaysAndIsPlacedOnlyOncePerRun) {
    app->sources.demo_tour_offer = DemoTourOffer{DemoTourOffer::Kind::Chosen, folder_with(4), 0};
    frame();
    frame();
    ASSERT_TRUE(app->sources.demo_tour_offer);
    ImGuiWindow* w = app_test::window_by_id("kavelon_demo_tour_offer");
    ASSERT_NE(w, nullptr);
    ImGui::SetWindowPos(w, ImVec2(30.0f, 40.0f));  // the user moved it
    frame();
    // The frame without an offer makes the next one a new appearance, which must keep 30, 40
    // instead of being placed again.
    app->sources.demo_tour_offer.reset();
    frame();
    app->sources.demo_tour_offer = DemoTourOffer{DemoTourOffer::Kind::Chosen, folder_with(6), 0};
    frame();
    frame();
    EXPECT_EQ(w->Pos.x, 30.0f);
    EXPECT_EQ(w->Pos.y, 40.0f);
}

}  // namespace
