#pragma once
// The window self-test: the real window over the test images draws 120
// frames, scrolls the gallery from the 41st on, closes itself and reports
// four steps.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "kavelon_app/app.hpp"
#include "kavelon_desktop/self_test.hpp"
#include "kavelon_ui/ui_context.hpp"

namespace kavelon_desktop {

// What the window reports back to the mode.
struct WindowOutcome {
    std::string renderer;  // the renderer description made at creation
    std::uint32_t frames = 0;
    float max_scroll = 0.0f;  // the largest gallery offset seen, in points
    bool created = false;
    bool gallery_installed = false;  // the installed gallery holds exactly the test images
    bool has_images = false;
    bool scrolled = false;  // max_scroll above half a point
};

// The outcome under one lock, shared by the mode and the running window. A
// failure that escapes while the lock is held marks it failed; a failed
// outcome is no longer updated, and reads give the initial values.
class SharedOutcome {
public:
    explicit SharedOutcome(bool has_images) { value_.has_images = has_images; }

    // Runs `change` under the lock unless the outcome failed.
    void update(const std::function<void(WindowOutcome&)>& change);
    [[nodiscard]] WindowOutcome read() const;

private:
    mutable std::mutex mutex_;
    bool failed_ = false;
    WindowOutcome value_;
};

inline constexpr std::uint32_t WINDOW_SELF_TEST_FRAMES = 120;
inline constexpr std::uint32_t WINDOW_SCROLL_AFTER = 40;
inline constexpr float WINDOW_SCROLL_STEP = 6.0f;  // points per frame

// The counters of the running window.
struct WindowCounters {
    std::uint32_t max_frames = WINDOW_SELF_TEST_FRAMES;
    std::uint32_t frames = 0;
    float scroll_step = WINDOW_SCROLL_STEP;
    std::uint32_t scroll_after = WINDOW_SCROLL_AFTER;
    float max_scroll = 0.0f;
};

// One frame of the window: the application's own frame, then the count,
// the gallery's scroll request, the outcome, and the close after the last
// frame or a repaint request otherwise.
void window_self_test_frame(kavelon_app::KavelonApp& app, kavelon_ui::UiContext& ctx, WindowCounters& counters,
                            SharedOutcome& outcome);

// The deepest folder that holds every image (component by component); none
// without images or when no folder is left.
std::optional<std::filesystem::path> common_image_folder(std::span<const std::filesystem::path> images);

// Scans the common folder; when that gives no frame, installs the list
// itself. The number of frames installed.
std::size_t install_window_gallery(kavelon_app::KavelonApp& app, std::span<const std::filesystem::path> images);

// The four steps from what the window reported. `loop_error` is the
// toolkit's error text when the event loop failed; every step carries
// `elapsed` as its time.
std::vector<SelfTestStep> window_steps(const WindowOutcome& outcome, const std::optional<std::string>& loop_error,
                                       std::size_t images, std::uint64_t elapsed);

// The "--self-test-window" mode; `args` includes the program name. Returns
// the exit status.
int run_window_self_test(std::span<const std::string> args);

}  // namespace kavelon_desktop
