/*
 * Runs the toolbar in whole frames and checks its labels, its hover texts and what its buttons
 * change in the app. A test sets the app's state, draws, and then either searches the drawn text
 * or clicks a button found by its label. Stored settings are checked through a journal that the
 * fake settings backend writes to. The slide in full screen is checked twice: the easing functions
 * alone, then the bar's position as time is moved on by hand.
 */
#include "kavelon_app/chrome/toolbar_slide.hpp"
#include "ui_probe.hpp"

namespace {

using kavelon_settings::GalleryViewMode;
namespace slide = kavelon_app::toolbar_slide;

class Toolbar : public app_test::UiProbe {
protected:
    // The toolbar measures its contents on its first frame.
    void settle() {
        frame();
        frame();
    }
    // Must run before the clicks whose writes are counted, since the fake is what puts the
    // "settings.set" entries into the journal.
    void attach_settings() {
        app->backends.settings.attach(
            std::make_unique<app_test::FakeSettings>(journal, std::map<std::string, std::string>{}));
    }
    // Compares whole entries, so a key that merely starts with the same text is not counted.
    std::size_t writes_of(const std::string& key) {
        const auto all = journal->entries();
        return static_cast<std::size_t>(std::count(all.begin(), all.end(), "settings.set " + key));
    }
    void mark(std::initializer_list<const char*> ids) {
        for (const char* id : ids) app->catalogue.marks.panel().queue.mark(kavelon_domain::PhotoId(id));
    }
};

TEST_F(Toolbar, ViewButtonCyclesThroughTheThreeModesAndStoresEach) {
    attach_settings();
    settle();
    // The label names the current mode and the click goes on to the next, so each step's result is
    // what the following label shows, and the third leads back to Tiles.
    const std::pair<const char*, GalleryViewMode> steps[] = {{"View: Tiles", GalleryViewMode::SmallTiles},
                                                             {"View: Small tiles", GalleryViewMode::List},
                                                             {"View: List", GalleryViewMode::Tiles}};
    std::size_t stored = 0;
    for (const auto& [label, next] : steps) {
        ASSERT_TRUE(click(toolbar(), label)) << label;
        EXPECT_EQ(app->gallery.view_mode, next) << label;
        // The count goes up by exactly one per click, which catches both a missing write and a
        // double one.
        EXPECT_EQ(writes_of("gallery_view"), ++stored) << label;
    }
}

TEST_F(Toolbar, MarksRowGrowsOnlyWithFramesMarkedForDeletion) {
    attach_settings();
    settle();
    std::string shown = drawn();
    // The counter is there even at zero; the other two buttons appear only once something is
    // marked.
    EXPECT_TRUE(has(shown, "Delete marked: 0"));
    EXPECT_FALSE(has(shown, "Clear all marks"));
    EXPECT_FALSE(has(shown, "Hide marked"));

    mark({"local:a/1.jpg", "local:a/2.jpg"});
    shown = drawn();
    EXPECT_TRUE(has(shown, "Delete marked: 2"));
    EXPECT_TRUE(has(shown, "Clear all marks"));
    ASSERT_TRUE(click(toolbar(), "Clear all marks", 8.0f));
    EXPECT_EQ(app->chrome.status, "Marks cleared.");
    ASSERT_TRUE(click(toolbar(), "Hide marked", 8.0f));
    EXPECT_TRUE(app->chrome.general.hide_rejected);
    // One write for both clicks: hiding is a stored setting, clearing the marks is not.
    EXPECT_EQ(writes_of("app_settings"), 1u);
}

TEST_F(Toolbar, HoverTextsNameTheActionsChords) {
    settle();
    // find leaves the pointer on the button, so the frame drawn next carries its hover text.
    ASSERT_TRUE(find(toolbar(), "Golden ratio"));
    EXPECT_TRUE(has(drawn(), "Build 2–4-frame selections from similar shots (Ctrl+Space)"));
    ASSERT_TRUE(find(toolbar(), "View: Tiles"));
    EXPECT_TRUE(has(drawn(), "Switch view mode (V)"));
}

TEST_F(Toolbar, ButtonsWithoutTheirBackendsExplainWhy) {
    settle();
    // Disabled items are not hovered as items; the pointer over them shows
    // the reason all the same.
    ImGuiWindow* bar = toolbar();
    ASSERT_NE(bar, nullptr);
    bool explained = false;
    // Sweeps the pointer along one line of the bar and draws a frame at each stop, until the
    // explanation turns up.
    for (float x = bar->Pos.x; x < bar->Pos.x + bar->Size.x && !explained; x += 12.0f) {
        ui.set_mouse(ImVec2(x, bar->Pos.y + 44.0f), false);
        explained = has(drawn(), "Yandex Disk sign-in is unavailable in this build.");
    }
    EXPECT_TRUE(explained);
}

// A disk source that is present but has nothing on it: listings succeed with an empty page, and
// reading a file fails.
class EmptyDisk final : public kavelon_domain::DiskSourceBackend {
public:
    std::expected<kavelon_domain::RemotePage, std::string> list_folder(const kavelon_domain::RemotePath&, std::uint64_t,
                                                                       std::uint64_t) override {
        return kavelon_domain::RemotePage{};
    }
    std::expected<kavelon_domain::SourceBytes, std::string> read_file(const kavelon_domain::RemotePath&) override {
        return std::unexpected(std::string("none"));
    }
    std::expected<std::optional<kavelon_domain::SourceBytes>, std::string> read_preview(
        const kavelon_domain::RemotePath&) override {
        // An empty optional inside a successful result means there is no preview, which is
        // different from a failed read.
        return std::nullopt;
    }
    std::expected<kavelon_domain::RemotePage, std::string> list_stream(std::uint64_t, std::uint64_t) override {
        return kavelon_domain::RemotePage{};
    }
};

TEST_F(Toolbar, WithADiskSourceTheDiskButtonIsEnabled) {
    // Having a source at all is what enables the button; nothing needs to be listed first.
    app->backends.disk_source = std::make_shared<EmptyDisk>();
    settle();
    ASSERT_TRUE(find(toolbar(), "Connect Yandex Disk", 12.0f)) << "hovered as an enabled item";
    EXPECT_TRUE(has(drawn(), "Pick a folder on Yandex Disk and view its photos"));
}

TEST_F(Toolbar, SourceAndStateLabels) {
    struct Case {
        std::optional<kavelon_domain::PhotoSource> source;
        kavelon_domain::AppState view;
        const char* source_text;
        const char* state_text;
    };
    const auto link = kavelon_domain::ShareLink::parse("https://disk.yandex.ru/d/AbC123");
    ASSERT_TRUE(link);
    // The two labels come from separate fields, the source and the central view. The pairs only
    // save frames; neither decides the other.
    const Case cases[] = {
        {std::nullopt, kavelon_domain::AppState::Unauthenticated, "Source: not selected", "Not signed in"},
        {kavelon_domain::LocalSource{"/home/me/photos"}, kavelon_domain::AppState::Gallery, "Source: /home/me/photos",
         "Gallery"},
        {kavelon_domain::YandexDiskSource{}, kavelon_domain::AppState::Comparing, "Source: Yandex Disk", "Comparison"},
        {kavelon_domain::ShareLinkSource{*link}, kavelon_domain::AppState::Gallery,
         "Source: link https://disk.yandex.ru/d/AbC123", "Gallery"},
    };
    settle();
    for (const Case& c : cases) {
        app->gallery.source = c.source;
        app->chrome.central_view = c.view;
        const std::string shown = drawn();
        EXPECT_TRUE(has(shown, c.source_text)) << c.source_text;
        EXPECT_TRUE(has(shown, c.state_text)) << c.state_text;
    }
    app->gallery.loading = true;
    // While loading, the first number is shown as the count of files found.
    app->gallery.load_progress = {300, 0, 0};
    EXPECT_TRUE(has(drawn(), "Files found: 300"));
}

TEST_F(Toolbar, LogoOpensTheAboutWindow) {
    settle();
    ImGuiWindow* bar = toolbar();
    ASSERT_NE(bar, nullptr);
    // The logo is hit by its place, 19 units in and 13 down from the bar's corner, so moving it in
    // the layout means changing this point.
    click_at(ImVec2(bar->Pos.x + 8.0f + 11.0f, bar->Pos.y + 2.0f + 11.0f));
    EXPECT_TRUE(app->windows.about);
    EXPECT_EQ(app->site.update_checker.status(), kavelon_app::UpdateStatus::Unavailable);
}

TEST(ToolbarSlide, EasesOutAndStaysWithinItsEnds) {
    EXPECT_FLOAT_EQ(slide::ease_out(0.0f), 0.0f);
    EXPECT_FLOAT_EQ(slide::ease_out(1.0f), 1.0f);
    // The curve is cubic, 1 - (1 - t)^3: halfway in time gives 1 - 0.125 = 0.875.
    EXPECT_FLOAT_EQ(slide::ease_out(0.5f), 0.875f);
    // Progress is 1 when fully shown and 0 when hidden, and a full run takes DURATION. A third of
    // that while hiding leaves two thirds, and steps too long stop at the ends.
    EXPECT_FLOAT_EQ(slide::advance(1.0f, false, slide::DURATION / 3.0f), 2.0f / 3.0f);
    EXPECT_FLOAT_EQ(slide::advance(0.1f, false, slide::DURATION), 0.0f);
    EXPECT_FLOAT_EQ(slide::advance(0.9f, true, 1.0f), 1.0f);
    EXPECT_FLOAT_EQ(slide::advance(0.5f, true, -1.0f), 0.5f) << "a clock that went back moves nothing";
}

// The frame's time drives the slide: the toolbar moves up by its own height
// while the gallery is in full screen, and is not drawn once hidden.
TEST_F(Toolbar, SlidesOutInFullScreenAndBackWhenItEnds) {
    settle();
    const float height = app->chrome.toolbar_height;
    // With a height near zero the position checks below would pass whether or not the bar moved.
    ASSERT_GT(height, 20.0f);
    app->chrome.central_view = kavelon_domain::AppState::Gallery;
    app->gallery.ui.fullscreen = true;
    const float step = slide::DURATION / 3.0f;
    float progress = 1.0f;
    // Progress goes 2/3, 1/3, 0. Eased, the bar stands 1/27 and then 8/27 of its height above the
    // top edge: slow to leave, then faster.
    for (int i = 0; i < 3; ++i) {
        time_ += step;
        ui.set_time(time_);
        ui.frame([&] { app->ui(ui); });
        // The test keeps its own progress with the same function and step, so it knows where the
        // app should have put the bar.
        progress = slide::advance(progress, false, step);
        ImGuiWindow* bar = window_named("kavelon_toolbar");
        if (progress > 0.0f) {
            ASSERT_NE(bar, nullptr) << i;
            EXPECT_NEAR(bar->Pos.y, -(1.0f - slide::ease_out(progress)) * height, 1.0f) << i;  // placed on whole points
        }
    }
    // One frame past the end, so that a rounding remainder after three thirds cannot keep the bar
    // on screen.
    time_ += step;
    ui.set_time(time_);
    ui.frame([&] { app->ui(ui); });
    EXPECT_EQ(window_named("kavelon_toolbar"), nullptr) << "hidden: no longer drawn";
    EXPECT_FLOAT_EQ(app->chrome.toolbar_height, height) << "keeps the last measured height";

    app->chrome.central_view = kavelon_domain::AppState::Comparing;  // another view shows it again
    time_ += step;
    ui.set_time(time_);
    ui.frame([&] { app->ui(ui); });
    ImGuiWindow* bar = window_named("kavelon_toolbar");
    ASSERT_NE(bar, nullptr);
    // One step back from hidden makes the progress 1/3, so the bar is still 8/27 of its height
    // above the edge. It slides in rather than jumping back.
    EXPECT_NEAR(bar->Pos.y, -(1.0f - slide::ease_out(1.0f / 3.0f)) * height, 1.0f);
}

}  // namespace
