/*
 * Opens the chosen folder and sets up a fresh tour over it, with its "print" subfolder as the
 * export target.
 */
#include <system_error>

#include "kavelon_app/app.hpp"
#include "kavelon_i18n/keys.hpp"

namespace kavelon_app {

void KavelonApp::start_demo_tour(const std::filesystem::path& folder, kavelon_ui::UiContext& ctx) {
    std::error_code ec;
    const std::filesystem::path canonical = std::filesystem::canonical(folder, ec);
    // canonical fails on a missing path, so a vanished folder ends in a status message with the
    // previous tour state untouched.
    if (ec || !std::filesystem::is_directory(canonical, ec)) {
        const std::string why = kavelon_domain::source::display_path(folder);
        chrome.status = i18n::Message(i18n::keys::failed_to_open_the_folder_error, {{"error", i18n::Arg::text(why)}});
        return;
    }
    open_folder_with_tree(canonical, ctx, false);
    sources.demo_tour = DemoTour{canonical / "print", std::nullopt, 0, 0.0f, false};
}

}  // namespace kavelon_app
