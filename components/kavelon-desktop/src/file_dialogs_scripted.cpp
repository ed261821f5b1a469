/*
 * Stands in for real dialogs with answers queued beforehand. Each request is recorded and takes
 * the oldest answer, saves and opens sharing one queue, all under one mutex.
 */
#include "kavelon_desktop/file_dialogs_scripted.hpp"

namespace kavelon_desktop {

void ScriptedFileDialogs::push_answer(std::optional<std::filesystem::path> answer) {
    std::lock_guard lock(mutex_);
    answers_.push_back(std::move(answer));
}

// Callers must already hold the mutex. An empty queue gives nullopt, the same as a queued empty
// answer.
std::optional<std::filesystem::path> ScriptedFileDialogs::next() {
    if (answers_.empty()) return std::nullopt;
    auto answer = std::move(answers_.front());
    answers_.pop_front();
    return answer;
}

std::optional<std::filesystem::path> ScriptedFileDialogs::save_file(const SaveFileRequest& request) {
    std::lock_guard lock(mutex_);
    saves_.push_back(request);
    return next();
}

std::optional<std::filesystem::path> ScriptedFileDialogs::open_file(const OpenFileRequest& request) {
    std::lock_guard lock(mutex_);
    opens_.push_back(request);
    return next();
}

std::vector<SaveFileRequest> ScriptedFileDialogs::save_requests() const {
    std::lock_guard lock(mutex_);
    // Returns a copy, so later requests do not change it.
    return saves_;
}

std::vector<OpenFileRequest> ScriptedFileDialogs::open_requests() const {
    std::lock_guard lock(mutex_);
    return opens_;
}

}  // namespace kavelon_desktop
