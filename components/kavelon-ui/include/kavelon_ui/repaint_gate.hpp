#pragma once
// At most one repaint between two drains of a result channel, however many
// results arrive. The flag is cleared strictly before the UI drains and set
// strictly after a send, so no wake-up is lost.

#include <atomic>
#include <memory>

#include "kavelon_ui/ui_context.hpp"

namespace kavelon_ui {

class RepaintGate {
public:
    explicit RepaintGate(std::shared_ptr<Repainter> repainter) : repainter_(std::move(repainter)) {}

    // Background side, after a successful send.
    void request() {
        if (!pending_.exchange(true) && repainter_) repainter_->request_repaint();
    }
    // UI side, right before draining the guarded channel.
    void reset() { pending_.store(false); }
    bool pending() const { return pending_.load(); }

private:
    std::atomic<bool> pending_{false};
    std::shared_ptr<Repainter> repainter_;
};

inline std::shared_ptr<RepaintGate> make_repaint_gate(std::shared_ptr<Repainter> repainter) {
    return std::make_shared<RepaintGate>(std::move(repainter));
}

}  // namespace kavelon_ui
