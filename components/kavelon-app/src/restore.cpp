/*
 * Brings back the last session's state. The app's present choices are copied into one
 * FirstFrameState, the settings loader works on that, and the result is copied back over the app
 * before the last folder is reopened by the loader's plan. The two copying methods mirror each
 * other, so a choice added to one has to be added to the other.
 */
#include "kavelon_app/app.hpp"

namespace kavelon_app {

using kavelon_settings::FirstFrameState;
using kavelon_settings::LastFolderPlan;

// Starts from the live app rather than from defaults, so whatever the load does not touch comes
// back unchanged. A field forgotten here but adopted later would overwrite the live value with the
// default of FirstFrameState.
FirstFrameState KavelonApp::stored_choices() const {
    FirstFrameState s;
    s.overlay = viewer.overlay;
    s.gallery_ui = gallery.ui;
    s.sort_spec = gallery.sort;
    s.view_mode = gallery.view_mode;
    s.similarity_threshold = gallery.similarity;
    s.golden_mode = gallery.golden_mode;
    s.golden_order = gallery.golden_order;
    s.app_settings = chrome.general;
    s.cache_budget = preview.jobs.budget()->load();
    s.show_welcome = windows.welcome;
    s.lang = chrome.language;
    s.theme = chrome.theme;
    s.key_bindings = kavelon_settings::KeyBindings::encode(chrome.key_bindings);
    s.deletion_queue = catalogue.marks.panel().queue;
    s.routing = exports.routing;
    s.export_layout = exports.layout;
    s.recent_folders = sources.recent_folders;
    s.recent_share_links = sources.recent_shares;
    s.installation_id = site.installation_id;
    s.pending_stats = site.pending_counters;
    s.pending_cameras = site.pending_cameras;
    s.pending_report = site.sealed_report;
    return s;
}

// Takes the state by value so that its lists and texts can be moved out; the key bindings are
// decoded from the form stored_choices encoded them in.
void KavelonApp::adopt_stored_choices(FirstFrameState s) {
    viewer.overlay = s.overlay;
    gallery.ui = s.gallery_ui;
    gallery.sort = s.sort_spec;
    gallery.view_mode = s.view_mode;
    gallery.similarity = s.similarity_threshold;
    gallery.golden_mode = s.golden_mode;
    gallery.golden_order = s.golden_order;
    chrome.general = s.app_settings;
    preview.jobs.budget()->store(s.cache_budget);
    windows.welcome = s.show_welcome;
    chrome.language = s.lang;
    chrome.theme = s.theme;
    chrome.key_bindings = kavelon_settings::KeyBindings::decode(s.key_bindings);
    // The first frame's read is the one reader of the stored marks.
    catalogue.marks.panel().queue = std::move(s.deletion_queue);
    exports.routing = std::move(s.routing);
    exports.layout = std::move(s.export_layout);
    sources.recent_folders = std::move(s.recent_folders);
    sources.recent_shares = std::move(s.recent_share_links);
    site.installation_id = std::move(s.installation_id);
    site.pending_counters = s.pending_stats;
    site.pending_cameras = std::move(s.pending_cameras);
    site.sealed_report = std::move(s.pending_report);
}

void KavelonApp::restore_user_state(kavelon_ui::UiContext& ctx) {
    // Raised before the load, whatever the load then brings.
    startup.settings_restored = true;
    // Failure texts in the language chosen so far, not the thread's default.
    i18n::set_current_lang(chrome.language);
    FirstFrameState state = stored_choices();
    const kavelon_settings::FirstFrameOutcome outcome = kavelon_settings::load_first_frame(backends.settings, state);
    // The choices are in place before the folder opens, so opening it finds the restored sort,
    // view and routing in the app.
    adopt_stored_choices(std::move(state));
    if (outcome.status) chrome.status = *outcome.status;
    reopen_last_folder(outcome.last_folder, ctx);
    if (outcome.open_changelog) open_changelog();
}

// Carries out the loader's decision. OpenRoot is the fallback that opens the tree's root under a
// warning toast; only RestoreTree passes true, as it has set up the tree itself beforehand.
void KavelonApp::reopen_last_folder(const LastFolderPlan& plan, kavelon_ui::UiContext& ctx) {
    switch (plan.kind) {
        case LastFolderPlan::Kind::Nothing:
            return;
        case LastFolderPlan::Kind::OpenFolder:
            open_folder_with_tree(plan.folder, ctx, false);
            return;
        case LastFolderPlan::Kind::RestoreTree:
            // emplace drops any earlier tree; the selection is then set on the new one before the
            // folder opens.
            sources.directory_tree.emplace(plan.tree_root);
            sources.directory_tree->restore_current(plan.selected);
            // The tree's root stays the gallery's root: photo keys, and so
            // tags and recipes, stay those of the last session.
            open_folder_with_tree(plan.folder, ctx, true);
            return;
        case LastFolderPlan::Kind::OpenRoot:
            chrome.toasts.push(ctx, plan.notice, kavelon_ui::ToastKind::Warning);
            open_folder_with_tree(plan.tree_root, ctx, false);
            return;
    }
}

}  // namespace kavelon_app
