#include "kavelon_app/app.hpp"

namespace kavelon_app {

// The browser's window and its listings come with the folder browser; until
// then the request is only recorded.
void KavelonApp::open_browser_dialog(kavelon_ui::UiContext&, BrowserPurpose purpose,
                                     std::optional<std::filesystem::path> preferred) {
    if (!startup.desktop) return;
    sources.browser = purpose;
    sources.browser_start = std::move(preferred);
}

}  // namespace kavelon_app
