// The review of the marks: captures on a worker, then the window, then the
// targets for the trash run.

#include "kavelon_i18n/keys.hpp"
#include "kavelon_tags/reject_marks.hpp"

namespace kavelon_tags {

namespace {

namespace keys = i18n::keys;

}  // namespace

// Ends any waiting and drops what was captured; the result of a job still running will not be
// read. The marks and panel_.review_open are left alone, so a caller that closes the window has to
// set that itself.
void RejectMarks::forget_captures() {
    capture_.cancel();
    in_flight_.clear();
    covered_.clear();
    captured_.clear();
    opening_ = false;
    confirming_ = false;
}

// Covered means that the capture pass for an id has ended, not that it gave a target. A frame
// missing from the gallery is covered without an entry in captured_, which keeps it from being
// asked for again on each poll.
std::vector<PhotoId> RejectMarks::uncovered() const {
    std::vector<PhotoId> out;
    for (const PhotoId& id : panel_.queue.ids()) {
        if (!covered_.contains(id)) out.push_back(id);
    }
    return out;
}

// Marks added while the review is open are captured in a further pass.
void RejectMarks::capture_missing(const ReviewContext& context) {
    // One pass at a time: in_flight_ holds the ids of a single batch, and poll_review() marks
    // exactly those as covered when the answer comes.
    if (capture_.running()) return;
    std::vector<PhotoId> missing = uncovered();
    if (missing.empty()) return;
    if (context.gallery == nullptr) {
        // With no gallery there is nothing to build targets from. Counting the ids as covered lets
        // the review open instead of waiting for captures that cannot start.
        covered_.insert(missing.begin(), missing.end());
        return;
    }
    // The ids are kept apart from the targets because reject_targets() leaves out frames it does
    // not find, and those must become covered too.
    in_flight_ = missing;
    capture_.start(reject_targets(missing, *context.gallery));
}

std::vector<RejectTarget> RejectMarks::ready_targets() {
    std::vector<RejectTarget> out;
    // Going by the queue leaves out frames unmarked since their capture, and gives the targets in
    // queue order.
    for (const PhotoId& id : panel_.queue.ids()) {
        if (const auto found = captured_.find(id); found != captured_.end()) out.push_back(found->second);
    }
    return out;
}

void RejectMarks::request_deletion_review(const ReviewContext& context) {
    if (panel_.queue.empty()) {
        panel_.status = i18n::Message(keys::no_frames_to_delete);
        show(panel_.status);
        return;
    }
    show(i18n::Message(keys::marked_for_deletion_arg0,
                         {{"arg0", i18n::Arg::integer(static_cast<std::int64_t>(panel_.queue.len()))}}));
    opening_ = true;
    capture_missing(context);
    // Polling at once opens the window within this call when no capture is needed, for example
    // when all marks are already covered.
    poll_review(context);
}

// Moves the review on by one step and has to be called repeatedly while captures run. It returns
// targets only when a confirmation that had to wait can go ahead; an empty optional means there is
// no run to start.
std::optional<std::vector<RejectTarget>> RejectMarks::poll_review(const ReviewContext& context) {
    if (auto done = capture_.poll()) {
        covered_.insert(in_flight_.begin(), in_flight_.end());
        in_flight_.clear();
        for (RejectTarget& target : *done) captured_.insert_or_assign(target.id, std::move(target));
    }
    if (!opening_ && !confirming_) {
        // A review closed by its window's own close button took no cancel.
        if (!panel_.review_open && (capture_.running() || !covered_.empty())) forget_captures();
        return std::nullopt;
    }
    if (panel_.queue.empty()) {
        forget_captures();
        return std::nullopt;
    }
    // If A and B are covered and C was marked meanwhile, this starts a pass for C alone, and the
    // next line keeps the review waiting until it ends.
    capture_missing(context);
    if (capture_.running() || !uncovered().empty()) return std::nullopt;
    if (opening_) {
        opening_ = false;
        panel_.review_open = true;
    }
    if (!confirming_) return std::nullopt;
    // Cleared before the call because confirm_deletions() checks the session, source and backend
    // again, and sets the flag anew if it must wait.
    confirming_ = false;
    return confirm_deletions(context);
}

std::optional<std::vector<RejectTarget>> RejectMarks::hand_over(const ReviewContext& context) {
    // The targets are copied out before forget_captures() empties captured_. Without a gallery the
    // result is an empty list, which is not the same as the empty optional of a refused or waiting
    // confirmation.
    std::vector<RejectTarget> targets = context.gallery ? ready_targets() : std::vector<RejectTarget>{};
    forget_captures();
    return targets;
}

std::optional<std::vector<RejectTarget>> RejectMarks::confirm_deletions(const ReviewContext& context) {
    // A running session refuses the confirmation but leaves the window and the captures as they
    // are, so it can be given again later.
    if (context.session_running) return std::nullopt;
    if (context.read_only_source || !context.has_backend) {
        panel_.review_open = false;
        forget_captures();
        show(i18n::Message(context.read_only_source ? keys::a_public_link_source_is_read_only_891
                                                    : keys::moving_to_trash_is_available_in_the));
        return std::nullopt;
    }
    capture_missing(context);
    if (capture_.running() || !uncovered().empty()) {
        // The request is remembered, and poll_review() completes it once the last capture is in.
        confirming_ = true;
        return std::nullopt;
    }
    return hand_over(context);
}

void RejectMarks::close_review() {
    panel_.review_open = false;
    forget_captures();
}

}  // namespace kavelon_tags
