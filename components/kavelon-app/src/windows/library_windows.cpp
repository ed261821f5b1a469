/*
 * Supplies the titles, open flags and contents of the golden help, logs and database windows. Each
 * open flag is a reference into the application's window state, so the base class reads it and the
 * close button clears it in place. The help text is laid out here, while the other two windows
 * pass application state to bodies in kavelon-ui.
 */
#include "windows/library_windows.hpp"

#include <imgui.h>

#include "kavelon_app/app.hpp"
#include "widgets/widgets.hpp"

namespace kavelon_app {

namespace {

namespace keys {
constexpr std::uint16_t DATABASE_TITLE = 40;
constexpr std::uint16_t GOLDEN_TITLE = 860;
constexpr std::uint16_t GOLDEN_FIRST = 861;
constexpr std::uint16_t GOLDEN_LAST = 866;
constexpr std::uint16_t LOGS_TITLE = 895;
}  // namespace keys

constexpr float PARAGRAPH_GAP = 8.0f;

std::string text(std::uint16_t key) { return std::string(i18n::tr(i18n::Key{key})); }

}  // namespace

void golden_help_body() {
    // Both ends are included, so 861 to 866 gives six paragraphs; their keys must stay
    // consecutive.
    for (std::uint16_t key = keys::GOLDEN_FIRST; key <= keys::GOLDEN_LAST; ++key) {
        widgets::wrapped(text(key));
        // An empty item as spacer; one follows the last paragraph too.
        ImGui::Dummy(ImVec2(0.0f, PARAGRAPH_GAP));
    }
}

std::string GoldenHelpWindow::title() const { return text(keys::GOLDEN_TITLE); }
bool& GoldenHelpWindow::open_flag(KavelonApp& app) const { return app.windows.golden_help; }
void GoldenHelpWindow::contents(KavelonApp&, kavelon_ui::UiContext&) { golden_help_body(); }

std::string LogsWindow::title() const { return text(keys::LOGS_TITLE); }
bool& LogsWindow::open_flag(KavelonApp& app) const { return app.windows.logs.open; }
void LogsWindow::contents(KavelonApp& app, kavelon_ui::UiContext& ctx) {
    kavelon_ui::logs_window_body(ctx, app.windows.logs, app.chrome.status);
}

std::string DatabaseWindow::title() const { return text(keys::DATABASE_TITLE); }
bool& DatabaseWindow::open_flag(KavelonApp& app) const { return app.windows.database; }
void DatabaseWindow::contents(KavelonApp& app, kavelon_ui::UiContext&) {
    // The body borrows the backend through get(); app.backends keeps it.
    kavelon_ui::database_window_body(app.sources.database, app.backends.database.get());
}

}  // namespace kavelon_app
