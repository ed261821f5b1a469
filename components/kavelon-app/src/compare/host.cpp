// The compare view as the central view: drawn in the area below the
// toolbar, then what the user asked for applied on the application's side.

#include <imgui.h>

#include "kavelon_app/app.hpp"
#include "keys/key_steps.hpp"
#include "kavelon_app/compare/view.hpp"
#include "kavelon_i18n/keys.hpp"

namespace kavelon_app {

namespace {

constexpr ImGuiWindowFlags FLAGS = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                   ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus |
                                   ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoNav;

i18n::Arg count(std::size_t n) { return i18n::Arg::integer(static_cast<std::int64_t>(n)); }

// Covers the viewport's work area below the toolbar. If Begin returns false the outcome keeps its
// defaults, but End must still be called.
kavelon_edit::CompareOutcome draw(kavelon_edit::Comparison& view, kavelon_ui::UiContext& ctx,
                                  ChromeArea& chrome, const kavelon_tags::TagCatalog& catalog,
                                  bool read_keys) {
    const float toolbar_height = chrome.toolbar_height;
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(ImVec2(viewport->WorkPos.x, viewport->WorkPos.y + toolbar_height));
    ImGui::SetNextWindowSize(ImVec2(viewport->WorkSize.x, viewport->WorkSize.y - toolbar_height));
    kavelon_edit::CompareOutcome outcome;
    if (ImGui::Begin("kavelon_compare", nullptr, FLAGS)) {
        outcome = compare::ui(view, ctx, catalog, read_keys, &chrome.bars_bottom);
    }
    ImGui::End();
    return outcome;
}

}  // namespace

// Runs one frame of the comparison. The view is moved out of compare.open, drawn, and its outcome
// applied; then it is either put back or handed to leave_comparison. A path that does neither
// drops the view, as happens once the next golden selection has opened.
void KavelonApp::host_comparison(kavelon_ui::UiContext& ctx) {
    if (!compare.open) {
        chrome.central_view = kavelon_domain::AppState::Gallery;
        return;
    }
    kavelon_edit::Comparison view = std::move(*compare.open);
    // A moved-from optional still holds a value, so it is reset. Until the view is put back,
    // compare.open reads as empty, which leaves the place free for a new comparison.
    compare.open.reset();
    view.poll();
    const kavelon_edit::CompareOutcome outcome =
        draw(view, ctx, chrome, catalogue.tags.catalog(), !chrome.key_consumed);
    apply_compare_outcome(view, outcome);
    // The copy key sends the comparison's active frame alone.
    if (key_steps::keyboard_free(*this, ctx) &&
        chrome.key_bindings.pressed(kavelon_settings::Action::CopyToFolder, ctx.input().keys())) {
        // The span covers the single id held in the optional, so no list is built.
        if (const auto id = view.active_photo_id()) copy_ids_to_routing_folder(std::span(&*id, 1));
    }
    // Comes before the branches because some of them move the view away.
    store_compare_state(view);
    // Closing takes priority over going on to the next selection, and both come before the check
    // for too few frames.
    if (outcome.close) {
        leave_comparison(std::move(view));
    } else if (outcome.next_selection && view.golden_mode) {
        // The recipes are stored before the next selection replaces this view. If there is no next
        // one, the comparison is left as on a normal close.
        persist_recipes(frame_recipes(view));
        if (!next_golden_selection(ctx, view)) leave_comparison(std::move(view));
    } else if (!view.single_editor && view.entries.size() < kavelon_domain::MIN_COMPARISON) {
        chrome.status = i18n::Message(i18n::keys::fewer_than_min_comparison_frames_left_leaving,
                                        {{"MIN_COMPARISON", count(kavelon_domain::MIN_COMPARISON)}});
        leave_comparison(std::move(view));
    } else {
        // Each committed edit is stored at once, so quitting with the view
        // open loses nothing.
        if (view.take_unsaved_edits()) persist_recipes(frame_recipes(view));
        compare.open = std::move(view);
    }
    // Has to follow the branches: open_frame_in_viewer tests compare.open to learn whether the
    // comparison is still behind the viewer.
    if (outcome.open_in_viewer) open_frame_in_viewer(*outcome.open_in_viewer);
}

void KavelonApp::apply_compare_outcome(kavelon_edit::Comparison& view, const kavelon_edit::CompareOutcome& outcome) {
    for (const auto& [frame, tag] : outcome.tag_toggles) {
        if (frame < view.entries.size()) catalogue.tags.toggle_tag_on(view.entries[frame].id, tag);
    }
    if (outcome.rejected) {
        const std::vector<PhotoId> ids = view.photo_ids();
        // A plain array is used because std::vector<bool> packs its bits and cannot be viewed as a
        // span of bool.
        const std::unique_ptr<bool[]> flags(new bool[ids.size()]);
        // A photo without a flag counts as not rejected: three ids with two flags give false for
        // the third.
        for (std::size_t i = 0; i < ids.size(); ++i) flags[i] = i < outcome.rejected->size() && (*outcome.rejected)[i];
        catalogue.marks.apply_comparison_marks(ids, std::span<const bool>(flags.get(), ids.size()));
    }
    for (const PhotoId& id : outcome.removed) {
        // Toggling only ids that are present makes this a removal; an absent id would otherwise be
        // added.
        if (selection.comparison.contains(id)) (void)selection.comparison.toggle(id);
    }
    // Removed frames are no longer among the view's entries, so their edits arrive in the outcome
    // and are stored here.
    if (!outcome.removed_edits.empty()) persist_recipes(with_listed_versions(outcome.removed_edits));
    if (!outcome.removed.empty()) {
        chrome.status = i18n::Message(i18n::keys::comparing_arg0_frame_s, {{"arg0", count(view.entries.size())}});
    }
    if (outcome.overlay_changed) {
        viewer.overlay = view.overlay;
        persist_overlay();
    }
}

// Writes the switches only when they differ from the last state recorded, so a frame without a
// change costs no write.
void KavelonApp::store_compare_state(const kavelon_edit::Comparison& view) {
    const kavelon_settings::CompareUiState state = view.ui_state();
    if (compare.stored_ui == state) return;
    // Recorded before the write, so a failed save is reported once and not tried again on every
    // frame. The next change tries again.
    compare.stored_ui = state;
    if (auto stored = backends.settings.store<kavelon_settings::CompareUiState>(state); !stored) {
        chrome.status = i18n::Message(i18n::keys::failed_to_save_the_comparison_state_error,
                                        {{"error", i18n::Arg::text(stored.error())}});
    }
}

void KavelonApp::open_frame_in_viewer(const PhotoId& id) {
    chrome.central_view = kavelon_domain::AppState::Gallery;
    // The photo is looked up in the current gallery, which may be absent. Without an index the
    // viewer is closed and the gallery shows.
    const auto index = gallery.gallery ? gallery.item_index.find(*gallery.gallery, id) : std::nullopt;
    if (!index) {
        viewer.open_index.reset();
        viewer.opened_from_comparison = false;
        return;
    }
    // The viewer takes the comparison's recipe of the photo while the
    // comparison stays open behind it.
    viewer.opened_from_comparison = compare.open.has_value();
    viewer.open_index = index;
}

}  // namespace kavelon_app
