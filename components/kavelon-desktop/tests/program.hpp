#pragma once
// The real program started as a child process in a private X server, and
// its window found by title. Include after every other header: Xlib
// defines plain words as macros.

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "kavelon_base/temp_dir.hpp"
#include "kavelon_storage/sqlite_local_store.hpp"
#include "xvfb.hpp"
#include "x11_title.hpp"
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace kavelon_test {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

inline constexpr const char* TITLE = "Kavelon 1.507.0";

// The program's mapped top-level window, or 0.
inline Window find_program_window(Display* d) {
    Window root_return = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    Window found = 0;
    if (!XQueryTree(d, DefaultRootWindow(d), &root_return, &parent, &children, &count)) return 0;
    for (unsigned int i = 0; i < count && found == 0; ++i) {
        XWindowAttributes attrs;
        if (XGetWindowAttributes(d, children[i], &attrs) && attrs.map_state == IsViewable &&
            kavelon_test::x11_title(d, children[i]) == TITLE) {
            found = children[i];
        }
    }
    if (children) XFree(children);
    return found;
}

class Program {
public:
    Program(const std::string& display, const fs::path& data, const fs::path& home) {
        const std::string program = KAVELON_PROGRAM;
        std::vector<std::string> env{"DISPLAY=" + display, "KAVELON_DATA_DIR=" + data.string(), "HOME=" + home.string(),
                                     "LANG=C", "KAVELON_LOG=warn"};
        for (const char* keep : {"PATH", "ASAN_OPTIONS", "UBSAN_OPTIONS"}) {
            if (const char* v = std::getenv(keep)) env.push_back(std::string(keep) + "=" + v);
        }
        env.push_back(std::string("LSAN_OPTIONS=suppressions=") + KAVELON_SOURCE_ROOT +
                      "/components/kavelon-desktop/tests/third_party_leaks.supp");
        std::vector<char*> envp;
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
        if (::posix_spawn(&pid_, program.c_str(), nullptr, nullptr, argv, envp.data()) != 0) pid_ = 0;
    }
    ~Program() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    bool started() const { return pid_ > 0; }
    // The exit status once it ended within the time; none otherwise.
    std::optional<int> wait(std::chrono::seconds limit) {
        const auto deadline = Clock::now() + limit;
        while (Clock::now() < deadline) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = 0;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return std::nullopt;
    }

private:
    pid_t pid_ = 0;
};

// The program's window once it is mapped, or 0 after a minute.
inline Window wait_for_window(Display* d) {
    Window window = 0;
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    while (window == 0 && Clock::now() < deadline) {
        window = find_program_window(d);
        if (window == 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return window;
}

// Types Ctrl and the key until the program ends, and gives its exit status.
// Typed as a person does, Ctrl held across frames, and again while the
// program runs: a press may come before its first frame.
inline std::optional<int> press_until_exit(Display* d, Window window, Program& program, KeySym key) {
    auto send = [&](KeySym sym, bool down) {
        XTestFakeKeyEvent(d, XKeysymToKeycode(d, sym), down ? True : False, 0);
        XSync(d, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
    };
    for (int attempt = 0; attempt < 20; ++attempt) {
        XSetInputFocus(d, window, RevertToParent, CurrentTime);
        send(XK_Control_L, true);
        send(key, true);
        send(key, false);
        send(XK_Control_L, false);
        if (auto status = program.wait(std::chrono::seconds(3))) return status;
    }
    return std::nullopt;
}

// A private X server with a connection to it, and a folder for the
// program's data.
class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!find_program("Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
        xvfb_ = std::make_unique<Xvfb>();
        ASSERT_TRUE(xvfb_->display()) << "Xvfb did not start";
        display_ = XOpenDisplay(xvfb_->display()->c_str());
        ASSERT_NE(display_, nullptr);
    }
    void TearDown() override {
        if (display_) XCloseDisplay(display_);
        xvfb_.reset();
    }

    // A setting as the program left it in its catalogue.
    std::optional<std::string> setting(const char* key) {
        auto store = kavelon_storage::SqliteLocalStore::open_in(dir_ / "data");
        if (!store) return std::nullopt;
        auto value = (*store)->get_setting(key);
        return value ? *value : std::nullopt;
    }

    kavelon_base::TempDir dir_;
    std::unique_ptr<Xvfb> xvfb_;
    Display* display_ = nullptr;
};

}  // namespace kavelon_test
