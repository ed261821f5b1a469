// What the window reported, and the four steps the mode makes of it.

#include <fmt/format.h>

#include "kavelon_desktop/self_test_window.hpp"
#include "kavelon_i18n/keys.hpp"

namespace kavelon_desktop {

namespace {

namespace keys = i18n::keys;

constexpr std::string_view NOT_OPENED = "окно не открылось";

// The elapsed time is 0 here and is filled in by window_steps for all steps together.
SelfTestStep step(std::string_view id, i18n::Key description, bool passed, std::string detail) {
    return {id, std::string(i18n::tr(description)), passed, 0, std::move(detail)};
}

// Passing or failing, the open step has a text: the renderer if the window was created, else the
// loop's error, else the odd case of a clean exit in which the creation callback never ran.
std::string open_detail(const WindowOutcome& o, const std::optional<std::string>& loop_error) {
    if (o.created) return o.renderer;
    if (loop_error) return fmt::format("не удалось открыть окно: {}", *loop_error);
    return "окно закрылось без ошибки, но обратный вызов создания не сработал";
}

// Needs the window, a full installation and images to show. A window that never opened is named as
// the cause, so that the gallery is not blamed for it.
SelfTestStep gallery_step(const WindowOutcome& o, std::size_t images) {
    const bool passed = o.created && o.gallery_installed && o.has_images;
    std::string detail;
    if (!o.created) detail = NOT_OPENED;
    else if (!passed) detail = fmt::format("изображений: {}, галерея установлена: {}", images, o.gallery_installed);
    return step("window-gallery", keys::check_gallery_rendered_in_the_window, passed, std::move(detail));
}

SelfTestStep render_step(const WindowOutcome& o) {
    // The count must reach WINDOW_SELF_TEST_FRAMES; a window closed early fails, and the detail
    // gives both numbers.
    const bool passed = o.created && o.frames >= WINDOW_SELF_TEST_FRAMES;
    std::string detail = passed ? "" : fmt::format("отрисовано {} кадров из {}", o.frames, WINDOW_SELF_TEST_FRAMES);
    return step("window-render", keys::check_the_window_render_loop_ran, passed, std::move(detail));
}

SelfTestStep scroll_step(const WindowOutcome& o) {
    // o.scrolled is set by window_self_test_frame once the largest offset passes half a point;
    // that largest offset is what the detail prints.
    const bool passed = o.created && o.scrolled;
    std::string detail;
    if (!o.created) detail = NOT_OPENED;
    else if (passed) detail = fmt::format("прокрутка: {:.0f} пт", o.max_scroll);
    else detail = fmt::format("галерея не прокрутилась (смещение {:.0f} пт); нужен каталог с несколькими кадрами", o.max_scroll);
    return step("window-scroll", keys::check_the_gallery_scrolls, passed, std::move(detail));
}

}  // namespace

// Runs the change under the lock, so `change` must not call back into update() or read().
void SharedOutcome::update(const std::function<void(WindowOutcome&)>& change) {
    const std::lock_guard lock(mutex_);
    if (failed_) return;
    try {
        change(value_);
    } catch (...) {
        // A change that threw may have left the value half written. From here on later updates are
        // ignored and read() gives a fresh outcome instead of a mixed one.
        failed_ = true;
        throw;
    }
}

// Returns a copy, so the caller can go on without the lock.
WindowOutcome SharedOutcome::read() const {
    const std::lock_guard lock(mutex_);
    return failed_ ? WindowOutcome{} : value_;
}

std::vector<SelfTestStep> window_steps(const WindowOutcome& outcome, const std::optional<std::string>& loop_error,
                                       std::size_t images, std::uint64_t elapsed) {
    std::vector<SelfTestStep> steps{
        step("window-open", keys::check_window_and_renderer_initialised, outcome.created,
             open_detail(outcome, loop_error)),
        gallery_step(outcome, images), render_step(outcome), scroll_step(outcome)};
    // The steps overlap within one run and are not timed apart, so each carries the time of the
    // whole run.
    for (SelfTestStep& s : steps) s.elapsed_ms = elapsed;
    return steps;
}

}  // namespace kavelon_desktop
