/*
 * Remembers which folder paths exist, testing them on a worker thread so that a slow disk does not
 * hold up the caller. refresh starts a check, the worker leaves its answers in the mutex-guarded
 * shared state, and poll moves them into known_. known reads known_ without a lock, so it must
 * stay on the thread that polls.
 */
#include "kavelon_app/chrome/folder_availability.hpp"

#include "kavelon_app/chrome/folder_browser.hpp"
#include "kavelon_base/worker.hpp"

namespace kavelon_app {

std::optional<bool> FolderAvailability::known(const std::string& path) const {
    const auto found = known_.find(path);
    if (found == known_.end()) return std::nullopt;
    return found->second;
}

void FolderAvailability::poll() {
    std::optional<std::unordered_map<std::string, bool>> answers;
    {
        std::lock_guard lock(shared_->mutex);
        answers.swap(shared_->answers);
    }
    if (!answers) return;
    for (auto& [path, yes] : *answers) known_[path] = yes;
}

bool FolderAvailability::checking() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->running;
}

void FolderAvailability::refresh(const std::vector<std::string>& paths, double now,
                                 std::shared_ptr<kavelon_base::Repainter> repainter) {
    if (paths.empty()) return;
    // A time earlier than the last start means that the clock went back, and the wait is then
    // skipped.
    if (last_start_ && now - *last_start_ < RECHECK_SECONDS && now >= *last_start_) return;
    {
        std::lock_guard lock(shared_->mutex);
        // Tested and set under one lock, so two checks cannot overlap.
        if (shared_->running) return;
        shared_->running = true;
    }
    last_start_ = now;
    kavelon_base::Worker worker = kavelon_base::worker::spawn([paths, shared = shared_, repainter = std::move(repainter)] {
        std::unordered_map<std::string, bool> answers;
        for (const std::string& path : paths) answers[path] = folders::is_existing_folder(path);
        {
            std::lock_guard lock(shared->mutex);
            shared->answers = std::move(answers);
            shared->running = false;
        }
        if (repainter) repainter->request_repaint();
    });
    // Without a thread nobody else would clear the flag, and every later refresh would return
    // early.
    if (!worker.running()) {
        std::lock_guard lock(shared_->mutex);
        shared_->running = false;
    }
}

}  // namespace kavelon_app
