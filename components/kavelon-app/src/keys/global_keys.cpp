#include "kavelon_app/app.hpp"

namespace kavelon_app {

void KavelonApp::handle_global_keys(kavelon_ui::UiContext&) {
    chrome.key_consumed = false;
}

}  // namespace kavelon_app
