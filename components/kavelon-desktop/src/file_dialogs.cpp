/*
 * Runs dialogs on one dedicated thread, started at the first request. call posts a dialog to the
 * loop and waits for its answer, while post only queues a task. Both hold the mutex that guards
 * the state, so a post waits while a dialog is open.
 */
#include "kavelon_desktop/file_dialogs.hpp"

#include <future>

#include "kavelon_base/log.hpp"

namespace kavelon_desktop {

DialogThread::DialogThread(std::unique_ptr<DialogLoop> loop) : loop_(std::move(loop)) {}

DialogThread::~DialogThread() {
    if (!thread_.joinable()) return;
    // A failed start has no loop to quit, yet its thread must still be joined.
    if (state_ == State::Running) loop_->quit();
    thread_.join();
}

bool DialogThread::ensure_started() {
    // A failed start is remembered and not tried again.
    if (state_ != State::NotStarted) return state_ == State::Running;
    std::promise<bool> ready;
    auto started = ready.get_future();
    thread_ = std::thread([this, ready = std::move(ready)]() mutable {
        const bool ok = loop_->init();
        // Reported before run(), which blocks until quit; later, the starter would wait forever.
        ready.set_value(ok);
        if (ok) loop_->run();
    });
    state_ = started.get() ? State::Running : State::Failed;
    if (state_ == State::Failed) {
        LOG_WARN("kavelon_desktop::dialogs", "файловые диалоги недоступны: не удалось запустить GTK");
    }
    return state_ == State::Running;
}

std::optional<std::filesystem::path> DialogThread::call(
    std::function<std::optional<std::filesystem::path>()> dialog) {
    std::lock_guard lock(mutex_);
    if (!ensure_started()) return std::nullopt;
    auto answer = std::make_shared<std::promise<std::optional<std::filesystem::path>>>();
    auto result = answer->get_future();
    // Exceptions become "no file" here, so none escapes into the loop.
    loop_->post([answer, dialog = std::move(dialog)] {
        try {
            answer->set_value(dialog());
        } catch (...) {
            answer->set_value(std::nullopt);
        }
    });
    try {
        return result.get();
    } catch (const std::future_error&) {
        return std::nullopt;  // the loop dropped the task
    }
}

bool DialogThread::post(std::function<void()> task) {
    std::lock_guard lock(mutex_);
    if (!ensure_started()) return false;
    loop_->post(std::move(task));
    return true;
}

}  // namespace kavelon_desktop
