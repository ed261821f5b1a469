/*
 * Turns the typed text into a folder link; on failure the reason stays in `error` for the window
 * to show and nothing is returned, while success clears an earlier error.
 */
#include "kavelon_app/chrome/share_dialog.hpp"

#include "kavelon_i18n/keys.hpp"

namespace kavelon_app {

std::optional<kavelon_domain::ShareLink> ShareDialog::parse() {
    auto link = kavelon_domain::ShareLink::parse(text);
    if (!link) {
        error = kavelon_domain::share::message(link.error());
        return std::nullopt;
    }
    // A gallery is always built from a folder.
    if (link->kind == kavelon_domain::ShareKind::File) {
        error = i18n::Message(i18n::keys::the_link_points_at_a_single_file);
        return std::nullopt;
    }
    error.reset();
    return std::move(*link);
}

}  // namespace kavelon_app
