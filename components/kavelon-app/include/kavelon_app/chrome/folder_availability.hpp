#pragma once
// Whether the recent folders still exist, found out on a background thread:
// a hung network mount must not freeze the window, so the menu shows the
// last known answer. A check that never returns holds back further checks
// instead of piling up threads.

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "kavelon_base/repaint.hpp"

namespace kavelon_app {

class FolderAvailability {
public:
    // Between two checks while the menu stays open.
    static constexpr double RECHECK_SECONDS = 2.0;

    // The last answer for `path`; none before its first check.
    [[nodiscard]] std::optional<bool> known(const std::string& path) const;
    // Takes the answers of a finished check without waiting.
    void poll();
    // Starts a check of `paths` unless one runs or the last started less
    // than RECHECK_SECONDS ago (by `now`, the input clock); asks for a
    // repaint when done.
    void refresh(const std::vector<std::string>& paths, double now, std::shared_ptr<kavelon_base::Repainter> repainter);
    [[nodiscard]] bool checking() const;

private:
    struct Shared {
        mutable std::mutex mutex;
        bool running = false;
        std::optional<std::unordered_map<std::string, bool>> answers;
    };

    std::unordered_map<std::string, bool> known_;
    std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
    std::optional<double> last_start_;
};

}  // namespace kavelon_app
