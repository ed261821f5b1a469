/*
 * Draws the Disk folder window and carries out what was clicked in it, in two phases. contents
 * draws from a const browser and only sets fields in requests_; after_drawing then empties
 * requests_ and applies them, and only there may the path change and a new listing start. That way
 * the subfolder list is not replaced while it is being drawn. The open flag, path and listing live
 * in app.sources.disk_browser, so the window object itself holds just the clicks.
 */
#include "chrome/disk_window.hpp"

#include <imgui.h>

#include <utility>

#include "kavelon_app/app.hpp"
#include "kavelon_i18n/keys.hpp"
#include "kavelon_ui/pictographs.hpp"
#include "texts/count_arg.hpp"
#include "widgets/widgets.hpp"

namespace kavelon_app {

namespace {

namespace keys = i18n::keys;
using widgets::text;

using kavelon_ui::error_text;
constexpr float DEFAULT_WIDTH = 460.0f;

// While a listing is pending the spinner takes the place of the buttons, so a subfolder from the
// previous list cannot be clicked.
void folder_list(const DiskBrowser& browser, DiskWindowRequests& requests) {
    if (browser.pending) {
        widgets::spinner();
        ImGui::SameLine();
        ImGui::TextUnformatted(text(keys::loading_dots).c_str());
    } else if (!browser.subfolders.empty()) {
        for (const auto& folder : browser.subfolders) {
            // ImGui derives a button's identity from its label; the path in the ID stack keeps it
            // apart from other buttons with the same label.
            ImGui::PushID(folder.path.text().c_str());
            if (ImGui::Button(kavelon_ui::drawable("📁  " + folder.name).c_str())) requests.enter = folder.path;
            ImGui::PopID();
        }
    } else {
        widgets::weak(text(keys::no_subfolders));
    }
}

}  // namespace

void render_disk_window(const DiskBrowser& browser, bool offers_stream, bool signed_in, DiskWindowRequests& requests) {
    ImGui::BeginDisabled(browser.path == "/");
    if (ImGui::Button("⬆")) requests.up = true;
    ImGui::EndDisabled();
    widgets::hover(keys::up);
    ImGui::SameLine();
    widgets::strong(browser.path);
    // Passed through "%s" so that a percent sign in the message is not read as a format.
    if (browser.error) ImGui::TextColored(error_text(), "%s", browser.error->str().c_str());
    ImGui::Separator();
    folder_list(browser, requests);
    ImGui::Separator();
    ImGui::TextUnformatted(i18n::tr_format(keys::frames_arg0, {{"arg0", count_arg(browser.photo_count)}}).c_str());
    // The pager stops at its page limit; the count above is then not all.
    if (browser.cut_at) {
        widgets::weak(i18n::tr_format(keys::only_the_first_arg0_entries_were_read, {{"arg0", count_arg(*browser.cut_at)}}));
    }
    if (!browser.subfolders.empty()) widgets::weak(text(keys::pick_a_subfolder_to_go_into_it));
    // Open waits for the listing, while Refresh below stays usable during it.
    ImGui::BeginDisabled(browser.pending.has_value());
    if (ImGui::Button(kavelon_ui::drawable(text(keys::open_folder_dots_661)).c_str())) requests.open = true;
    ImGui::EndDisabled();
    ImGui::SameLine();
    if (ImGui::Button(text(keys::refresh).c_str())) requests.refresh = true;
    if (offers_stream) {
        ImGui::Separator();
        ImGui::BeginDisabled(!signed_in || browser.pending.has_value());
        if (ImGui::Button(text(keys::photo_stream).c_str())) requests.stream = true;
        ImGui::EndDisabled();
        widgets::hover(keys::every_photo_on_the_whole_disk_without);
    }
}

void apply_disk_requests(KavelonApp& app, kavelon_ui::UiContext& ctx, const DiskWindowRequests& requests) {
    auto& browser = app.sources.disk_browser;
    // Clicks from a window that has since closed are dropped, not kept for later, since
    // after_drawing has already emptied requests_.
    if (!browser.open) return;
    if (requests.up) {
        // At the root there is no parent, so the path stays and no listing is requested.
        if (auto parent = disk::parent_path(browser.path)) {
            browser.path = parent->text();
            app.request_disk_listing();
        }
    }
    if (requests.enter) {
        browser.path = requests.enter->text();
        app.request_disk_listing();
    }
    if (requests.refresh) app.request_disk_listing();
    if (requests.open) {
        if (auto folder = kavelon_domain::RemotePath::parse(browser.path)) app.open_cloud_folder(*folder, ctx);
    }
    if (requests.stream) app.open_disk_stream(ctx);
}

std::string DiskWindow::title() const { return text(keys::yandex_disk); }
bool& DiskWindow::open_flag(KavelonApp& app) const { return app.sources.disk_browser.open; }
WindowLook DiskWindow::look() const {
    return {WindowKind::Placed, true, ImVec2(DEFAULT_WIDTH, 0.0f), ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoCollapse};
}

void DiskWindow::contents(KavelonApp& app, kavelon_ui::UiContext&) {
    const auto& source = app.backends.disk_source;
    render_disk_window(app.sources.disk_browser, source && source->supports_stream(), app.disk_signed_in(), requests_);
}

void DiskWindow::after_drawing(KavelonApp& app, kavelon_ui::UiContext& ctx) {
    // The exchange leaves empty requests behind, so a click is applied once and not again on the
    // next frame.
    apply_disk_requests(app, ctx, std::exchange(requests_, {}));
}

}  // namespace kavelon_app
