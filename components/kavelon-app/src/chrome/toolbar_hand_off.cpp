/*
 * Slides the toolbar in and out at the top of the viewport and opens the sources asked for in it.
 * On each frame a progress between 0 and 1 moves towards the visibility found by
 * update_chrome_visibility, is eased, and becomes the window's vertical offset. The toolbar's
 * measured height is kept in chrome for the next frame's offset, and its bottom edge is stored as
 * bars_bottom. Requests are carried out after the window has ended, by a function the start screen
 * shares.
 */
#include <algorithm>

#include <imgui.h>

#include "chrome/toolbar_actions.hpp"
#include "kavelon_app/app.hpp"
#include "widgets/widgets.hpp"
#include "kavelon_app/chrome/toolbar_slide.hpp"
#include "kavelon_app/embedded.hpp"
#include "kavelon_domain/share_link.hpp"
#include "kavelon_ui/image_texture.hpp"

namespace kavelon_app {

namespace toolbar_slide {

// Moves linearly, taking DURATION for the whole way, and a negative dt counts as no time. A dt of
// a tenth of DURATION takes 0.5 to 0.6, and 0.95 to 1.0 because of the clamp.
float advance(float progress, bool shown, float dt) {
    const float step = std::max(dt, 0.0f) / DURATION;
    return std::clamp(shown ? progress + step : progress - step, 0.0f, 1.0f);
}

// Cubic easing, fast at first and slow at the end: a progress of 0.5 leaves 0.5 cubed = 0.125, so
// the result is 0.875.
float ease_out(float progress) {
    const float rest = 1.0f - std::clamp(progress, 0.0f, 1.0f);
    return 1.0f - rest * rest * rest;
}

}  // namespace toolbar_slide

namespace {

constexpr ImGuiWindowFlags TOOLBAR_FLAGS = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                           ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoFocusOnAppearing |
                                           ImGuiWindowFlags_NoNav;
const ImVec2 TOOLBAR_MARGINS(8.0f, 2.0f);

std::optional<UpdateOffer> update_offer(const UpdateChecker& checker) {
    if (checker.status() != UpdateStatus::NewVersion || !checker.release()) return std::nullopt;
    const site::Release& release = *checker.release();
    auto link = site::download_target(release);
    // A release without a download target offers the site's address instead. A target refused
    // below gives an offer with no link at all.
    if (!link) return UpdateOffer{release.version, site::site_address()};
    // The link comes from the service: only https leads anywhere.
    if (!widgets::is_outside_address(*link)) link.reset();
    return UpdateOffer{release.version, std::move(link)};
}

}  // namespace

void KavelonApp::update_chrome_visibility() {
    // Both conditions are needed: the full-screen flag hides nothing while another view is in the
    // centre.
    const bool full_screen_gallery = chrome.central_view == kavelon_domain::AppState::Gallery && gallery.ui.fullscreen;
    chrome.chrome_visible = !full_screen_gallery;
}

void KavelonApp::toolbar_hand_off(kavelon_ui::UiContext& ctx) {
    // Decoded once; a failure is tried again next frame.
    if (!chrome.brand_logo) {
        chrome.brand_logo = kavelon_ui::load_texture(ctx, embedded::LOGO_TEXTURE, embedded::logo_png());
    }
    ToolbarRequests requests;
    requests.update_offer = update_offer(site.update_checker);
    const bool shown = chrome.chrome_visible;
    const float before = chrome.toolbar_slide;
    chrome.toolbar_slide = toolbar_slide::advance(before, shown, ImGui::GetIO().DeltaTime);
    // Keeps frames coming until the slide ends. The exact comparison works because the clamp in
    // advance returns precisely 0 or 1 at the ends.
    if (chrome.toolbar_slide != (shown ? 1.0f : 0.0f)) ctx.repainter()->request_repaint();
    const float t = toolbar_slide::ease_out(chrome.toolbar_slide);
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    // The value kept when the toolbar is fully hidden and the block below is skipped.
    chrome.bars_bottom = viewport->WorkPos.y;
    // The second condition covers a shown toolbar whose progress is still 0, so that its height
    // gets measured.
    if (t > 0.0f || shown) {
        // With a height of 80 and t at 0.875 the window starts 10 above the work area; at 1 it
        // sits flush with the top.
        ImGui::SetNextWindowPos(ImVec2(viewport->WorkPos.x, viewport->WorkPos.y - (1.0f - t) * chrome.toolbar_height));
        ImGui::SetNextWindowSize(ImVec2(std::max(viewport->WorkSize.x, 2.0f * TOOLBAR_MARGINS.x), 0.0f));
        ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, TOOLBAR_MARGINS);
        ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
        ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
        const bool drawn = ImGui::Begin("kavelon_toolbar", nullptr, TOOLBAR_FLAGS);
        // Begin has already taken these values for the toolbar, and popping them here keeps them
        // off the menus and tooltips opened inside it.
        ImGui::PopStyleVar(3);
        if (drawn) toolbar(ctx, requests);
        chrome.toolbar_height = ImGui::GetWindowHeight();
        chrome.bars_bottom = ImGui::GetWindowPos().y + chrome.toolbar_height;
        ImGui::End();
    }
    open_requested_sources(*this, ctx, requests);
}

void open_requested_sources(KavelonApp& app, kavelon_ui::UiContext& ctx, const ToolbarRequests& requests) {
    if (requests.folder_to_open) app.open_folder_with_tree(*requests.folder_to_open, ctx, false);
    if (requests.link_to_open) {
        // A link that no longer parses is dropped without a word.
        if (auto link = kavelon_domain::ShareLink::parse(*requests.link_to_open)) app.open_share_folder(ctx, *link);
    }
    if (requests.open_folder) app.open_browser_dialog(ctx, BrowserPurpose::OpenGallery, std::nullopt);
    if (requests.demo_tour) app.open_browser_dialog(ctx, BrowserPurpose::DemoTourFolder, std::nullopt);
}

void open_about(KavelonApp& app) {
    app.windows.about = true;
    app.windows.about_focus = true;
    app.refresh_site_content();
}

}  // namespace kavelon_app
