#pragma once
// The reject marks: frames the user wants moved to the trash, kept in an
// ordered queue that is stored at every change and survives a restart. A
// mark touches no file. Asking for the review captures every marked file
// (canonical path, metadata, fingerprint) on a worker; the review window
// opens once that is done, and its confirmation hands those captures on.
// UI thread only.

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "kavelon_domain/deletion.hpp"
#include "kavelon_gallery/gallery.hpp"
#include "kavelon_tags/deletion_panel.hpp"
#include "kavelon_tags/mark_store.hpp"
#include "kavelon_tags/reject_capture.hpp"
#include "kavelon_tags/reject_target.hpp"
#include "kavelon_tags/status_line.hpp"

namespace kavelon_tags {

using kavelon_domain::DeletionQueue;
using kavelon_domain::PhotoId;

// What a confirmation depends on besides the marks.
struct ReviewContext {
    const kavelon_gallery::Gallery* gallery = nullptr;  // none: no targets
    bool session_running = false;                       // a trash run is under way
    bool read_only_source = false;                      // a public link
    bool has_backend = false;                           // a deletion backend is attached
};

class RejectMarks {
public:
    RejectMarks(StatusLine& status, std::shared_ptr<MarkStore> store, RejectCapture::Spawn spawn = {},
                RejectCapture::Repaint repaint = {});

    // At start-up; replaces any earlier store.
    void attach_store(std::shared_ptr<MarkStore> store) { store_ = std::move(store); }
    [[nodiscard]] bool has_store() const { return store_ != nullptr; }

    [[nodiscard]] const DeletionPanel& panel() const { return panel_; }
    DeletionPanel& panel() { return panel_; }
    [[nodiscard]] bool is_marked(const PhotoId& id) const { return panel_.queue.contains(id); }

    // The stored marks, once on the first frame, in stored order.
    void load_stored();
    void toggle_reject(const PhotoId& id) { toggle_reject_all(std::span<const PhotoId>(&id, 1)); }
    // Unmarks all when every id is marked, else marks all; empty: nothing.
    void toggle_reject_all(std::span<const PhotoId> ids);
    // The comparison's verdicts, `to_delete[i]` for `frames[i]`.
    void apply_comparison_marks(std::span<const PhotoId> frames, std::span<const bool> to_delete);
    // Drops the marks of frames the gallery does not hold; no gallery:
    // nothing.
    void prune_stale_deletion(const kavelon_gallery::Gallery* gallery);
    // False when the store refused the write (the status line says so).
    bool persist_deletion();

    // Starts capturing the marked files; the review opens in `poll_review`
    // once they are captured.
    void request_deletion_review(const ReviewContext& context);
    // Once per frame. Opens the review when its captures are ready, and
    // gives the targets of a confirmation that waited for captures.
    std::optional<std::vector<RejectTarget>> poll_review(const ReviewContext& context);
    // The targets for the trash run, in queue order; none while captures
    // are missing (then `poll_review` gives them) or when refused.
    std::optional<std::vector<RejectTarget>> confirm_deletions(const ReviewContext& context);
    // "Cancel" or the close button.
    void close_review();

private:
    void show(i18n::Message text);
    void replace_queue(std::vector<PhotoId> ids);
    void forget_captures();
    std::vector<PhotoId> uncovered() const;
    void capture_missing(const ReviewContext& context);
    std::vector<RejectTarget> ready_targets();
    std::optional<std::vector<RejectTarget>> hand_over(const ReviewContext& context);

    StatusLine& status_;
    std::shared_ptr<MarkStore> store_;
    DeletionPanel panel_;
    RejectCapture capture_;
    std::vector<PhotoId> in_flight_;                      // ids of the running capture
    std::unordered_set<PhotoId> covered_;                 // ids whose capture is done
    std::unordered_map<PhotoId, RejectTarget> captured_;  // of those, the ones with a gallery item
    bool opening_ = false;                                // the review waits for captures
    bool confirming_ = false;                             // a confirmation waits for captures
};

}  // namespace kavelon_tags
