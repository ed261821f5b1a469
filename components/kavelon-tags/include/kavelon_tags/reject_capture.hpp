#pragma once
// Captures the snapshots of reject targets on a thread of its own, so the
// frame never waits for a disk. One capture at a time: a new one drops the
// result of the one before.

#include <functional>
#include <optional>
#include <vector>

#include "kavelon_base/channel.hpp"
#include "kavelon_tags/background.hpp"
#include "kavelon_tags/reject_target.hpp"

namespace kavelon_tags {

class RejectCapture {
public:
    // The default starts a detached thread.
    using Spawn = kavelon_tags::Spawn;
    using Repaint = kavelon_tags::Repaint;

    explicit RejectCapture(Spawn spawn = {}, Repaint repaint = {});

    void start(std::vector<RejectTarget> targets);
    [[nodiscard]] bool running() const { return receiver_.has_value(); }
    // The captured targets once they are there; never blocks. A worker that
    // ended without an answer gives the targets without snapshots, which
    // the deletion backend refuses to touch.
    std::optional<std::vector<RejectTarget>> poll();
    void cancel();

private:
    Spawn spawn_;
    Repaint repaint_;
    std::optional<kavelon_base::Receiver<std::vector<RejectTarget>>> receiver_;
    std::vector<RejectTarget> uncaptured_;
};

}  // namespace kavelon_tags
