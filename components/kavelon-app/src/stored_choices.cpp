/*
 * Hands the gallery's current interface, sorting and similarity values to the settings backend,
 * one group per call. The status line is touched only when the write returns a failure text, so a
 * success leaves the previous message standing.
 */
#include "stored_choices.hpp"

#include "kavelon_settings/write_back.hpp"

namespace kavelon_app::stored {

namespace {

void report(KavelonApp& app, std::optional<std::string> failure) {
    if (failure) app.chrome.status = std::move(*failure);
}

}  // namespace

void gallery_ui(KavelonApp& app) {
    report(app, kavelon_settings::persist_gallery_ui(app.backends.settings, app.gallery.ui));
}

void gallery_view(KavelonApp& app) {
    report(app, kavelon_settings::persist_gallery_view(app.backends.settings, app.gallery.sort, app.gallery.view_mode));
}

void similarity(KavelonApp& app) {
    report(app, kavelon_settings::persist_similarity(app.backends.settings, app.gallery.similarity));
}

}  // namespace kavelon_app::stored
