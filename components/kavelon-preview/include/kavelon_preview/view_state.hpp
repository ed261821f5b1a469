#pragma once
// The viewer as the preview loader's store thread sees it. Shared between
// the UI thread, the decode workers and the store thread.

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>

#include "kavelon_domain/ids.hpp"

namespace kavelon_preview {

// What the store thread needs to know of the viewer: which frame the newest
// request shows and whether a request is being decoded. Storing waits while
// one is, and a stored tier of a frame the viewer has left is not written.
class ViewState {
public:
    // UI thread: a request for this frame was accepted.
    void viewing(const kavelon_domain::PhotoId& id);
    // Decode workers, around each request.
    void building(bool started);
    // Ends every wait.
    void stop();

    // Waits until no request is being decoded, or the viewer has left the
    // frame; true only in the first case.
    bool wait_to_store(const kavelon_domain::PhotoId& id);
    [[nodiscard]] bool busy() const;
    [[nodiscard]] bool left(const kavelon_domain::PhotoId& id) const;

private:
    bool left_locked(const kavelon_domain::PhotoId& id) const { return stopped_ || (latest_ && *latest_ != id); }
    template <class Change>
    void change(Change&& apply) {
        {
            std::lock_guard lock(mutex_);
            apply();
        }
        changed_.notify_all();
    }

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::optional<kavelon_domain::PhotoId> latest_;
    std::size_t building_ = 0;
    bool stopped_ = false;
};

}  // namespace kavelon_preview
