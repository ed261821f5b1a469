// Marking and unmarking rejects, and keeping the marks stored.

#include "kavelon_tags/reject_marks.hpp"

#include <algorithm>

#include "kavelon_i18n/keys.hpp"

namespace kavelon_tags {

namespace {

namespace keys = i18n::keys;

i18n::Message queue_length_text(const DeletionQueue& queue) {
    return i18n::Message(keys::in_the_trash_queue_arg0,
                           {{"arg0", i18n::Arg::integer(static_cast<std::int64_t>(queue.len()))}});
}

}  // namespace

RejectMarks::RejectMarks(StatusLine& status, std::shared_ptr<MarkStore> store, RejectCapture::Spawn spawn,
                         RejectCapture::Repaint repaint)
    : status_(status), store_(std::move(store)), capture_(std::move(spawn), std::move(repaint)) {}

void RejectMarks::show(i18n::Message text) { status_.set_status(std::move(text)); }

// Adds the stored marks to the queue. Without a store, or after a failed read, the queue stays as
// it was.
void RejectMarks::load_stored() {
    if (!store_) return;
    auto stored = store_->load();
    if (!stored) {
        show(i18n::Message(keys::failed_to_read_the_deletion_queue_error,
                             {{"error", i18n::Arg::text(stored.error())}}));
        return;
    }
    for (const PhotoId& id : *stored) panel_.queue.mark(id);
}

// Writes the whole queue, not just the change. Having no store counts as success; false means the
// error text is already in the status line, so callers must not show another text over it.
bool RejectMarks::persist_deletion() {
    if (!store_) return true;
    const auto saved = store_->save(panel_.queue.ids());
    if (!saved) {
        show(i18n::Message(keys::failed_to_save_the_deletion_queue_error,
                             {{"error", i18n::Arg::text(saved.error())}}));
    }
    return saved.has_value();
}

// Unmarking one by one searches the list each time; many at once are
// filtered in one pass instead.
void RejectMarks::replace_queue(std::vector<PhotoId> ids) { panel_.queue = DeletionQueue(ids); }

void RejectMarks::toggle_reject_all(std::span<const PhotoId> ids) {
    if (ids.empty()) return;
    // The toggle works on the group as a whole. With A and B marked, {A, B} unmarks both; with A
    // marked and C not, {A, C} goes to the marking branch and A keeps its mark.
    const bool all_marked =
        !panel_.queue.empty() &&
        std::all_of(ids.begin(), ids.end(), [&](const PhotoId& id) { return is_marked(id); });
    if (all_marked) {
        const std::unordered_set<PhotoId> gone(ids.begin(), ids.end());
        std::vector<PhotoId> kept;
        // Walking the queue rather than the given ids keeps the remaining marks in their order.
        for (const PhotoId& id : panel_.queue.ids()) {
            if (!gone.contains(id)) kept.push_back(id);
        }
        replace_queue(std::move(kept));
    } else {
        for (const PhotoId& id : ids) panel_.queue.mark(id);
    }
    // A failed write keeps its text: the marks are not stored.
    if (persist_deletion()) show(queue_length_text(panel_.queue));
}

void RejectMarks::apply_comparison_marks(std::span<const PhotoId> frames, std::span<const bool> to_delete) {
    // Frames and flags are paired by index and the shorter span sets the limit: five frames with
    // three flags touch the first three frames only.
    const std::size_t n = std::min(frames.size(), to_delete.size());
    for (std::size_t i = 0; i < n; ++i) {
        if (to_delete[i]) {
            panel_.queue.mark(frames[i]);
        } else {
            // A false flag is an answer too, and takes away a mark set before the comparison.
            panel_.queue.remove(frames[i]);
        }
    }
    if (persist_deletion()) show(queue_length_text(panel_.queue));
}

// Drops the marks whose frames are not in the gallery. A null gallery changes nothing, while a
// gallery with no items empties the queue and stores that.
void RejectMarks::prune_stale_deletion(const kavelon_gallery::Gallery* gallery) {
    if (gallery == nullptr) return;
    // Captured targets were built from a gallery listing, so they go even when every mark turns
    // out to be still listed.
    forget_captures();
    if (panel_.queue.empty()) return;
    std::unordered_set<PhotoId> listed;
    listed.reserve(gallery->items.size());
    for (const auto& item : gallery->items) listed.insert(item.id);
    std::vector<PhotoId> kept;
    for (const PhotoId& id : panel_.queue.ids()) {
        if (listed.contains(id)) kept.push_back(id);
    }
    // kept is filtered from the queue, so an equal count means that nothing was dropped and no
    // write is needed.
    if (kept.size() == panel_.queue.len()) return;
    replace_queue(std::move(kept));
    persist_deletion();
}

}  // namespace kavelon_tags
