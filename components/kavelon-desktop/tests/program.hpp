#pragma once
// The real program in a private X server: started on a data folder of the
// test's own, found by its window title and driven through XTEST.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "kavelon_base/temp_dir.hpp"
#include "kavelon_storage/sqlite_local_store.hpp"
#include "spawned_program.hpp"
#include "xvfb.hpp"

// After every other header: Xlib defines plain words as macros.
#include "screen.hpp"
#include "x11_title.hpp"
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace kavelon_test {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr const char* TITLE = "Kavelon 1.507.0";

// The ceiling of a wait on the program: reached only when what is awaited
// never comes, so generous enough for a machine busy with other builds.
constexpr std::chrono::seconds kPatience{180};

// The dark theme's highlight of the item under the pointer: a button, a
// menu entry or row.
inline bool highlight(Rgb p) { return p.b >= 190 && p.b - p.r >= 100; }

// The gallery's first row over the copies of the test scene that
// `start_on_three_frames` opens: its sky in two thumbnails side by side.
inline std::optional<bool> shows_the_frames(const Screen& s) {
    const auto sky = [](Rgb p) { return p.b >= 170 && p.b - p.r >= 70 && p.g >= 110 && p.g <= 190; };
    int runs = 0;
    for (const auto& run : s.columns(0, s.width / 2, 250, 250, 2, sky)) runs += run.length() >= 60 ? 1 : 0;
    return runs >= 2 ? std::optional(true) : std::nullopt;
}

// Whether the window still exists and is mapped.
inline bool is_viewable(Display* d, Window w) {
    XWindowAttributes attrs;
    return XGetWindowAttributes(d, w, &attrs) && attrs.map_state == IsViewable;
}

// The mapped top-level window of that title, or 0.
inline Window find_window_titled(Display* d, const std::string& title) {
    Window root_return = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    Window found = 0;
    if (!XQueryTree(d, DefaultRootWindow(d), &root_return, &parent, &children, &count)) return 0;
    for (unsigned int i = 0; i < count && found == 0; ++i) {
        XWindowAttributes attrs;
        if (XGetWindowAttributes(d, children[i], &attrs) && attrs.map_state == IsViewable &&
            kavelon_test::x11_title(d, children[i]) == title) {
            found = children[i];
        }
    }
    if (children) XFree(children);
    return found;
}

// The program's mapped top-level window, or 0.
inline Window find_program_window(Display* d) { return find_window_titled(d, TITLE); }

class Program : public SpawnedProgram {
public:
    Program(const std::string& display, const fs::path& data, const fs::path& home)
        : SpawnedProgram({}, {"DISPLAY=" + display, "KAVELON_DATA_DIR=" + data.string(), "HOME=" + home.string(),
                              "LANG=C", "KAVELON_LOG=warn"}) {}
};

class ProgramWindow : public ::testing::Test {
protected:
    void SetUp() override {
        if (!kavelon_test::find_program("Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
        xvfb_ = std::make_unique<kavelon_test::Xvfb>();
        ASSERT_TRUE(xvfb_->display()) << "Xvfb did not start";
        display_ = XOpenDisplay(xvfb_->display()->c_str());
        ASSERT_NE(display_, nullptr);
        // A request may name the program's window just as it goes away;
        // Xlib's own handler would end the test process there.
        previous_handler_ = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    }
    void TearDown() override {
        if (display_) XCloseDisplay(display_);
        XSetErrorHandler(previous_handler_);
        xvfb_.reset();
    }

    // Starts the program, waits for its window, types the chord until it
    // ends, and gives its exit status.
    std::optional<int> run_and_press(KeySym key) {
        Program program(*xvfb_->display(), dir_ / "data", dir_.path());
        EXPECT_TRUE(program.started());
        const Window window = await_window();
        if (window == 0) return std::nullopt;
        return press_until_exit(program, window, key);
    }

    // The program's window once it is mapped; 0 when it never is.
    Window await_window() {
        Window window = 0;
        const auto deadline = Clock::now() + kPatience;
        while (window == 0 && Clock::now() < deadline) {
            window = find_program_window(display_);
            if (window == 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        EXPECT_NE(window, 0u) << "the window did not appear";
        return window;
    }

    // Typed as a person does, Ctrl held across frames. Pressed again while
    // the window is there: the first press may come before its first frame,
    // or within a frame too slow to see it. Once the window is gone the
    // program is on its way out, which takes a while under the sanitizers.
    std::optional<int> press_until_exit(SpawnedProgram& program, Window window, KeySym key) {
        auto send = [&](KeySym sym, bool down) {
            XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, sym), down ? True : False, 0);
            XSync(display_, False);
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
        };
        const auto deadline = Clock::now() + kPatience;
        while (Clock::now() < deadline) {
            if (is_viewable(display_, window)) {
                XSetInputFocus(display_, window, RevertToParent, CurrentTime);
                send(XK_Control_L, true);
                send(key, true);
                send(key, false);
                send(XK_Control_L, false);
            }
            if (auto status = program.wait(std::chrono::seconds(3))) return status;
        }
        return std::nullopt;
    }

    // Takes pictures of the window until `found` answers.
    template <class T>
    std::optional<T> await_screen(Window window, const std::function<std::optional<T>(const Screen&)>& found,
                                  std::chrono::seconds patience = kPatience) {
        const auto deadline = Clock::now() + patience;
        while (Clock::now() < deadline) {
            if (auto s = Screen::grab(display_, window)) {
                if (auto answer = found(*s)) return answer;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return std::nullopt;
    }

    // Presses and releases the first button at a point of the window.
    void click(Window window, int x, int y) {
        XSetInputFocus(display_, window, RevertToParent, CurrentTime);
        XWarpPointer(display_, None, window, 0, 0, 0, 0, x, y);
        XSync(display_, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        XTestFakeButtonEvent(display_, 1, True, 0);
        XSync(display_, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        XTestFakeButtonEvent(display_, 1, False, 0);
        XSync(display_, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
    }

    // One key down or up through XTEST.
    void key(KeySym sym, bool down) {
        XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, sym), down ? True : False, 0);
        XSync(display_, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    // The held keys around one press of `last`.
    void chord(std::initializer_list<KeySym> held, KeySym last) {
        for (KeySym k : held) key(k, true);
        key(last, true);
        key(last, false);
        for (KeySym k : held) key(k, false);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }

    // Three copies of the test scene in "pics", the welcome acknowledged,
    // and the program started on them with its own data, home and "tmp".
    std::unique_ptr<SpawnedProgram> start_on_three_frames(const std::string& lang) {
        namespace fs = std::filesystem;
        const fs::path pics = dir_ / "pics";
        for (const auto& d : {pics, dir_ / "tmp"}) fs::create_directories(d);
        for (int i = 1; i <= 3; ++i) {
            fs::copy_file(fs::path(KAVELON_FIXTURES_DIR) / "images" / "scene.jpg",
                          pics / ("IMG_" + std::to_string(i) + ".jpg"));
        }
        if (auto store = kavelon_storage::SqliteLocalStore::open_in(dir_ / "data")) {
            EXPECT_TRUE((*store)->set_setting("welcome_acknowledged", "1"));
            // Left by an earlier run: the first frame opens it again.
            EXPECT_TRUE((*store)->set_setting("last_folder", pics.string()));
        }
        return std::make_unique<SpawnedProgram>(
            std::vector<std::string>{},
            std::vector<std::string>{"DISPLAY=" + *xvfb_->display(), "KAVELON_DATA_DIR=" + (dir_ / "data").string(),
                                     "HOME=" + dir_.path().string(), "TMPDIR=" + (dir_ / "tmp").string(), "LANG=" + lang,
                                     "KAVELON_LOG=warn"});
    }

    // A setting as the program left it in its catalogue.
    std::optional<std::string> setting(const char* key) {
        auto store = kavelon_storage::SqliteLocalStore::open_in(dir_ / "data");
        if (!store) return std::nullopt;
        auto value = (*store)->get_setting(key);
        return value ? *value : std::nullopt;
    }

    kavelon_base::TempDir dir_;
    std::unique_ptr<kavelon_test::Xvfb> xvfb_;
    Display* display_ = nullptr;
    XErrorHandler previous_handler_ = nullptr;
};

}  // namespace kavelon_test
