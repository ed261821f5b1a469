#pragma once
// A private X server for tests that open windows: Xvfb picks a free display
// itself (-displayfd), is stopped with the object and never outlives the
// test.

#include <dlfcn.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include "kavelon_base_testing/child_process.hpp"

namespace kavelon_test {

inline std::optional<std::filesystem::path> find_program(const char* name) {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        const auto candidate = std::filesystem::path(dir) / name;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return std::nullopt;
}

// Mesa's GLX and EGL vendor libraries and its software driver hold state
// until the process ends; unloaded at glfwTerminate it turns into reported
// leaks. Kept loaded, it stays reachable.
inline void keep_gl_driver_loaded() {
    for (const char* library : {"libGLX_mesa.so.0", "libEGL_mesa.so.0", "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so"}) {
        ::dlopen(library, RTLD_NOW | RTLD_GLOBAL | RTLD_NODELETE);
    }
}

class Xvfb {
public:
    // `screen`: width x height x depth of its one screen.
    explicit Xvfb(const std::string& screen = "1280x1024x24") {
        const auto program = find_program("Xvfb");
        int fds[2];
        if (!program || ::pipe(fds) != 0) return;
        server_ = std::make_unique<kavelon_base_testing::ChildProcess>(kavelon_base_testing::ChildSetup{
            .argv = {program->string(), "-displayfd", std::to_string(fds[1]), "-screen", "0", screen, "-nolisten",
                     "tcp"},
            .quiet = true,
            .pass_fds = {fds[1]}});
        ::close(fds[1]);
        if (server_->started()) display_ = read_display(fds[0]);
        ::close(fds[0]);
    }
    ~Xvfb() {
        if (server_) (void)server_->stop(SIGTERM, std::chrono::seconds(30));
    }
    Xvfb(const Xvfb&) = delete;
    Xvfb& operator=(const Xvfb&) = delete;

    bool available() const { return find_program("Xvfb").has_value(); }
    // ":N" once the server listens.
    const std::optional<std::string>& display() const { return display_; }

private:
    // The number the server writes once it listens; it looks for a free
    // one first, which takes a while on a busy machine.
    static std::optional<std::string> read_display(int fd) {
        std::string number;
        char c = 0;
        pollfd ready{fd, POLLIN, 0};
        while (::poll(&ready, 1, 120'000) > 0 && ::read(fd, &c, 1) == 1 && c != '\n') number.push_back(c);
        if (number.empty() || c != '\n') return std::nullopt;
        return ":" + number;
    }

    std::unique_ptr<kavelon_base_testing::ChildProcess> server_;
    std::optional<std::string> display_;
};

// For a test that runs the shell in its own process: a private server as
// the display, and the software rasteriser drawing on the calling thread
// alone. Compiled, it costs a fraction of the interpreting one's time; with
// no threads of its own it neither waits for them on a busy machine nor
// leaves thread-local state to the leak checker's scan at exit.
class ShellDisplay {
public:
    ShellDisplay() {
        keep_gl_driver_loaded();
        if (!xvfb_.display()) return;
        ::setenv("DISPLAY", xvfb_.display()->c_str(), 1);
        ::unsetenv("WAYLAND_DISPLAY");
        ::setenv("GALLIUM_DRIVER", "llvmpipe", 1);
        ::setenv("LP_NUM_THREADS", "0", 1);
    }
    ~ShellDisplay() {
        ::unsetenv("GALLIUM_DRIVER");
        ::unsetenv("LP_NUM_THREADS");
    }
    ShellDisplay(const ShellDisplay&) = delete;
    ShellDisplay& operator=(const ShellDisplay&) = delete;

    bool started() const { return xvfb_.display().has_value(); }

private:
    Xvfb xvfb_;
};

// Points GTK at the server: on X11, without the accessibility bus or the
// desktop's settings store.
inline void use_for_gtk(const Xvfb& xvfb) {
    ::setenv("DISPLAY", xvfb.display()->c_str(), 1);
    ::unsetenv("WAYLAND_DISPLAY");
    ::setenv("GDK_BACKEND", "x11", 1);
    ::setenv("NO_AT_BRIDGE", "1", 1);
    ::setenv("GSETTINGS_BACKEND", "memory", 1);
}

}  // namespace kavelon_test
