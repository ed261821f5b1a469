/*
 * Hosts the folder browser inside the application. Opening it gathers candidate start folders and
 * sends a listing to a worker thread; results return through a channel and are handed to the
 * browser on draining. The window's hooks run around each drawn frame: the purpose is copied in,
 * the contents fill the answers, and these then start more listings, close the browser or pass the
 * chosen folder on to the purpose it was opened for.
 */
#include <imgui.h>

#include <utility>

#include "chrome/source_windows.hpp"
#include "kavelon_app/app.hpp"
#include "kavelon_base/worker.hpp"
#include "kavelon_i18n/keys.hpp"

namespace kavelon_app {

namespace {

// The first recent folder by the last answer of the recent menu's worker;
// a new check of them all starts for the next time.
std::optional<std::filesystem::path> known_recent(SourcesArea& sources, kavelon_ui::UiContext& ctx) {
    FolderAvailability& availability = sources.recent_availability;
    availability.poll();
    std::optional<std::filesystem::path> found;
    std::vector<std::string> paths;
    for (const auto& recent : sources.recent_folders) {
        paths.push_back(recent.path);
        // A folder not yet checked counts as absent, so this never waits for a disk. The loop goes
        // on after a match because the refresh needs every path.
        if (!found && availability.known(recent.path).value_or(false)) found = recent.path;
    }
    availability.refresh(paths, ctx.input_time(), ctx.repainter());
    return found;
}

}  // namespace

void KavelonApp::open_browser_dialog(kavelon_ui::UiContext& ctx, BrowserPurpose purpose,
                                     std::optional<std::filesystem::path> preferred) {
    if (!startup.desktop) return;
    // Whether a candidate exists is asked by the listing thread: on this
    // thread a hung network mount would stall the frame.
    std::vector<std::filesystem::path> candidates;
    if (preferred) candidates.push_back(std::move(*preferred));
    // Null for a source that is not local, which then adds no candidate.
    const auto* local = gallery.source ? std::get_if<kavelon_domain::LocalSource>(&*gallery.source) : nullptr;
    if (local) candidates.emplace_back(local->root);
    if (auto recent = known_recent(sources, ctx)) candidates.push_back(std::move(*recent));
    // The worker starts in the first candidate that exists: if the preferred folder is gone but
    // the gallery's root is there, it opens the root. Home comes last and is always added, so the
    // list is never empty and the worker always picks the start itself.
    candidates.push_back(kavelon_local::browse::browser_home());
    auto [browser, load] = FolderBrowser::open(std::move(candidates));
    // Replaces a browser that is already open; the purpose must change with it, as it decides what
    // the choice does.
    sources.folder_browser = std::move(browser);
    sources.browser_purpose = purpose;
    spawn_browser_load(ctx, std::move(load), sources.folder_browser->show_hidden);
}

void KavelonApp::spawn_browser_load(kavelon_ui::UiContext& ctx, BrowserLoad load, bool show_hidden) {
    // Texts made on the thread are in the interface's language.
    kavelon_base::worker::spawn([sender = sources.browser_results.sender, repainter = ctx.repainter(),
                                 load = std::move(load), show_hidden, lang = i18n::current_lang()]() mutable {
        i18n::set_current_lang(lang);
        (void)sender.send(session::run_browser_load(load, show_hidden));
        // Asked for after sending, so that the frame it wakes can find the result.
        if (repainter) repainter->request_repaint();
    });
}

void KavelonApp::drain_browser_listings() {
    while (auto result = sources.browser_results.receiver.try_recv()) {
        // Results that arrive after the browser was closed are taken off the channel and dropped.
        if (sources.folder_browser) sources.folder_browser->take_result(std::move(*result));
    }
}

void KavelonApp::use_chosen_folder(kavelon_ui::UiContext& ctx, const std::filesystem::path& folder) {
    const std::string text = kavelon_domain::source::display_path(folder);
    switch (sources.browser_purpose) {
        case BrowserPurpose::OpenGallery:
            open_folder_with_tree(folder, ctx, false);
            return;
        case BrowserPurpose::RoutingFolder:
            activate_routing_folder(text);
            return;
        case BrowserPurpose::DemoTourFolder:
            // Only records an offer; nothing is opened here.
            sources.demo_tour_offer = DemoTourOffer{DemoTourOffer::Kind::Chosen, folder, 0};
            return;
        case BrowserPurpose::LocalAlbum:
            exports.local_album.parent = text;
            return;
        case BrowserPurpose::ReceiveFolder:
            exports.delivery.internet.receive_dir = text;
            return;
    }
}

std::string FolderBrowserWindow::title() const {
    return std::string(i18n::tr(demo_tour_ ? i18n::keys::folder_for_the_demo_tour : i18n::keys::open_folder_dots));
}

// The switch is the browser's presence, read afresh each frame.
bool& FolderBrowserWindow::open_flag(KavelonApp& app) const {
    open_ = app.sources.folder_browser.has_value();
    return open_;
}

WindowLook FolderBrowserWindow::look() const {
    const ImVec2 content = ImGui::GetMainViewport()->WorkSize;
    WindowLook look{WindowKind::Placed, true, browser_default_size(content), ImGuiWindowFlags_NoCollapse};
    // The lower limit is the default size worked out for an empty content area.
    look.min_size = browser_default_size(ImVec2(0.0f, 0.0f));
    look.max_size = browser_max_size(content);
    return look;
}

void FolderBrowserWindow::before_drawing(KavelonApp& app, kavelon_ui::UiContext&) {
    // Copied because title() is not given the application.
    demo_tour_ = app.sources.browser_purpose == BrowserPurpose::DemoTourFolder;
    // Without this, last frame's requests would be spawned again.
    answers_ = {};
}

void FolderBrowserWindow::contents(KavelonApp& app, kavelon_ui::UiContext&) {
    if (app.sources.folder_browser) render_browser_window(*app.sources.folder_browser, answers_, demo_tour_);
}

void FolderBrowserWindow::after_drawing(KavelonApp& app, kavelon_ui::UiContext& ctx) {
    auto& browser = app.sources.folder_browser;
    // Read after the contents ran, so the listings use the setting as they left it.
    const bool hidden = browser && browser->show_hidden;
    for (BrowserLoad& load : answers_.requests) app.spawn_browser_load(ctx, std::move(load), hidden);
    if (!browser) return;
    // Moves the choice out, so it outlives the reset below.
    const auto chosen = std::exchange(browser->chosen, std::nullopt);
    // Cancel wins over a folder chosen in the same frame.
    if (answers_.cancel || !open_) {
        browser.reset();
    } else if (chosen) {
        // Closed first, so the chosen folder's action runs with no browser present.
        browser.reset();
        app.use_chosen_folder(ctx, *chosen);
    }
}

}  // namespace kavelon_app
