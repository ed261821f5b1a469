#pragma once
// A FileDialogs for tests: answers from a script, records every request.

#include <deque>
#include <mutex>

#include "kavelon_desktop/file_dialogs.hpp"

namespace kavelon_desktop {

class ScriptedFileDialogs final : public FileDialogs {
public:
    // Answers in order, for save and open alike; an empty script cancels.
    void push_answer(std::optional<std::filesystem::path> answer);

    std::optional<std::filesystem::path> save_file(const SaveFileRequest& request) override;
    std::optional<std::filesystem::path> open_file(const OpenFileRequest& request) override;

    std::vector<SaveFileRequest> save_requests() const;
    std::vector<OpenFileRequest> open_requests() const;

private:
    std::optional<std::filesystem::path> next();

    mutable std::mutex mutex_;
    std::deque<std::optional<std::filesystem::path>> answers_;
    std::vector<SaveFileRequest> saves_;
    std::vector<OpenFileRequest> opens_;
};

}  // namespace kavelon_desktop
