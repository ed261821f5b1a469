/*
 * Shows the user or the technical changelog under the product logo, with the first versions at
 * first and the rest on request. The parsed lists and the two view flags live in app.windows.
 * Before drawing, missing lists are parsed and the flags are copied into the window; the body
 * changes only those copies, and they are written back after drawing. A click on a tab therefore
 * switches the list on the next frame, when its text has been parsed.
 */
#include <algorithm>

#include "kavelon_app/app.hpp"
#include "widgets/widgets.hpp"
#include "kavelon_i18n/keys.hpp"
#include "windows/info_windows.hpp"

namespace kavelon_app {

namespace {

namespace keys {
constexpr i18n::Key TITLE{257};
constexpr i18n::Key TECHNICAL{261};
constexpr i18n::Key FULL_HISTORY{259};
constexpr i18n::Key FULL_HISTORY_HINT{258};
constexpr i18n::Key UNAVAILABLE{260};
}  // namespace keys

constexpr float HERO_SIZE = 112.0f;
constexpr float LIST_SHARE = 0.6f;
constexpr float LIST_MIN = 160.0f;
constexpr float LIST_MAX = 520.0f;

using widgets::text;

void space(float points) { ImGui::Dummy(ImVec2(0.0f, points)); }

// The date and section headings are left out when empty, so items without a heading follow the
// version directly. The plan is shown only in the technical view.
void draw_entry(const VersionEntry& entry, bool technical) {
    const std::string heading = entry.date.empty() ? entry.version : entry.version + " \u2014 " + entry.date;
    widgets::strong(heading);
    for (const ChangelogSection& section : entry.sections) {
        space(2.0f);
        if (!section.heading.empty()) widgets::strong(section.heading);
        for (const std::string& item : section.items) widgets::wrapped("\u2022 " + item);
    }
    if (technical && entry.plan) {
        space(2.0f);
        widgets::weak_wrapped(std::string(i18n::tr(i18n::keys::plan)) + *entry.plan);
    }
}

}  // namespace

// Parsed afresh, the technical one dropped; the window starts on the user
// changelog with its first versions.
void KavelonApp::open_changelog() {
    // Recording the language here keeps before_drawing from discarding the list parsed on the next
    // line.
    windows.changelog_lang = i18n::current_lang();
    windows.user_changelog = changelog::parse(changelog::user_text(windows.changelog_lang));
    windows.technical_changelog.reset();
    windows.changelog_technical = false;
    windows.changelog_full_history = false;
    windows.changelog = true;
}

std::string ChangelogWindow::title() const { return text(keys::TITLE); }
bool& ChangelogWindow::open_flag(KavelonApp& app) const { return app.windows.changelog; }

void ChangelogWindow::before_drawing(KavelonApp& app, kavelon_ui::UiContext&) {
    WindowsArea& w = app.windows;
    // After a change of language the notes are read again in the new one.
    if (w.changelog_lang != i18n::current_lang()) {
        w.changelog_lang = i18n::current_lang();
        // Both lists are dropped, but only the one needed is parsed below; the technical one waits
        // until its view is chosen.
        w.user_changelog.reset();
        w.technical_changelog.reset();
    }
    if (!w.user_changelog) w.user_changelog = changelog::parse(changelog::user_text(w.changelog_lang));
    if (w.changelog_technical && !w.technical_changelog) {
        w.technical_changelog = changelog::parse(changelog::technical_text(w.changelog_lang));
    }
    full_history_ = w.changelog_full_history;
    technical_ = w.changelog_technical;
}

void ChangelogWindow::contents(KavelonApp& app, kavelon_ui::UiContext&) {
    app.brand_hero(HERO_SIZE);
    space(8.0f);
    // The explicit size keeps each selectable as wide as its label; by default it would fill the
    // row and leave no place for the second one.
    if (ImGui::Selectable(text(keys::TITLE).c_str(), !technical_, 0, ImGui::CalcTextSize(text(keys::TITLE).c_str()))) {
        technical_ = false;
    }
    ImGui::SameLine();
    if (ImGui::Selectable(text(keys::TECHNICAL).c_str(), technical_, 0, ImGui::CalcTextSize(text(keys::TECHNICAL).c_str()))) {
        technical_ = true;
    }
    space(4.0f);
    // Chosen by the app's flag and not by technical_, which a click above may have just changed to
    // a list that is not parsed yet.
    const std::optional<Changelog>& list = app.windows.changelog_technical ? app.windows.technical_changelog
                                                                           : app.windows.user_changelog;
    if (!list || list->empty()) {
        ImGui::TextUnformatted(text(keys::UNAVAILABLE).c_str());
        return;
    }
    // Takes 60% of the viewport's work height within 160 to 520 points: 600 gives 360, 900 gives
    // 540 and is cut to 520, and 200 gives 120 and is raised to 160.
    const float height = std::clamp(ImGui::GetMainViewport()->WorkSize.y * LIST_SHARE, LIST_MIN, LIST_MAX);
    const std::size_t shown = full_history_ ? list->size() : std::min(list->size(), FIRST_VERSIONS);
    ImGui::BeginChild("kavelon_changelog_list", ImVec2(0.0f, height));
    for (std::size_t i = 0; i < shown; ++i) {
        if (i > 0) space(10.0f);
        draw_entry((*list)[i], app.windows.changelog_technical);
    }
    if (shown < list->size()) {
        space(4.0f);
        // The count was fixed before the loop, so the older versions appear on the next frame,
        // when this button also goes away.
        if (ImGui::Button(text(keys::FULL_HISTORY).c_str())) full_history_ = true;
        widgets::hover(keys::FULL_HISTORY_HINT);
    }
    ImGui::EndChild();
}

// Stores the choices made in the body, which before_drawing reads back on the next frame.
void ChangelogWindow::after_drawing(KavelonApp& app, kavelon_ui::UiContext&) {
    app.windows.changelog_full_history = full_history_;
    app.windows.changelog_technical = technical_;
}

}  // namespace kavelon_app
