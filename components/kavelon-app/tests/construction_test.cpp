/*
 * Checks what the app object holds straight after construction: the language picked from the
 * locale variables and the untouched start state. The environment is passed in as a map, so the
 * results do not depend on the machine running the tests. No frame is run, so the values come from
 * the constructor and the members' defaults.
 */
#include <gtest/gtest.h>

#include "support.hpp"

namespace {

using app_test::environment;
using kavelon_app::KavelonApp;

// One environment and the language it must give. A variable missing from the map counts as not
// set, and the name is printed when the case fails.
struct LocaleCase {
    const char* name;
    std::map<std::string, std::string> env;
    i18n::Lang expected;
};

TEST(Language, FirstLocaleVariableNamingAKnownLanguageDecides) {
    // LC_ALL is asked first, then LC_MESSAGES, then LANG. A value that names no known language
    // does not end the search, and Russian is the answer when none is left.
    const LocaleCase cases[] = {
        {"C messages fall through to LANG", {{"LC_MESSAGES", "C"}, {"LANG", "en_US.UTF-8"}}, i18n::Lang::En},
        {"LC_ALL wins over LANG", {{"LC_ALL", "en_GB"}, {"LANG", "ru_RU.UTF-8"}}, i18n::Lang::En},
        {"nothing set", {}, i18n::Lang::Ru},
        {"unknown everywhere", {{"LC_ALL", "fr_FR"}, {"LANG", "de_DE"}}, i18n::Lang::Ru},
        {"LC_MESSAGES before LANG", {{"LC_MESSAGES", "ru_RU"}, {"LANG", "en_US"}}, i18n::Lang::Ru},
        {"not text is skipped", {{"LC_ALL", "en\xff"}, {"LANG", "ru_RU"}}, i18n::Lang::Ru},
        {"empty is skipped", {{"LC_ALL", ""}, {"LC_MESSAGES", "en"}}, i18n::Lang::En},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(kavelon_app::language_from_locale(environment(c.env)), c.expected) << c.name;
        // The constructor must reach the same language as the function on its own.
        EXPECT_EQ(KavelonApp(environment(c.env)).chrome.language, c.expected) << c.name;
    }
}

TEST(Construction, StartsInTheStartViewWithNothingAttachedOrRestored) {
    const KavelonApp app(environment({}));
    EXPECT_EQ(app.chrome.central_view, kavelon_domain::AppState::Unauthenticated);
    EXPECT_TRUE(app.chrome.chrome_visible);
    EXPECT_EQ(app.chrome.toolbar_height, 0.0f);
    EXPECT_TRUE(app.chrome.status.empty());
    EXPECT_TRUE(app.chrome.toasts.entries().empty());
    EXPECT_FALSE(app.chrome.brand_logo);

    // Everything attached from outside starts empty, so code that uses a backend has to expect it
    // to be missing.
    EXPECT_FALSE(app.backends.database || app.backends.delivery || app.backends.archive ||
                 app.backends.disk_archive || app.backends.site || app.backends.share_source ||
                 app.backends.preview_store || app.backends.reveal_in_file_manager);
    EXPECT_FALSE(app.startup.desktop || app.startup.settings_restored || app.startup.restore_started ||
                 app.startup.update_check_started || app.startup.requested_demo);
    EXPECT_EQ(app.preview.jobs.budget()->load(), 0u);
    EXPECT_FALSE(app.preview.jobs.busy());

    EXPECT_FALSE(app.gallery.source || app.gallery.gallery || app.gallery.loading);
    EXPECT_FALSE(app.viewer.open_index);
    EXPECT_EQ(app.viewer.zoom, 1.0f);
    EXPECT_EQ(app.viewer.pan, (std::array<float, 2>{0.0f, 0.0f}));
    const kavelon_domain::OverlaySettings overlay = app.viewer.overlay;
    // The grid starts hidden but already has a kind, colour and opacity, so it can be shown
    // without further setup.
    EXPECT_FALSE(overlay.visible);
    EXPECT_EQ(overlay.opacity, 0.6f);
    EXPECT_EQ(overlay.color, (std::array<std::uint8_t, 4>{255, 255, 255, 255}));
    EXPECT_EQ(overlay.kind, kavelon_domain::OverlayKind::RuleOfThirds);
    EXPECT_TRUE(app.selection.comparison.empty() && app.catalogue.marks.panel().queue.empty() && app.selection.checked.empty());

    EXPECT_EQ(app.windows.logs.level_filter, kavelon_ui::log_buffer::Level::Info);
    EXPECT_TRUE(app.windows.logs.auto_scroll);
    EXPECT_FALSE(app.windows.logs.open || app.windows.database || app.windows.golden_help || app.sources.share.open ||
                 app.exports.delivery.open);
    EXPECT_TRUE(app.windows.placement.empty());
}

}  // namespace
