#include <imgui.h>

#include "kavelon_app/app.hpp"
#include "kavelon_settings/write_back.hpp"
#include "kavelon_ui/palette.hpp"

namespace kavelon_app {

namespace {

// The desktop's own preference is not read; System looks like Dark, the
// toolkit's default.
void apply_colours(kavelon_settings::Theme theme) {
    kavelon_ui::apply_palette(
        theme == kavelon_settings::Theme::Light ? kavelon_ui::Palette::Light : kavelon_ui::Palette::Dark,
        ImGui::GetStyle());
}

}  // namespace

void KavelonApp::apply_language_and_theme(kavelon_ui::UiContext&) {
    i18n::set_current_lang(chrome.language);
    if (chrome.applied_theme != chrome.theme) {
        apply_colours(chrome.theme);
        chrome.applied_theme = chrome.theme;
    }
}

// Texts on screen are kept as keys and values, so they read in the new
// language from the next frame on.
void KavelonApp::set_language(i18n::Lang lang) {
    chrome.language = lang;
    i18n::set_current_lang(lang);
    if (auto failure = kavelon_settings::persist_language(backends.settings, lang)) chrome.status = *failure;
}

// The colours change at the start of the next frame: a window that chose
// the theme has colours of its own pushed, and popping them would bring the
// old theme's back.
void KavelonApp::set_theme(kavelon_settings::Theme theme) {
    chrome.theme = theme;
    if (auto failure = kavelon_settings::persist_theme(backends.settings, theme)) chrome.status = *failure;
}

void KavelonApp::persist_app_settings() {
    if (auto failure = kavelon_settings::persist_app_settings(backends.settings, chrome.general)) chrome.status = *failure;
}

void KavelonApp::persist_gallery_ui() {
    if (auto failure = kavelon_settings::persist_gallery_ui(backends.settings, gallery.ui)) chrome.status = *failure;
}

void KavelonApp::persist_gallery_view() {
    if (auto failure = kavelon_settings::persist_gallery_view(backends.settings, gallery.sort, gallery.view_mode)) {
        chrome.status = *failure;
    }
}

void KavelonApp::persist_similarity() {
    if (auto failure = kavelon_settings::persist_similarity(backends.settings, gallery.similarity)) chrome.status = *failure;
}

void KavelonApp::persist_pending_cameras() {
    kavelon_settings::persist_pending_cameras(backends.settings, site.pending_cameras);
}

void KavelonApp::persist_pending_report() {
    kavelon_settings::persist_pending_report(backends.settings, site.sealed_report);
}

}  // namespace kavelon_app
