#pragma once
// The application inside the real window, driven by a test's own script one
// frame at a time; a script that stalls closes the window instead of
// hanging the test.

#include <chrono>
#include <optional>
#include <string>

#include "kavelon_app/app.hpp"
#include "kavelon_desktop/shell.hpp"

namespace kavelon_test {

// How long a script may run before it gives up: reached only by one that
// stalls, so generous enough for a machine busy with other builds.
constexpr std::chrono::seconds kScriptPatience{300};

class ScriptedApp : public kavelon_desktop::ShellApp {
protected:
    explicit ScriptedApp(std::chrono::seconds patience = kScriptPatience) : patience_(patience) {}

    // The end of a frame that has not finished the script.
    void next_frame(kavelon_desktop::ShellContext& ctx) {
        if (std::chrono::steady_clock::now() - started_ > patience_) {
            ctx.request_close();
        } else {
            ctx.repainter()->request_repaint();
        }
    }

    // An empty environment: no variable of the test process reaches it.
    kavelon_app::KavelonApp app_{[](const char*) -> std::optional<std::string> { return std::nullopt; }};

private:
    std::chrono::seconds patience_;
    std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
};

}  // namespace kavelon_test
