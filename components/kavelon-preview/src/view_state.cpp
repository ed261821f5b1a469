/*
 * Lets a store job wait until no build is counted or its photo was left, under one mutex shared
 * with the callers that report views, builds and the stop.
 */
#include "kavelon_preview/view_state.hpp"

namespace kavelon_preview {

void ViewState::viewing(const kavelon_domain::PhotoId& id) {
    change([&] { latest_ = id; });
}

void ViewState::building(bool started) {
    change([&] { building_ = started ? building_ + 1 : building_ - 1; });
}

void ViewState::stop() {
    change([&] { stopped_ = true; });
}

bool ViewState::wait_to_store(const kavelon_domain::PhotoId& id) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return left_locked(id) || building_ == 0; });
    // Tested again because the wait also ends when no build is left.
    return !left_locked(id);
}

bool ViewState::busy() const {
    std::lock_guard lock(mutex_);
    return building_ > 0 || stopped_;
}

bool ViewState::left(const kavelon_domain::PhotoId& id) const {
    std::lock_guard lock(mutex_);
    return left_locked(id);
}

}  // namespace kavelon_preview
