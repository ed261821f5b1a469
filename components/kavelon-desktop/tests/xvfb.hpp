#pragma once
// A private X server for tests that open windows: Xvfb picks a free display
// itself (-displayfd) and is stopped with the object.

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>

extern char** environ;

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
    Xvfb() {
        const auto program = find_program("Xvfb");
        if (!program) return;
        int fds[2];
        if (::pipe(fds) != 0) return;
        const std::string fd_text = std::to_string(fds[1]);
        const std::string prog = program->string();
        char* argv[] = {const_cast<char*>(prog.c_str()), const_cast<char*>("-displayfd"),
                        const_cast<char*>(fd_text.c_str()), const_cast<char*>("-screen"), const_cast<char*>("0"),
                        const_cast<char*>("1280x1024x24"), const_cast<char*>("-nolisten"), const_cast<char*>("tcp"),
                        nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        const int rc = ::posix_spawn(&pid_, prog.c_str(), &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        if (rc != 0) {
            pid_ = 0;
            ::close(fds[0]);
            return;
        }
        std::string number;
        char c = 0;
        while (::read(fds[0], &c, 1) == 1 && c != '\n') number.push_back(c);
        ::close(fds[0]);
        if (number.empty()) return;
        display_ = ":" + number;
    }
    ~Xvfb() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
    }
    Xvfb(const Xvfb&) = delete;
    Xvfb& operator=(const Xvfb&) = delete;

    bool available() const { return find_program("Xvfb").has_value(); }
    // ":N" once the server listens.
    const std::optional<std::string>& display() const { return display_; }

private:
    pid_t pid_ = 0;
    std::optional<std::string> display_;
};

// For a test that runs the shell in its own process: a private server as
// the display, and the software rasteriser without its code generator,
// whose thread-local storage trips the leak checker's thread scan at exit.
class ShellDisplay {
public:
    ShellDisplay() {
        keep_gl_driver_loaded();
        if (!xvfb_.display()) return;
        ::setenv("DISPLAY", xvfb_.display()->c_str(), 1);
        ::unsetenv("WAYLAND_DISPLAY");
        ::setenv("GALLIUM_DRIVER", "softpipe", 1);
    }
    ~ShellDisplay() { ::unsetenv("GALLIUM_DRIVER"); }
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
