#pragma once
// The deletion state the application holds: the marks, the review switch
// and the trash run. A run moves the confirmed frames one at a time on a
// worker; the UI reads only a shared counter and, at the end, the worker's
// one message, and pairs its outcomes with the targets by position.
// UI thread only.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "kavelon_base/channel.hpp"
#include "kavelon_domain/deletion.hpp"
#include "kavelon_domain/photo_source.hpp"
#include "kavelon_i18n/message.hpp"
#include "kavelon_tags/background.hpp"
#include "kavelon_tags/deletion_backend.hpp"
#include "kavelon_tags/reject_target.hpp"

namespace kavelon_tags {

using kavelon_domain::DeletionQueue;
using kavelon_domain::PhotoId;

// Runs on the worker right before a target goes to the trash and gives the
// preview-store key that can only be computed from the file itself; none
// when the frame needs none.
using KeyBeforeMove = std::function<std::optional<std::uint64_t>(const RejectTarget&)>;

// The worker's one message: an outcome per finished target, and the key
// computed before each move.
struct TrashReport {
    std::vector<TrashOutcome> outcomes;
    std::vector<std::optional<std::uint64_t>> keys_before_move;
};

struct DeletionSession {
    kavelon_base::Receiver<TrashReport> receiver;
    std::shared_ptr<std::atomic<std::size_t>> progress;  // targets the worker finished
    std::size_t total = 0;

    struct Job {
        std::optional<kavelon_domain::PhotoSource> source;
        std::shared_ptr<DeletionBackend> backend;
        std::vector<RejectTarget> targets;
        Repaint repaint;
        KeyBeforeMove key_before_move;
    };
    // Starts the worker through `spawn` (a detached thread when empty).
    static DeletionSession spawn(Job job, const Spawn& spawn);
};

struct DeletionFailure {
    PhotoId id;
    std::string reason;  // in the interface language
    friend bool operator==(const DeletionFailure&, const DeletionFailure&) = default;
};

// The end of a run.
struct DeletionResult {
    std::vector<PhotoId> moved;  // in target order
    // Of the moved frames, the keys computed before their files went.
    std::unordered_map<PhotoId, std::uint64_t> keys_before_move;
};

struct DeletionPanel {
    DeletionQueue queue;
    bool review_open = false;  // the "Move to trash" window is shown
    i18n::Message status;      // the panel's last message

    std::optional<DeletionSession> session;  // while a run is under way
    std::vector<RejectTarget> pending;       // the running targets; outcome i is target i's
    std::vector<DeletionFailure> failures;   // of the last run
    std::uint64_t deleted_count = 0;         // moved since the program started
    std::uint64_t freed_bytes = 0;           // their sizes, saturating
    Spawn spawn;                             // how runs start; empty: a detached thread

    [[nodiscard]] bool running() const { return session.has_value(); }

    // Starts a run; false (everything dropped) while one runs or without
    // targets. Clears the review and the failures of the run before.
    bool begin(std::optional<kavelon_domain::PhotoSource> source, std::shared_ptr<DeletionBackend> backend,
               std::vector<RejectTarget> targets, Repaint repaint, KeyBeforeMove key_before_move = {});
    // Once per frame; never blocks. Updates the progress text while the run
    // goes on, and once at its end gives what was moved. Moved frames leave
    // the queue; the others stay with their reasons in `failures`.
    std::optional<DeletionResult> poll();
};

}  // namespace kavelon_tags
