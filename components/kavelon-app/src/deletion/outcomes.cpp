// The end of a trash run as the frame applies it: moved frames leave the
// gallery and everything that held them, refused ones stay marked with
// their reasons.

#include <unordered_set>

#include "deletion/trash_run.hpp"
#include "kavelon_i18n/keys.hpp"
#include "kavelon_settings/write_back.hpp"

namespace kavelon_app {

namespace {

std::vector<DeletedFrame> deleted_frames(const kavelon_tags::DeletionResult& result) {
    std::vector<DeletedFrame> frames;
    frames.reserve(result.moved.size());
    for (const PhotoId& id : result.moved) {
        const auto key = result.keys_before_move.find(id);
        frames.push_back({id, key == result.keys_before_move.end() ? std::nullopt : std::optional(key->second)});
    }
    return frames;
}

// One pass and one rebuild for the whole run, however many frames went.
void remove_from_gallery(kavelon_gallery::Gallery& gallery, const std::vector<PhotoId>& moved) {
    const std::unordered_set<PhotoId> gone(moved.begin(), moved.end());
    const std::size_t before = gallery.items.size();
    std::erase_if(gallery.items, [&](const kavelon_gallery::GalleryItem& item) { return gone.contains(item.id); });
    if (gallery.items.size() != before) gallery.rebuild();
}

}  // namespace

void KavelonApp::apply_deletion_outcomes(kavelon_ui::UiContext& ctx) {
    if (auto targets = catalogue.marks.poll_review(deletion::review_context(*this))) {
        deletion::start_run(*this, std::move(*targets));
    }
    auto& panel = catalogue.marks.panel();
    const std::string before = panel.status;
    const auto result = panel.poll();
    if (!result) {
        if (panel.status != before) chrome.status = panel.status;  // the run's progress
        return;
    }
    // The session's usage figures are the panel's own, which saturate.
    site.session_counters.photos_deleted = panel.deleted_count;
    site.session_counters.bytes_deleted = panel.freed_bytes;
    if (!result->moved.empty()) {
        if (gallery.gallery) remove_from_gallery(*gallery.gallery, result->moved);
        forget_deleted_frames(deleted_frames(*result), ctx);
    }
    catalogue.marks.persist_deletion();
    if (!result->moved.empty()) {
        gallery.date_census =
            gallery.gallery ? DateCensus::from_items(gallery.gallery->items) : DateCensus{};
        if (gallery.ui.period && gallery.date_census.frames_in(*gallery.ui.period) == 0) {
            gallery.ui.period.reset();
            if (auto failed = kavelon_settings::persist_gallery_ui(backends.settings, gallery.ui)) {
                chrome.status = *failed;
            }
        }
        // Whichever frame they showed.
        selection.active.reset();
        viewer.open_index.reset();
        viewer.opened_from_comparison = false;
    }
    catalogue.marks.prune_stale_deletion(gallery.gallery ? &*gallery.gallery : nullptr);
    if (panel.failures.empty()) {
        chrome.status = panel.status;
    } else {
        chrome.status = i18n::tr_format(
            i18n::keys::arg0_failed_failed,
            {{"arg0", i18n::Arg::text(panel.status)},
             {"failed", i18n::Arg::integer(static_cast<std::int64_t>(panel.failures.size()))}});
        chrome.toasts.push(ctx, chrome.status, kavelon_ui::ToastKind::Warning);
    }
    flush_usage_delta();
}

}  // namespace kavelon_app
