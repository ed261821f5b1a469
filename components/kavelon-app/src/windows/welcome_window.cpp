/*
 * Asks for the consents to send statistics and EXIF data. The boxes edit a copy of the general
 * settings taken before drawing, and after_drawing writes it back if it differs. Closing the
 * window counts as confirming, so the acknowledgement is stored either way.
 */
#include "kavelon_app/app.hpp"
#include "kavelon_settings/write_back.hpp"
#include "widgets/widgets.hpp"
#include "windows/info_windows.hpp"

namespace kavelon_app {

namespace {

namespace keys {
constexpr i18n::Key TITLE{147};
constexpr i18n::Key INTRO{148};
constexpr i18n::Key SEND_STATS{145};
constexpr i18n::Key SEND_EXIF{149};
constexpr i18n::Key LATER{150};
constexpr i18n::Key CONTINUE{151};
}  // namespace keys

using widgets::text;

}  // namespace

std::string WelcomeWindow::title() const { return text(keys::TITLE); }
bool& WelcomeWindow::open_flag(KavelonApp& app) const { return app.windows.welcome; }

void WelcomeWindow::before_drawing(KavelonApp& app, kavelon_ui::UiContext&) {
    // Copied afresh for each drawing, so the comparison in after_drawing finds only what this
    // frame's clicks changed.
    edited_ = app.chrome.general;
    ok_ = false;
}

void WelcomeWindow::contents(KavelonApp&, kavelon_ui::UiContext&) {
    widgets::wrapped(text(keys::INTRO));
    ImGui::Dummy(ImVec2(0.0f, 8.0f));
    ImGui::Checkbox(text(keys::SEND_STATS).c_str(), &edited_.send_stats);
    ImGui::Checkbox(text(keys::SEND_EXIF).c_str(), &edited_.send_exif);
    ImGui::Dummy(ImVec2(0.0f, 4.0f));
    widgets::weak(text(keys::LATER));
    ImGui::Dummy(ImVec2(0.0f, 8.0f));
    ImGui::Separator();
    ok_ = ImGui::Button(text(keys::CONTINUE).c_str());
}

// Each click on a consent is stored at once; confirming or closing the
// window acknowledges it for good.
void WelcomeWindow::after_drawing(KavelonApp& app, kavelon_ui::UiContext&) {
    if (edited_ != app.chrome.general) {
        app.chrome.general = edited_;
        app.persist_app_settings();
    }
    // The flag is already false when the window was closed by other means than the button.
    if (ok_ || !app.windows.welcome) {
        app.windows.welcome = false;
        kavelon_settings::persist_welcome_acknowledged(app.backends.settings);
    }
}

}  // namespace kavelon_app
