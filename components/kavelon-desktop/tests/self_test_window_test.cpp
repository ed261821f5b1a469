// The window self-test's parts without a window: the steps made of an
// outcome, the common folder, the gallery it installs, the shared outcome
// and its frame over a bare application.

#include "kavelon_desktop/self_test_window.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

#include "kavelon_base/temp_dir.hpp"
#include "kavelon_desktop/self_test_gallery.hpp"
#include "kavelon_ui/headless.hpp"
#include "self_test/codec.hpp"

namespace {

namespace fs = std::filesystem;
using kavelon_desktop::WindowOutcome;

struct Verdict {
    bool passed;
    std::string detail;
};

struct StepsCase {
    const char* name;
    WindowOutcome outcome;
    std::optional<std::string> loop_error;
    std::size_t images;
    Verdict open, gallery, render, scroll;
};

// GoogleTest finds this overload by argument-dependent lookup, so a failing parameter shows up
// under its case name instead of as a dump of bytes.
void PrintTo(const StepsCase& c, std::ostream* os) { *os << c.name; }

// The braces fill WindowOutcome by position, so reordering its flags would still compile and
// quietly change what the cases mean. The last flag follows from max_scroll with a strict
// threshold: 479.6 gives true, while 0.4 and 0.0 give false.
WindowOutcome opened(bool installed, std::uint32_t frames, float max_scroll) {
    return {"рендерер opengl", frames, max_scroll, true, installed, true, max_scroll > 0.5f};
}

// The fixture holds no state of its own; the whole input of a run and its four verdicts come from
// one StepsCase.
class WindowSteps : public testing::TestWithParam<StepsCase> {};

TEST_P(WindowSteps, DetailsFollowWhatTheWindowReported) {
    const StepsCase& c = GetParam();
    const auto steps = kavelon_desktop::window_steps(c.outcome, c.loop_error, c.images, 1234);
    // Fatal on purpose: the loop below indexes four elements, so a shorter result must end the
    // test here.
    ASSERT_EQ(steps.size(), 4u);
    // The ids and the verdict pointers run in parallel, so the order of the steps is checked along
    // with their content.
    const char* ids[] = {"window-open", "window-gallery", "window-render", "window-scroll"};
    const Verdict* expected[] = {&c.open, &c.gallery, &c.render, &c.scroll};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(steps[i].id, ids[i]);
        EXPECT_EQ(steps[i].passed, expected[i]->passed) << ids[i];
        EXPECT_EQ(steps[i].detail, expected[i]->detail) << ids[i];
        EXPECT_EQ(steps[i].elapsed_ms, 1234u) << "every step carries the time of the whole run";
    }
    EXPECT_EQ(steps[3].description, "Проверка: галерея прокручивается");
}

// Shared by the gallery and scroll verdicts of both cases in which no window was created.
const std::string NOT_OPENED = "окно не открылось";

