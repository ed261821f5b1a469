#pragma once
// Repaint requests of work that is handed its repainter before any frame
// has run: they reach the window's own repainter once a frame has named it,
// and are dropped before that (the first frame draws anyway).

#include <chrono>
#include <memory>
#include <mutex>

#include "kavelon_base/repaint.hpp"

namespace kavelon_app {

class RepaintRelay final : public kavelon_base::Repainter {
public:
    // UI thread, every frame.
    void set(const std::shared_ptr<kavelon_base::Repainter>& target) {
        std::lock_guard lock(mutex_);
        if (target_ != target) target_ = target;
    }
    void request_repaint() override {
        if (const auto target = current()) target->request_repaint();
    }
    void request_repaint_after(std::chrono::duration<double> delay) override {
        if (const auto target = current()) target->request_repaint_after(delay);
    }

private:
    std::shared_ptr<kavelon_base::Repainter> current() {
        std::lock_guard lock(mutex_);
        return target_;
    }

    std::mutex mutex_;
    std::shared_ptr<kavelon_base::Repainter> target_;
};

}  // namespace kavelon_app
