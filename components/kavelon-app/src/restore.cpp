#include "kavelon_app/app.hpp"
#include "site_ids.hpp"

namespace kavelon_app {

void KavelonApp::restore_user_state(kavelon_ui::UiContext&) {
    startup.settings_restored = true;
    site.installation_id = random_hex_id();
}

}  // namespace kavelon_app
