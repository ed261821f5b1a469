/*
 * Opens the desktop shell's real window in a private X server, once for each renderer, and watches
 * it through small applications that run inside its frame loop. Each application acts on the
 * window from its frame method and writes what it sees into objects owned by the test. The shell
 * destroys the application before the test looks at the results, so nothing may be read from the
 * application itself. Input goes in through the X server, by XTEST or as a client message, and so
 * takes the same way as a user's. Frame limits and second threads turn most stalls into failures.
 * A last test runs without a display and expects an error.
 */
#include "kavelon_desktop/native_options.hpp"
#include "kavelon_desktop/shell.hpp"
#include "kavelon_base/temp_dir.hpp"
#include "xvfb.hpp"

// Xlib defines KeyPress as a macro.
using UiKeyPress = kavelon_ui::KeyPress;

#include <gtest/gtest.h>

#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3.h>
#include <GLFW/glfw3native.h>
#include "x11_title.hpp"
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <imgui.h>

#include <fcntl.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <optional>
#include <thread>
#include <sstream>

namespace {

using kavelon_desktop::Renderer;

// Filled by ProbeApp and read by the test after the run. The defaults stand for "not observed", so
// a run that ends before the fifth frame fails the checks.
struct Seen {
    std::string title;
    int width = 0;
    int height = 0;
    // Asked from the X server directly, to compare with the size that the shell reports.
    int x11_width = 0;
    int x11_height = 0;
    int x = 0;  // the window's place on the screen
    int y = 0;
    int frames = 0;
    bool imgui_drew = false;
    kavelon_desktop::RendererInfo info;
    bool texture_made = false;
};

// The title as the window manager reads it.
std::string x11_title(GLFWwindow* window) { return kavelon_test::x11_title(glfwGetX11Display(), glfwGetX11Window(window)); }

// Draws a little text in every frame, takes its measurements in the fifth and then asks to close.
// The four frames before it request the next one themselves, since no input arrives to bring it.
class ProbeApp final : public kavelon_desktop::ShellApp {
public:
    explicit ProbeApp(Seen& seen) : seen_(seen) {}
    void frame(kavelon_desktop::ShellContext& ctx) override {
        ImGui::Begin("probe");
        ImGui::TextUnformatted("Проверка «окна» — ➡");
        ImGui::End();
        seen_.imgui_drew = ImGui::GetFrameCount() > 0;
        if (++seen_.frames == 5) {
            seen_.title = x11_title(ctx.native_window());
            std::tie(seen_.width, seen_.height) = ctx.window_size();
            XWindowAttributes attrs;
            XGetWindowAttributes(glfwGetX11Display(), glfwGetX11Window(ctx.native_window()), &attrs);
            seen_.x11_width = attrs.width;
            seen_.x11_height = attrs.height;
            glfwGetWindowPos(ctx.native_window(), &seen_.x, &seen_.y);
            seen_.info = ctx.renderer_info();
            // 4 x 4 pixels with 4 bytes each, 64 bytes in all.
            const std::vector<std::uint8_t> pixels(4 * 4 * 4, 200);
            if (auto t = ctx.textures().create(4, 4, pixels, kavelon_ui::TextureFilter::Linear)) {
                // Counts as made only if creating and updating both succeed. The texture is
                // destroyed in the same frame, while the renderer is still there.
                seen_.texture_made = ctx.textures().update(*t, pixels);
                ctx.textures().destroy(*t);
            }
            ctx.request_close();
        } else {
            // Keep frames coming without input.
            ctx.repainter()->request_repaint();
        }
    }

private:
    Seen& seen_;
};

class WindowTest : public ::testing::TestWithParam<Renderer> {
protected:
    // Each test gets an X server of its own. The environment has to be set before run_native,
    // because GLFW picks its display when it starts; removing WAYLAND_DISPLAY keeps it from
    // choosing the Wayland session of whoever runs the tests. A skip here also skips the test
    // body.
    void SetUp() override {
        if (!kavelon_test::find_program("Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
        kavelon_test::keep_gl_driver_loaded();
        xvfb_ = std::make_unique<kavelon_test::Xvfb>();
        ASSERT_TRUE(xvfb_->display()) << "Xvfb did not start";
        ::setenv("DISPLAY", xvfb_->display()->c_str(), 1);
        ::unsetenv("WAYLAND_DISPLAY");
    }
    // Runs after the window is gone, so the server outlives its client. After a skip the pointer
    // is null and the reset does nothing.
    void TearDown() override { xvfb_.reset(); }

    std::expected<void, kavelon_desktop::ShellError> run(const kavelon_desktop::NativeOptions& options, Seen& seen) {
        return kavelon_desktop::run_native("Kavelon", options, [&](kavelon_desktop::ShellContext&) {
            return std::make_unique<ProbeApp>(seen);
        });
    }

    // A run over a window-state file holding `state`.
    std::expected<void, kavelon_desktop::ShellError> run_with_state(const std::string& state, Seen& seen) {
        // The folder is removed on return, so callers can check only what the run put into seen,
        // not the file written on close.
        kavelon_base::TempDir data;
        std::ofstream(data / "window-state.ini") << state;
        return run(kavelon_desktop::native_options(GetParam(), data.path()), seen);
    }

    std::unique_ptr<kavelon_test::Xvfb> xvfb_;
};

TEST_P(WindowTest, OpensWithTitleAndSizeAndClosesByItself) {
    kavelon_base::TempDir data;
    // The data folder is empty, so no stored geometry applies and the window opens at its default
    // of 1280 x 800.
    const auto options = kavelon_desktop::native_options(GetParam(), data.path());
    Seen seen;
    const auto result = run(options, seen);
    ASSERT_TRUE(result) << result.error().message;
    EXPECT_EQ(seen.frames, 5);
    EXPECT_TRUE(seen.imgui_drew);
    EXPECT_EQ(seen.title, "Kavelon 1.507.0");
    EXPECT_EQ(seen.width, 1280);
    EXPECT_EQ(seen.height, 800);
    EXPECT_EQ(seen.x11_width, 1280);
    EXPECT_EQ(seen.x11_height, 800);
    EXPECT_TRUE(seen.texture_made);
    if (GetParam() == Renderer::Gpu) {
        // The info is a variant, and null here means that the shell started the other renderer
        // than the one asked for.
        const auto* gpu = std::get_if<kavelon_desktop::GpuRendererInfo>(&seen.info);
        ASSERT_NE(gpu, nullptr);
        EXPECT_TRUE(gpu->api.starts_with("OpenGL ES 3.")) << gpu->api;
        EXPECT_FALSE(gpu->adapter_name.empty());
        EXPECT_GE(gpu->adapter_count, 1u);
    } else {
        const auto* gl = std::get_if<kavelon_desktop::OpenGlRendererInfo>(&seen.info);
        ASSERT_NE(gl, nullptr);
        // Version 3.3 gives 33 and 4.6 gives 46, so this asks for at least 3.3.
        EXPECT_GE(gl->major * 10 + gl->minor, 33);
        EXPECT_FALSE(gl->embedded);
    }

    // The window state was written on close: ImGui's settings and geometry.
    std::ifstream in(data / "window-state.ini");
    std::stringstream text;
    text << in.rdbuf();
    // The section comes from the ImGui window "probe" that ProbeApp draws; the next check looks
    // for the shell's own section in the same file.
    EXPECT_NE(text.str().find("[Window][probe]"), std::string::npos) << text.str();
    EXPECT_NE(text.str().find("[Kavelon][Window]\nSize=1280,800\n"), std::string::npos) << text.str();
}

TEST_P(WindowTest, ReopensAtTheStoredSizeButNotBelowTheMinimum) {
    Seen seen;
    ASSERT_TRUE(run_with_state("[Kavelon][Window]\nSize=1000,700\nMaximized=0\n", seen));
    EXPECT_EQ(seen.width, 1000);
    EXPECT_EQ(seen.height, 700);

    Seen small;
    // Both sides are below the minimum, and both are raised: 300 to 800 and 200 to 600.
    ASSERT_TRUE(run_with_state("[Kavelon][Window]\nSize=300,200\n", small));
    EXPECT_EQ(small.width, 800);
    EXPECT_EQ(small.height, 600);
}

// A size stored on a larger screen, or a place near its far edge, would put
// the window past this one's edges.
TEST_P(WindowTest, AStoredGeometryIsFittedOntoASmallerScreen) {
    Seen seen;
    // Taken as stored, the window would reach 700 + 1920 = 2620 across and 500 + 1200 = 1700 down,
    // on a screen of 1280 x 1024. The checks leave the exact size and place open and ask only that
    // it lies wholly on the screen.
    ASSERT_TRUE(run_with_state("[Kavelon][Window]\nSize=1920,1200\nPos=700,500\nMaximized=0\n", seen));
    EXPECT_LE(seen.x11_width, 1280);
    EXPECT_LE(seen.x11_height, 1024);
    EXPECT_GE(seen.x, 0);
    EXPECT_GE(seen.y, 0);
    EXPECT_LE(seen.x + seen.x11_width, 1280);
    EXPECT_LE(seen.y + seen.x11_height, 1024);
}

// Types into the window through the XTEST extension in stages, each once
// the frames have seen the previous one: Ctrl down and V (with a link on the
// clipboard), then Ctrl up and A.
class TypingApp final : public kavelon_desktop::ShellApp {
public:
    // Collected over all frames, so the order of the presses is kept across the two stages.
    struct Seen {
        std::vector<UiKeyPress> keys;
        std::vector<std::string> pastes;
        kavelon_ui::Modifiers held_after_v;
    };
    explicit TypingApp(Seen& seen) : seen_(seen) {}
    void frame(kavelon_desktop::ShellContext& ctx) override {
        ++frame_;
        const auto& input = ctx.input();
        seen_.keys.insert(seen_.keys.end(), input.key_presses.begin(), input.key_presses.end());
        seen_.pastes.insert(seen_.pastes.end(), input.pastes.begin(), input.pastes.end());
        Display* d = glfwGetX11Display();
        // XTEST takes key codes, so the symbol is translated through the server's current keyboard
        // map. The events may wait in Xlib's buffer until the XFlush that ends each stage.
        auto key = [&](KeySym sym, bool down) { XTestFakeKeyEvent(d, XKeysymToKeycode(d, sym), down, 0); };
        const bool saw_v = !seen_.keys.empty() && seen_.keys.back().key == kavelon_ui::Key::V;
        // The clipboard is filled before Ctrl+V asks for it, and the focus is set first because
        // XTEST keys go to whichever window holds it.
        if (frame_ == 3) {
            ctx.copy_text("https://disk.example/d/AbC");
            XSetInputFocus(d, glfwGetX11Window(ctx.native_window()), RevertToParent, CurrentTime);
            key(XK_Control_L, true);
            key(XK_v, true);
            key(XK_v, false);
            XFlush(d);
        } else if (saw_v && !released_) {
            // Read before the release of Ctrl is sent, so Ctrl must still be held in this frame.
            // The released_ flag lets this stage run only once.
            seen_.held_after_v = input.held;
            released_ = true;
            key(XK_Control_L, false);
            key(XK_a, true);
            key(XK_a, false);
            XFlush(d);
        }
        // released_ is set only after a V was seen, so keys is not empty and back() is valid.
        if (released_ && seen_.keys.back().key == kavelon_ui::Key::A) {
            ctx.request_close();
        } else if (frame_ > 600) {
            // Gives up after 600 frames; the missing presses then fail the test instead of leaving
            // it running.
            ctx.request_close();
        } else {
            ctx.repainter()->request_repaint();
        }
    }

private:
    Seen& seen_;
    int frame_ = 0;
    bool released_ = false;
};

TEST_P(WindowTest, KeyPressesWithExactModifiersAndPasteReachTheFrame) {
    TypingApp::Seen seen;
    const auto result = kavelon_desktop::run_native(
        "Kavelon", kavelon_desktop::native_options(GetParam(), std::nullopt),
        [&](kavelon_desktop::ShellContext&) { return std::make_unique<TypingApp>(seen); });
    ASSERT_TRUE(result) << result.error().message;
    // Exactly one paste: neither the key release nor later frames may deliver the link again.
    EXPECT_EQ(seen.pastes, std::vector<std::string>{"https://disk.example/d/AbC"});
    const kavelon_ui::Modifiers ctrl{true, false, false, true};
    const kavelon_ui::Modifiers none{};
    // The modifier key itself makes no press, so V comes first.
    EXPECT_EQ(seen.keys, (std::vector<UiKeyPress>{{kavelon_ui::Key::V, ctrl, false}, {kavelon_ui::Key::A, none, false}}));
    EXPECT_EQ(seen.held_after_v, ctrl) << "Ctrl is held between the two stages";
}

// Turns the wheel one notch up over the window and stops asking for
// frames: the shell itself must keep drawing while it hands the movement
// out and once more when the wheel turns idle. A second thread wakes the
// loop after a minute, and says so, so a stall fails instead of hanging.
class WheelApp final : public kavelon_desktop::ShellApp {
public:
    struct Seen {
        std::vector<kavelon_ui::WheelEvent> events;
        float total = 0.0f;
        int sharing_frames = 0;
        bool idle_after = false;
        bool stalled = false;  // only the second thread brought frames on
        std::optional<kavelon_ui::Point> pointer;
    };
    explicit WheelApp(Seen& seen) : seen_(seen) {}
    // The flag goes first so that the thread stops within about 10 ms instead of sleeping out its
    // minute. The join must come before the members go, since the thread holds references to done_
    // and woke_, and only after it is woke_ final.
    ~WheelApp() override {
        done_ = true;
        if (watchdog_.joinable()) watchdog_.join();
        seen_.stalled = woke_;
    }
    void frame(kavelon_desktop::ShellContext& ctx) override {
        ++frame_;
        const auto& input = ctx.input();
        seen_.events.insert(seen_.events.end(), input.wheel.begin(), input.wheel.end());
        // Adds up the shares of the notch that the frames hand out; the test expects the sum to be
        // one line's worth of points.
        seen_.total += input.smooth_scroll.y;
        if (input.smooth_scroll.y != 0.0f) ++seen_.sharing_frames;
        if (frame_ == 3) {
            Display* d = glfwGetX11Display();
            const Window w = glfwGetX11Window(ctx.native_window());
            XSetInputFocus(d, w, RevertToParent, CurrentTime);
            // Moves the pointer to (100, 60) inside the window. The wheel is turned only once a
            // frame reports a pointer, as the notch goes to the window under it.
            XWarpPointer(d, None, w, 0, 0, 0, 0, 100, 60);
            XFlush(d);
        } else if (frame_ > 3 && input.pointer && !sent_) {
            seen_.pointer = input.pointer;
            sent_ = true;
            Display* d = glfwGetX11Display();
            // X11 has no wheel event in its core protocol: button 4 pressed and released is one
            // notch up.
            XTestFakeButtonEvent(d, 4, True, 0);
            XTestFakeButtonEvent(d, 4, False, 0);
            XFlush(d);
            // 6000 sleeps of 10 ms make the minute. woke becomes true only if the application had
            // not finished by then, and the repaint request gets a stalled loop moving so that it
            // can end.
            watchdog_ = std::thread([r = ctx.repainter(), &done = done_, &woke = woke_] {
                for (int i = 0; i < 6000 && !done.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
                woke = !done.load();
                r->request_repaint();
            });
            // Leaves without requesting a repaint. From here on the frames have to come from the
            // shell's own handling of the wheel.
            return;
        }
        // The event must have arrived as well, because scrolling is also false before the notch
        // reaches the window.
        if (sent_ && !seen_.events.empty() && !input.scrolling) {
            seen_.idle_after = true;
            ctx.request_close();
        } else if (!sent_ && frame_ < 600) {
            ctx.repainter()->request_repaint();
        } else if (frame_ >= 600) {
            ctx.request_close();
        }
    }

private:
    Seen& seen_;
    int frame_ = 0;
    bool sent_ = false;
    std::atomic<bool> done_{false};
    std::atomic<bool> woke_{false};
    std::thread watchdog_;
};

TEST_P(WindowTest, WheelNotchArrivesSmoothedInPointsAndTurnsIdle) {
    WheelApp::Seen seen;
    const auto result = kavelon_desktop::run_native(
        "Kavelon", kavelon_desktop::native_options(GetParam(), std::nullopt),
        [&](kavelon_desktop::ShellContext&) { return std::make_unique<WheelApp>(seen); });
    ASSERT_TRUE(result) << result.error().message;
    EXPECT_FALSE(seen.stalled) << "frames stalled";
    ASSERT_TRUE(seen.pointer);
    // The same numbers as in the warp, so on this display one point is one pixel.
    EXPECT_EQ(*seen.pointer, (kavelon_ui::Point{100.0f, 60.0f}));
    ASSERT_EQ(seen.events.size(), 1u);
    EXPECT_EQ(seen.events[0].unit, kavelon_ui::ScrollUnit::Line);
    EXPECT_EQ(seen.events[0].delta, (kavelon_ui::Point{0.0f, 1.0f}));
    // The shares are floats added over several frames, hence the small tolerance.
    EXPECT_NEAR(seen.total, kavelon_ui::POINTS_PER_LINE, 1e-3);
    EXPECT_GT(seen.sharing_frames, 1) << "the notch is spread over frames";
    EXPECT_TRUE(seen.idle_after);
}

// Asks once for a repaint 0.4 s later and then stays idle: only the deadline
// can bring the next frame. A second thread wakes the loop after a minute,
// and says so, so a broken deadline fails instead of hanging.
class IdleApp final : public kavelon_desktop::ShellApp {
public:
    using Clock = std::chrono::steady_clock;
    // Keeps references to the test's variables, which therefore have to outlive the run.
    IdleApp(std::vector<Clock::time_point>& frames, Clock::time_point& scheduled, bool& stalled)
        : frames_(frames), scheduled_(scheduled), stalled_(stalled) {}
    ~IdleApp() override {
        // done_ was set in the frame that asked to close, so the join is short. After a stall the
        // thread has run its full minute and woke_ is true.
        if (watchdog_.joinable()) watchdog_.join();
        stalled_ = woke_;
    }
    void frame(kavelon_desktop::ShellContext& ctx) override {
        const auto now = Clock::now();
        frames_.push_back(now);
        // Only the first frame asks for a repaint. Frames that come early for other reasons are
        // recorded but request nothing, so they cannot stand in for the deadline.
        if (frames_.size() == 1) {
            scheduled_ = now;
            ctx.repainter()->request_repaint_after(std::chrono::milliseconds(400));
            watchdog_ = std::thread([r = ctx.repainter(), &done = done_, &woke = woke_] {
                for (int i = 0; i < 6000 && !done.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
                woke = !done.load();
                r->request_repaint();
            });
        } else if (now - scheduled_ >= std::chrono::milliseconds(390)) {
            // The limit of 390 ms leaves 10 ms of tolerance below the 400 requested. Setting done_
            // before the close tells the thread that the deadline worked.
            done_ = true;
            ctx.request_close();
        }
    }

private:
    std::vector<Clock::time_point>& frames_;
    Clock::time_point& scheduled_;
    bool& stalled_;
    std::atomic<bool> done_{false};
    std::atomic<bool> woke_{false};
    std::thread watchdog_;
};

TEST_P(WindowTest, RepaintAfterBringsAFrameWithoutInput) {
    std::vector<IdleApp::Clock::time_point> frames;
    IdleApp::Clock::time_point scheduled;
    bool stalled = false;
    const auto result = kavelon_desktop::run_native(
        "Kavelon", kavelon_desktop::native_options(GetParam(), std::nullopt),
        [&](kavelon_desktop::ShellContext&) { return std::make_unique<IdleApp>(frames, scheduled, stalled); });
    ASSERT_TRUE(result) << result.error().message;
    ASSERT_GE(frames.size(), 2u);
    // The closing frame is the last one recorded, so this measures from the request to the frame
    // that ended the run.
    EXPECT_GE(frames.back() - scheduled, std::chrono::milliseconds(390));
    EXPECT_FALSE(stalled) << "the deadline did not wake the loop";
}

// Sends the window manager's close request (WM_DELETE_WINDOW) as a user's
// click on the close button would.
class ClosingApp final : public kavelon_desktop::ShellApp {
public:
    ClosingApp(int& frames, bool& saw_request, bool& dropped) : frames_(frames), saw_(saw_request), dropped_(dropped) {}
    // The only sign the test has that the shell destroyed the application, since the object itself
    // is gone by then.
    ~ClosingApp() override { dropped_ = true; }
    void frame(kavelon_desktop::ShellContext& ctx) override {
        ++frames_;
        // Looked at in every frame, the last included: the shell must still draw one frame after
        // the request arrives, so that the application can react to it.
        if (ctx.close_requested()) saw_ = true;
        // A client message as the window manager protocol defines it: type WM_PROTOCOLS, 32-bit
        // data, the atom for the close request first and a timestamp second. With an empty event
        // mask the server delivers it to the client that created the window.
        if (frames_ == 3) {
            Display* d = glfwGetX11Display();
            XEvent e{};
            e.xclient.type = ClientMessage;
            e.xclient.window = glfwGetX11Window(ctx.native_window());
            e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
            e.xclient.format = 32;
            e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
            e.xclient.data.l[1] = CurrentTime;
            XSendEvent(d, e.xclient.window, False, NoEventMask, &e);
            XFlush(d);
        }
        // The application never calls request_close, so a loop that ends before frame 600 was
        // ended by the message.
        if (frames_ < 600) ctx.repainter()->request_repaint();
    }

private:
    int& frames_;
    bool& saw_;
    bool& dropped_;
};

TEST_P(WindowTest, CloseButtonEndsTheLoopAndDropsTheApplication) {
    int frames = 0;
    bool saw_request = false;
    bool dropped = false;
    const auto result = kavelon_desktop::run_native(
        "Kavelon", kavelon_desktop::native_options(GetParam(), std::nullopt),
        [&](kavelon_desktop::ShellContext&) { return std::make_unique<ClosingApp>(frames, saw_request, dropped); });
    ASSERT_TRUE(result) << result.error().message;
    EXPECT_TRUE(saw_request) << "the last frame sees the close request";
    EXPECT_LT(frames, 600);
    EXPECT_TRUE(dropped);
}

// Runs every WindowTest case twice and ends its name in /opengl or /gpu, so a failure tells which
// renderer it belongs to.
INSTANTIATE_TEST_SUITE_P(Renderers, WindowTest, ::testing::Values(Renderer::OpenGl, Renderer::Gpu),
                         [](const auto& info) { return info.param == Renderer::Gpu ? "gpu" : "opengl"; });

// A plain test outside the fixture, so no X server is started for it. The changed DISPLAY stays
// set in the process, but the fixture sets its own before each of its tests.
TEST(WindowWithoutDisplay, FailsAsWindowingError) {
    ::setenv("DISPLAY", ":65000", 1);
    ::unsetenv("WAYLAND_DISPLAY");
    Seen seen;
    const auto result = kavelon_desktop::run_native(
        "Kavelon", kavelon_desktop::native_options(Renderer::OpenGl, std::nullopt),
        [&](kavelon_desktop::ShellContext&) { return std::make_unique<ProbeApp>(seen); });
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, kavelon_desktop::ShellErrorKind::Windowing);
    // The failure comes before any drawing: the application must not get a single frame.
    EXPECT_EQ(seen.frames, 0);
}

}  // namespace
