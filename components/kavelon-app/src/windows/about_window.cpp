/*
 * Draws the about window: logo, version, update state, support card, a text loaded from the site,
 * and buttons to further windows. Each frame, before_drawing polls the loaders and clears the
 * button flags, contents draws and sets them, and after_drawing acts on them. The update and site
 * sections each follow the status of their own loader.
 */
#include <utility>

#include "kavelon_app/app.hpp"
#include "kavelon_app/embedded.hpp"
#include "kavelon_ui/image_texture.hpp"
#include "widgets/widgets.hpp"
#include "windows/brand.hpp"
#include "windows/info_windows.hpp"

namespace kavelon_app {

namespace {

namespace keys {
constexpr i18n::Key TITLE{245};
constexpr i18n::Key NEW_VERSION{252};
constexpr i18n::Key CHECKING{250};
constexpr i18n::Key UP_TO_DATE{251};
constexpr i18n::Key DOWNLOAD{255};
constexpr i18n::Key UNAVAILABLE{262};
constexpr i18n::Key SUPPORT{265};
constexpr i18n::Key GREETING{266};
constexpr i18n::Key THANKS{267};
constexpr i18n::Key LOADING{108};
constexpr i18n::Key LOAD_FAILED{264};
constexpr i18n::Key STATISTICS{565};
constexpr i18n::Key STATISTICS_HINT{562};
constexpr i18n::Key LICENSE{247};
constexpr i18n::Key LICENSE_HINT{248};
constexpr i18n::Key WHATS_NEW{257};
constexpr i18n::Key WHATS_NEW_HINT{258};
}  // namespace keys

constexpr float LOGO_SIZE = 156.0f;
constexpr float LOGO_RADIUS = 34.0f;
constexpr float HEADER_GAP = 4.0f;
const ImVec2 SITE_CARD(320.0f, 140.0f);

using widgets::text;

}  // namespace

std::string AboutWindow::title() const { return text(keys::TITLE); }
bool& AboutWindow::open_flag(KavelonApp& app) const { return app.windows.about; }

// Reading the request also clears it, so one request brings the window forward once.
bool AboutWindow::take_focus(KavelonApp& app) { return std::exchange(app.windows.about_focus, false); }

void AboutWindow::before_drawing(KavelonApp& app, kavelon_ui::UiContext& ctx) {
    app.site.update_checker.poll();
    app.site.about_loader.poll();
    // A texture that is still missing is tried again on each frame; a loaded one is kept in the
    // app.
    if (!app.chrome.brand_logo) {
        app.chrome.brand_logo = kavelon_ui::load_texture(ctx, embedded::LOGO_TEXTURE, embedded::logo_png());
    }
    if (!app.windows.about_qr) {
        app.windows.about_qr = kavelon_ui::load_texture(ctx, embedded::ABOUT_QR_TEXTURE, embedded::about_qr_png());
    }
    // Without this reset, a click would count again on a later frame where contents does not run.
    stats_ = license_ = whats_new_ = false;
}

void AboutWindow::contents(KavelonApp& app, kavelon_ui::UiContext& ctx) {
    if (app.chrome.brand_logo) {
        rounded_image(*app.chrome.brand_logo, LOGO_SIZE, LOGO_RADIUS);
        ImGui::Dummy(ImVec2(0.0f, HEADER_GAP));
    }
    const std::string heading = "Kavelon " + std::string(PROGRAM_VERSION);
    widgets::strong(heading);
    update_status(app, ctx);
    // update_status draws nothing while idle, so a line here would double up with the heading.
    if (app.site.update_checker.status() != UpdateStatus::Idle) ImGui::Separator();
    widgets::strong(text(keys::SUPPORT));
    support_card(app, ctx);
    ImGui::Separator();
    // site_card reports whether it drew something, so no separator follows an empty section.
    if (site_card(app)) ImGui::Separator();
    stats_ = ImGui::Button(text(keys::STATISTICS).c_str());
    widgets::hover(keys::STATISTICS_HINT);
    ImGui::SameLine();
    license_ = ImGui::Button(text(keys::LICENSE).c_str());
    widgets::hover(keys::LICENSE_HINT);
    ImGui::SameLine();
    whats_new_ = ImGui::Button(text(keys::WHATS_NEW).c_str());
    widgets::hover(keys::WHATS_NEW_HINT);
}

void AboutWindow::after_drawing(KavelonApp& app, kavelon_ui::UiContext&) {
    // The flags are only ever raised here: a click on the button of a window that is already open
    // does not close it.
    if (stats_) app.windows.stats = true;
    if (license_) app.windows.license = true;
    if (whats_new_) app.open_changelog();
}

void AboutWindow::update_status(KavelonApp& app, kavelon_ui::UiContext& ctx) {
    const UpdateChecker& checker = app.site.update_checker;
    switch (checker.status()) {
        case UpdateStatus::Idle:
            return;
        case UpdateStatus::Checking:
            widgets::spinner();
            widgets::weak(text(keys::CHECKING));
            return;
        case UpdateStatus::UpToDate:
            widgets::weak(text(keys::UP_TO_DATE));
            return;
        case UpdateStatus::NewVersion: {
            // The release is dereferenced without a test, so the checker must hold one whenever it
            // reports NewVersion.
            const site::Release& release = *checker.release();
            ImGui::PushStyleColor(ImGuiCol_Text, kavelon_ui::warning_text());
            ImGui::TextUnformatted(i18n::tr_format(keys::NEW_VERSION, {{"arg0", i18n::Arg::text(release.version)}}).c_str());
            ImGui::PopStyleColor();
            // The link comes from the service: a button only for https.
            if (const auto link = site::download_target(release); link && widgets::is_outside_address(*link)) {
                ImGui::SameLine();
                // The address is checked twice: above to decide whether the button shows, and
                // again inside open_outside_address when it is clicked.
                if (ImGui::Button(text(keys::DOWNLOAD).c_str())) widgets::open_outside_address(ctx, *link);
            }
            return;
        }
        case UpdateStatus::Unavailable:
            widgets::weak(text(keys::UNAVAILABLE));
            return;
    }
}

void AboutWindow::support_card(KavelonApp& app, kavelon_ui::UiContext& ctx) {
    if (app.windows.about_qr) {
        rounded_image(*app.windows.about_qr, 128.0f, 6.0f);
        ImGui::SameLine();
    }
    // The group keeps the address and both texts in one column beside the code image; without it,
    // the later lines would start again at the window's left edge.
    ImGui::BeginGroup();
    ImGui::PushStyleColor(ImGuiCol_Text, kavelon_ui::link_text());
    ImGui::TextUnformatted(DONATION_ADDRESS.data(), DONATION_ADDRESS.data() + DONATION_ADDRESS.size());
    ImGui::PopStyleColor();
    // Hover and click refer to the last item, so both tests must come before the greeting is
    // drawn. Only the address line acts as a link.
    if (ImGui::IsItemHovered()) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    if (ImGui::IsItemClicked()) ctx.open_url(DONATION_ADDRESS, true);
    widgets::wrapped(text(keys::GREETING));
    widgets::weak_wrapped(text(keys::THANKS));
    ImGui::EndGroup();
}

bool AboutWindow::site_card(KavelonApp& app) {
    const AboutTextLoader& loader = app.site.about_loader;
    switch (loader.status()) {
        case AboutStatus::NotRequested:
            return false;
        case AboutStatus::Loading:
            widgets::spinner();
            widgets::weak(text(keys::LOADING));
            return true;
        case AboutStatus::Ready:
            // The child's fixed size gives the long text its own scroll area, and its inner width
            // is what the text wraps to. EndChild must follow whether or not the child is visible.
            ImGui::BeginChild("kavelon_about_text", SITE_CARD);
            // about_text_ is a member so that its wrapped lines last between frames; a local one
            // would wrap the text anew each time.
            about_text_.draw(loader.text());
            ImGui::EndChild();
            return true;
        case AboutStatus::Failed:
            widgets::weak(text(keys::LOAD_FAILED));
            return true;
    }
    return false;
}

}  // namespace kavelon_app
