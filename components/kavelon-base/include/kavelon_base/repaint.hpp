#pragma once
// Repaint requests from background threads, and the gate that lets a stream
// of results cost at most one repaint between two drains of its channel.

#include <atomic>
#include <chrono>
#include <memory>

namespace kavelon_base {

// Asks the window to draw another frame. Callable from any thread.
class Repainter {
public:
    virtual ~Repainter() = default;
    virtual void request_repaint() = 0;
    virtual void request_repaint_after(std::chrono::duration<double> delay) = 0;
};

// The flag is cleared strictly before the UI drains and set strictly after a
// send, so no wake-up is lost.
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

}  // namespace kavelon_base
