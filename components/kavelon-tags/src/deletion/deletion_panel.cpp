// Starting a trash run and taking its outcome.

#include <limits>
#include <unordered_set>
#include <utility>

#include "kavelon_i18n/keys.hpp"
#include "kavelon_tags/deletion_panel.hpp"

namespace kavelon_tags {

namespace {

namespace keys = i18n::keys;

i18n::Arg count(std::size_t n) { return i18n::Arg::integer(static_cast<std::int64_t>(n)); }

i18n::Message progress_text(std::size_t done, std::size_t total) {
    return i18n::Message(keys::moving_to_trash_arg0_of_arg1, {{"arg0", count(done)}, {"arg1", count(total)}});
}

// Compares against the room left, since a + b itself could wrap. With a at the maximum minus 2,
// adding 5 gives the maximum.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
    return b > std::numeric_limits<std::uint64_t>::max() - a ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

// One pass for the whole run: a search of the queue per frame would cost
// the frame that applies a large run.
void drop_from_queue(DeletionQueue& queue, const std::vector<PhotoId>& moved) {
    if (moved.empty()) return;
    // A hash set makes each check constant time on average, so the pass grows with the queue plus
    // the moved frames, not with their product.
    const std::unordered_set<PhotoId> gone(moved.begin(), moved.end());
    std::vector<PhotoId> kept;
    kept.reserve(queue.len());
    for (const PhotoId& id : queue.ids()) {
        if (!gone.contains(id)) kept.push_back(id);
    }
    queue = DeletionQueue(kept);
}

}  // namespace

// Returns true only when a run was started. A call during a run changes nothing, while one without
// targets or a backend still closes the review, clears the old failures and sets the status.
bool DeletionPanel::begin(std::optional<kavelon_domain::PhotoSource> source, std::shared_ptr<DeletionBackend> backend,
                          std::vector<RejectTarget> targets, Repaint repaint, KeyBeforeMove key_before_move) {
    if (session) return false;
    review_open = false;
    failures.clear();
    if (targets.empty() || !backend) {
        status = i18n::Message(keys::no_frames_to_delete);
        return false;
    }
    status = progress_text(0, targets.size());
    // Kept because targets is moved into the session below. poll later matches outcomes to these
    // targets by index, so the order must stay the same.
    pending = targets;
    session = DeletionSession::spawn(
        {std::move(source), std::move(backend), std::move(targets), std::move(repaint), std::move(key_before_move)},
        spawn);
    return true;
}

std::optional<DeletionResult> DeletionPanel::poll() {
    if (!session) return std::nullopt;
    const std::size_t done = session->progress->load(std::memory_order_acquire);
    // When done reaches the total this text is skipped; the closing status is set once the report
    // is in.
    if (done < session->total) status = progress_text(done, session->total);
    auto got = session->receiver.try_recv();
    if (!got && got.error() == kavelon_base::RecvError::Empty) return std::nullopt;
    // A worker that closed its channel without a word reported nothing.
    TrashReport report = got ? std::move(*got) : TrashReport{};
    // Ends the run before the results are applied, so begin can start another. The report was
    // moved out of the channel above.
    session.reset();

    const std::vector<RejectTarget> targets = std::exchange(pending, {});
    DeletionResult result;
    for (std::size_t i = 0; i < targets.size(); ++i) {
        const RejectTarget& target = targets[i];
        // Targets beyond the reported outcomes count as failed: with 5 targets and 3 outcomes,
        // indexes 3 and 4 get this text. An empty report fails them all.
        if (i >= report.outcomes.size()) {
            failures.push_back({target.id, std::string(i18n::tr(keys::no_response_from_the_service))});
        } else if (const TrashFailure* failure = report.outcomes[i].failure()) {
            failures.push_back({target.id, failure->message()});
        } else {
            result.moved.push_back(target.id);
            freed_bytes = saturating_add(freed_bytes, target.size);
            // The key list may be shorter than the outcomes or hold gaps, so both are checked
            // before a key is passed on.
            if (i < report.keys_before_move.size() && report.keys_before_move[i]) {
                result.keys_before_move.emplace(target.id, *report.keys_before_move[i]);
            }
        }
    }
    // Only moved frames leave the queue; failed ones stay and can be tried again.
    drop_from_queue(queue, result.moved);
    status = i18n::Message(keys::moved_to_trash_deleted_of_arg0,
                             {{"deleted", count(result.moved.size())}, {"arg0", count(targets.size())}});
    // Adds up over runs, as freed_bytes does, while the status above speaks of this run alone.
    deleted_count += result.moved.size();
    return result;
}

}  // namespace kavelon_tags
