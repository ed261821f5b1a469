/*
 * Sends chosen frames to the active routing folder, either as a folder copy or as ISO images, and
 * reports the result. A request is first checked for frames that would land in several folders;
 * those wait for a confirmation, the others go straight to a background session. The session and
 * its running handle live in the exports state, where the poll methods look for a finished report.
 * Planning, copying and the preview read the same export source, built anew for each use.
 */
#include <map>
#include <set>

#include "kavelon_app/app.hpp"
#include "kavelon_app/export/routing_results.hpp"
#include "kavelon_export/plan.hpp"
#include "kavelon_i18n/keys.hpp"
#include "texts/count_arg.hpp"

namespace kavelon_app {

namespace {

namespace keys = i18n::keys;
using kavelon_settings::ExportMode;
using kavelon_settings::VolumeFormat;

// Frames whose outputs land in more than one folder.
std::size_t spread_of(const std::vector<kavelon_export::ExportOutput>& outputs) {
    // The map holds views into the outputs' own strings, so the outputs must stay unchanged while
    // it is in use. Directories are kept as a set: a frame with two files in one folder adds
    // nothing, while one with files in "a" and "b" adds 1.
    std::map<std::string_view, std::set<std::string_view>> folders;
    for (const auto& output : outputs) folders[output.source].insert(output.dir);
    std::size_t spread = 0;
    for (const auto& [source, dirs] : folders) spread += dirs.size() > 1 ? 1 : 0;
    return spread;
}

void show(kavelon_ui::UiContext& ctx, ChromeArea& chrome, const ExportOutcome& outcome) {
    for (const auto& toast : outcome.toasts) chrome.toasts.push(ctx, toast.text, toast.kind, toast.action);
    // An outcome without a status leaves the line as it was.
    if (outcome.status) chrome.status = *outcome.status;
}

// Takes a finished job's report once: the job is stopped and dropped, its
// frames join the exported set when it wrote something.
template <class Session, class Describe>
void take_export_report(KavelonApp& app, kavelon_ui::UiContext& ctx, std::optional<Session>& session,
                        std::optional<RunningExport>& running, Describe describe) {
    // Without a session, or while it has no report yet, nothing changes, so this can be called
    // over and over.
    if (!session) return;
    auto report = session->poll();
    if (!report) return;
    session->cancel()->store(true);
    session.reset();
    running.reset();
    // The active folder is read now, not when the job began, so it may be another one than the job
    // wrote to. The describer decides whether the report's own folder goes first.
    const ExportOutcome outcome = describe(*report, app.active_routing_folder());
    auto& exports = app.exports;
    if (outcome.exported) exports.exported.insert(exports.pending_frames.begin(), exports.pending_frames.end());
    // Cleared even when nothing was written, so a failed batch can't be counted with a later one.
    exports.pending_frames.clear();
    // Taken from the set's size instead of being added up, so a frame exported twice counts once.
    app.site.session_counters.photos_exported = exports.exported.size();
    show(ctx, app.chrome, outcome);
}

}  // namespace

// The gallery and tag catalogue are handed over as pointers, with null for no gallery. The result
// must not outlive them, which is why callers build it in place and don't keep it.
kavelon_export::ExportSource KavelonApp::export_source() const {
    kavelon_export::ExportSource source;
    source.gallery = gallery.gallery ? &*gallery.gallery : nullptr;
    source.tags = &catalogue.tags.catalog();
    source.layout = exports.layout;
    source.recipe = kavelon_export::stored_recipe_lookup(catalogue.edits);
    source.has_recipe = kavelon_export::edited_marker_check(catalogue.edits);
    return source;
}

// Gives a copy of the folder's text, or none when nothing is active or the index no longer fits
// the list: index 2 with two folders gives none.
std::optional<std::string> KavelonApp::active_routing_folder() const {
    const auto& routing = exports.routing;
    if (!routing.active || *routing.active >= routing.folders.size()) return std::nullopt;
    return routing.folders[*routing.active];
}

void KavelonApp::copy_ids_to_routing_folder(std::span<const PhotoId> ids) {
    // With no folder or no frames there is nothing to confirm; run_routing_copy is still called
    // because it sets the message for both cases.
    if (!active_routing_folder() || ids.empty()) return run_routing_copy(ids);
    const auto collected = kavelon_export::collect_export_outputs(export_source(), ids, exports.layout.mode);
    if (!collected) {
        chrome.status = i18n::Message::verbatim(collected.error());
        return;
    }
    const std::size_t spread = spread_of(collected->outputs);
    // The question is asked only when a frame goes to several folders. Three frames of which one
    // goes to two folders give a spread of 1 and, with one file per folder, 4 outputs.
    if (spread == 0) return run_routing_copy(ids);
    std::uint64_t bytes = 0;
    // Counted per output, so a frame going to two folders adds its size twice, as it will on the
    // disk.
    for (const auto& output : collected->outputs) bytes += output.size;
    // The ids are copied because the span belongs to the caller and the answer comes after this
    // call has returned.
    exports.pending = PendingExport{{ids.begin(), ids.end()}, spread, collected->outputs.size(), bytes};
    exports.confirm_open = true;
}

// Starts the job without asking. Each early return comes before the pending frames and the running
// session are touched, so a refused request leaves a job in progress alone.
void KavelonApp::run_routing_copy(std::span<const PhotoId> ids) {
    const auto folder = active_routing_folder();
    if (!folder) {
        windows.routing = true;
        chrome.status = i18n::Message(keys::choose_a_routing_folder_first_no_active);
        return;
    }
    if (ids.empty()) {
        chrome.status = i18n::Message(keys::select_a_frame_or_highlight_frames_to);
        return;
    }
    const auto& layout = exports.layout;
    const std::uint8_t quality = chrome.general.quality;
    // ISO images need both the volume option and the format; a chosen ISO format with volumes off
    // takes the folder copy below.
    if (layout.volumes && layout.vol_format == VolumeFormat::Iso) {
        auto collected = kavelon_export::collect_export_outputs(export_source(), ids, layout.mode);
        if (!collected) {
            chrome.status = i18n::Message::verbatim(collected.error());
            return;
        }
        if (collected->outputs.empty()) {
            chrome.status = i18n::Message(keys::copying_is_available_for_local_photos_only);
            return;
        }
        exports.pending_frames.assign(ids.begin(), ids.end());
        kavelon_export::IsoExportJob job{{}, layout.capacity, layout.custom_mib, layout.reserve, *folder, quality};
        // The strings are moved out of the outputs, so after this loop only the missing count may
        // be read from the collection.
        for (auto& output : collected->outputs) {
            job.items.push_back({std::move(output.source), std::move(output.name), std::move(output.dir),
                                 std::move(output.recipe), output.original});
        }
        // The old job is told to stop before its session is replaced; afterwards its cancel flag
        // can't be reached from here.
        if (exports.disc_session) exports.disc_session->cancel()->store(true);
        exports.disc_session = kavelon_export::IsoExportSession::spawn(std::move(job), repaint_relay);
        exports.disc_images = RunningExport{exports.disc_session->remote(), exports.disc_session->cancel()};
        chrome.status = collected->missing > 0
                            ? count_message(keys::copying_frames_skipped_without_a_local_path_dots, collected->missing, "count")
                            : i18n::Message(keys::writing_iso_images_dots);
        return;
    }
    auto preview = kavelon_export::plan_export_in_mode(export_source(), ids, layout.mode);
    if (!preview) {
        chrome.status = i18n::Message::verbatim(preview.error());
        return;
    }
    // Read before the items are moved out. These are the frames the plan left out because they fit
    // no volume.
    const std::size_t skipped = preview->plan.skipped.size();
    if (preview->items.empty()) {
        chrome.status = skipped > 0 ? count_message(keys::no_file_fits_the_chosen_volume_arg0, skipped)
                                    : i18n::Message(keys::copying_is_available_for_local_photos_only);
        return;
    }
    exports.pending_frames.assign(ids.begin(), ids.end());
    kavelon_export::RoutingCopyJob job;
    job.items = std::move(preview->items);
    job.root = *folder;
    // Only a local source has a root to pass on; for other sources the job's source root keeps its
    // default.
    if (gallery.source) {
        if (const auto* local = std::get_if<kavelon_domain::LocalSource>(&*gallery.source)) job.source_root = local->root;
    }
    // Edited mode turns links off whatever the layout says.
    job.links = layout.links && layout.mode != ExportMode::Edited;
    job.quality = quality;
    if (exports.routing_session) exports.routing_session->cancel()->store(true);
    exports.routing_session = kavelon_export::RoutingCopySession::spawn(std::move(job), repaint_relay);
    exports.routing_copy = RunningExport{exports.routing_session->remote(), exports.routing_session->cancel()};
    // There is one status line, so frames too big for a volume go before frames without a path:
    // with 2 skipped and 3 missing it tells of the 2.
    if (skipped > 0) {
        chrome.status = count_message(keys::skipped_does_not_fit_a_volume_arg0, skipped);
    } else if (preview->missing > 0) {
        chrome.status = count_message(keys::copying_frames_skipped_without_a_local_path_dots, preview->missing, "count");
    } else {
        chrome.status = i18n::Message(keys::copying_frames_dots);
    }
}

void KavelonApp::poll_routing_copy(kavelon_ui::UiContext& ctx) {
    take_export_report(*this, ctx, exports.routing_session, exports.routing_copy, routing_copy_outcome);
}

void KavelonApp::poll_disc_images(kavelon_ui::UiContext& ctx) {
    take_export_report(*this, ctx, exports.disc_session, exports.disc_images, disc_images_outcome);
}

// Plans again only when something in the key has changed; otherwise it returns the stored result.
// The reference points into the window state, and a later call may overwrite what it refers to.
const RoutingPreview& KavelonApp::routing_preview() {
    RoutingPreviewKey key{copy_target_ids(), exports.layout};
    if (gallery.gallery) {
        // The item array's address and length stand for the gallery, which avoids comparing all
        // items. Edits and tags are followed by their revision numbers.
        key.items = gallery.gallery->items.data();
        key.item_count = gallery.gallery->items.size();
    }
    key.recipes = catalogue.edits.revision();
    key.tags = catalogue.tags.catalog().revision();
    auto& preview = windows.routing_preview;
    if (preview.key != key) {
        preview.result =
            preview.planner.summarise(export_source(), key.ids, key.layout.mode, {key.tags, key.recipes});
        // Moved only after the planner has read the ids and the layout from this key.
        preview.key = std::move(key);
        ++preview.plans;
    }
    return preview;
}

}  // namespace kavelon_app