// The verdicts do not simply follow one another: no_images fails its gallery and scroll steps yet
// passes rendering, because it reached 120 frames. Scroll distances are rounded to whole points in
// the details, so 479.6 reads as 480 and 0.4 as 0. The closing lambda turns the case name into the
// test's suffix, which GoogleTest requires to be unique and non-empty.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, WindowSteps,
    testing::Values(
        StepsCase{"no_display", WindowOutcome{}, "X11: no display", 60,
                  {false, "не удалось открыть окно: X11: no display"}, {false, NOT_OPENED},
                  {false, "отрисовано 0 кадров из 120"}, {false, NOT_OPENED}},
        StepsCase{"closed_without_creation", WindowOutcome{}, std::nullopt, 60,
                  {false, "окно закрылось без ошибки, но обратный вызов создания не сработал"}, {false, NOT_OPENED},
                  {false, "отрисовано 0 кадров из 120"}, {false, NOT_OPENED}},
        StepsCase{"all_passed", opened(true, 120, 479.6f), std::nullopt, 60,
                  {true, "рендерер opengl"}, {true, ""}, {true, ""}, {true, "прокрутка: 480 пт"}},
        StepsCase{"closed_early_on_a_partial_gallery", opened(false, 60, 0.4f), std::nullopt, 3,
                  {true, "рендерер opengl"}, {false, "изображений: 3, галерея установлена: false"},
                  {false, "отрисовано 60 кадров из 120"},
                  {false, "галерея не прокрутилась (смещение 0 пт); нужен каталог с несколькими кадрами"}},
        StepsCase{"no_images", [] { auto o = opened(false, 120, 0.0f); o.has_images = false; return o; }(),
                  std::nullopt, 0, {true, "рендерер opengl"}, {false, "изображений: 0, галерея установлена: false"},
                  {true, ""}, {false, "галерея не прокрутилась (смещение 0 пт); нужен каталог с несколькими кадрами"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WindowSelfTestFolder, DeepestFolderHoldingEveryImage) {
    struct Case {
        std::vector<fs::path> images;
        std::optional<fs::path> folder;
    };
    // An absolute pair that shares nothing but the root still has a folder, "/". Relative paths
    // with no leading component in common, and a bare file name whose parent is empty, give no
    // folder rather than an empty path.
    const Case cases[] = {
        {{}, std::nullopt},
        {{"/p/day/a.jpg", "/p/day/b.jpg"}, fs::path("/p/day")},
        {{"/p/one/a.jpg", "/p/two/b.jpg"}, fs::path("/p")},
        // Component by component: "/p/b" is no folder of "/p/bc/a.jpg".
        {{"/p/bc/a.jpg", "/p/b/c.jpg"}, fs::path("/p")},
        {{"/p/a.jpg", "/q/b.jpg"}, fs::path("/")},
        {{"one/a.jpg", "two/b.jpg"}, std::nullopt},
        {{"a.jpg"}, std::nullopt},
    };
    for (const Case& c : cases) {
        // The message names the first image of the case; the check for an empty list is needed
        // because front() on an empty vector is undefined.
        EXPECT_EQ(kavelon_desktop::common_image_folder(c.images), c.folder)
            << (c.images.empty() ? "" : c.images.front().string());
    }
}

// ASSERT_TRUE needs a function returning void, and on failure it leaves this helper alone: the
// calling test goes on with the image absent.
void write_image(const fs::path& path) {
    fs::create_directories(path.parent_path());
    // Eight by six pixels with three channels make 144 bytes, the size that the arguments of save
    // describe.
    const std::vector<std::uint8_t> rgb(8 * 6 * 3, 128);
    ASSERT_TRUE(kavelon_desktop::self_test_codec::save(path, 8, 6, 3, rgb));
}

TEST(WindowSelfTestGallery, ScansTheCommonFolderElseInstallsTheList) {
    kavelon_base::TempDir tmp;
    // Images only in two subfolders: the common folder's own scan finds
    // none, so the list itself is installed.
    const std::vector<fs::path> apart = {tmp / "apart" / "one" / "a.png", tmp / "apart" / "two" / "b.png"};
    // Images in the folder and below it: the scan (one level) takes the
    // folder's own only.
    const std::vector<fs::path> nested = {tmp / "nested" / "a.png", tmp / "nested" / "sub" / "b.png"};
    for (const auto& list : {apart, nested}) {
        for (const auto& p : list) write_image(p);
    }
    // One application takes both installs, so the second call also shows that a new gallery
    // replaces the old one: the count goes from 2 to 1 and not to 3.
    kavelon_app::KavelonApp app;
    EXPECT_EQ(kavelon_desktop::install_window_gallery(app, apart), 2u);
    EXPECT_EQ(kavelon_desktop::shown_frames(app), 2u);
    EXPECT_EQ(kavelon_desktop::install_window_gallery(app, nested), 1u);
    EXPECT_EQ(kavelon_desktop::shown_frames(app), 1u);
}

TEST(WindowSelfTestOutcome, AFailureWhileHeldLeavesTheInitialValues) {
    kavelon_desktop::SharedOutcome outcome(true);
    outcome.update([](WindowOutcome& o) { o.frames = 7; });
    EXPECT_EQ(outcome.read().frames, 7u);
    // The exception has to reach the caller of update, and the object must stay usable afterwards,
    // with no lock left held for the calls below.
    EXPECT_THROW(outcome.update([](WindowOutcome& o) {
        o.created = true;
        throw std::runtime_error("frame failed");
    }),
                 std::runtime_error);
    // This update has no lasting effect once a callback has thrown: the read below gives 0 frames,
    // neither the 7 stored before the failure nor this 9. The flags come back as false too,
    // although the object was constructed with true.
    outcome.update([](WindowOutcome& o) { o.frames = 9; });
    const WindowOutcome read = outcome.read();
    EXPECT_FALSE(read.created);
    EXPECT_FALSE(read.has_images);
    EXPECT_EQ(read.frames, 0u);
}

TEST(WindowSelfTestFrame, ScrollsFromTheFortyFirstFrameAndClosesAfterTheLast) {
    kavelon_ui::HeadlessUi ui;
    kavelon_app::KavelonApp app;
    kavelon_desktop::SharedOutcome outcome(true);
    kavelon_desktop::WindowCounters counters;
    // Each call draws one headless frame. The counters and the outcome live outside it, because
    // the self-test's progress is carried from frame to frame in them.
    auto frame = [&] { ui.frame([&] { kavelon_desktop::window_self_test_frame(app, ui, counters, outcome); }); };
    for (int i = 0; i < 40; ++i) frame();
    EXPECT_FALSE(app.gallery.scroll_target) << "no scroll request in the first forty frames";
    frame();
    // The request appears on frame 41 exactly; the loop after this check then runs 78 more frames,
    // up to 119, one short of the closing frame.
    EXPECT_EQ(app.gallery.scroll_target, 6.0f);
    while (counters.frames < 119) frame();
    EXPECT_EQ(ui.close_requests(), 0);
    app.chrome.scroll_tracker.record({3, 12, std::chrono::milliseconds(4)});
    // The precondition for the check after the last frame: were no burst open here, finding the
    // tracker closed later would prove nothing.
    ASSERT_TRUE(app.chrome.scroll_tracker.open());
    // Capturing starts just before frame 120, so the summary line found in the log must have been
    // written by that frame.
    testing::internal::CaptureStderr();
    frame();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(ui.close_requests(), 1);
    EXPECT_FALSE(app.chrome.scroll_tracker.open()) << "the burst under way is summed up before the close";
    EXPECT_NE(log.find("phase=summary"), std::string::npos) << log;
    EXPECT_EQ(outcome.read().frames, 120u);
    EXPECT_FALSE(outcome.read().scrolled) << "nothing moved the gallery";
}

}  // namespace
