// The end of a trash run as the frame applies it: moved frames leave the
// gallery and everything that held them, refused ones stay marked with
// their reasons.

#include <filesystem>
#include <map>
#include <system_error>

#include "deletion/trash_run.hpp"
#include "kavelon_i18n/keys.hpp"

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

// The folder tree shows what each folder holds; moved frames leave it.
void uncount_in_tree(KavelonApp& app, const kavelon_tags::DeletionResult& result) {
    auto& tree = app.sources.directory_tree;
    if (!tree || !app.gallery.gallery) return;
    std::map<std::filesystem::path, std::uint64_t> per_folder;
    for (const PhotoId& id : result.moved) {
        const auto index = app.gallery.item_index.find(*app.gallery.gallery, id);
        if (!index) continue;
        const auto& path = app.gallery.gallery->items[*index].media_path;
        if (path && path->is_absolute()) ++per_folder[path->parent_path()];
    }
    for (const auto& [folder, removed] : per_folder) {
        std::error_code ec;
        const auto canonical = std::filesystem::canonical(folder, ec);
        tree->count_removed(ec ? folder : canonical, removed);
    }
}

}  // namespace

void KavelonApp::apply_deletion_outcomes(kavelon_ui::UiContext& ctx) {
    if (auto targets = catalogue.marks.poll_review(deletion::review_context(*this))) {
        deletion::start_run(*this, std::move(*targets));
    }
    auto& panel = catalogue.marks.panel();
    const i18n::Message before = panel.status;
    const auto result = panel.poll();
    if (!result) {
        if (panel.status != before) chrome.status = panel.status;  // the run's progress
        return;
    }
    // The session's usage figures are the panel's own, which saturate.
    site.session_counters.photos_deleted = panel.deleted_count;
    site.session_counters.bytes_deleted = panel.freed_bytes;
    if (!result->moved.empty()) {
        uncount_in_tree(*this, *result);
        // Out of the gallery too; the active frame and the viewer close,
        // whichever frame they showed.
        forget_deleted_frames(deleted_frames(*result), ctx);
    }
    catalogue.marks.persist_deletion();
    if (!result->moved.empty()) refresh_date_census();
    catalogue.marks.prune_stale_deletion(gallery.gallery ? &*gallery.gallery : nullptr);
    if (panel.failures.empty()) {
        chrome.status = panel.status;
    } else {
        chrome.status = i18n::Message(
            i18n::keys::arg0_failed_failed,
            {{"arg0", i18n::Arg::said(panel.status)},
             {"failed", i18n::Arg::integer(static_cast<std::int64_t>(panel.failures.size()))}});
        chrome.toasts.push(ctx, chrome.status, kavelon_ui::ToastKind::Warning);
    }
    flush_usage_delta();
}

}  // namespace kavelon_app
