/*
 * Shows the embedded licence in a bordered scrolling area, above a button that copies all of it
 * and says so in the status line. The shown and the copied text both come from text().
 */
#include "kavelon_app/app.hpp"
#include "kavelon_app/embedded.hpp"
#include "widgets/widgets.hpp"
#include "windows/info_windows.hpp"

namespace kavelon_app {

namespace {

namespace keys {
constexpr i18n::Key TITLE{247};
constexpr i18n::Key COPY_ALL{166};
constexpr i18n::Key COPIED{564};
}  // namespace keys

}  // namespace

std::string_view LicenseWindow::text() { return embedded::as_text(embedded::license_txt()); }

std::string LicenseWindow::title() const { return widgets::text(keys::TITLE); }
bool& LicenseWindow::open_flag(KavelonApp& app) const { return app.windows.license; }

void LicenseWindow::contents(KavelonApp& app, kavelon_ui::UiContext& ctx) {
    const float button_row = ImGui::GetFrameHeightWithSpacing();
    // A negative height means the space left less that amount, which keeps the button row in view
    // at any window height.
    ImGui::BeginChild("kavelon_license_text", ImVec2(0.0f, -button_row), true);
    const std::string_view licence = text();
    ImGui::PushTextWrapPos(0.0f);
    // The end is passed because a string_view need not end in a zero byte.
    ImGui::TextUnformatted(licence.data(), licence.data() + licence.size());
    ImGui::PopTextWrapPos();
    ImGui::EndChild();
    if (ImGui::Button(widgets::text(keys::COPY_ALL).c_str())) {
        ctx.copy_text(std::string(licence));
        app.chrome.status = i18n::Message(keys::COPIED);
    }
}

}  // namespace kavelon_app
