/*
 * Shows the database window and carries out backup and restore through the backend. Restoring
 * takes two steps: choosing a file only stores it in the panel, which swaps the button row for a
 * question, and the backend is called once that is confirmed. The panel keeps the pending file and
 * the last outcome between frames, and each action updates them before the outcome is drawn.
 * Without a backend the body is a single note.
 */
#include "kavelon_ui/database_window.hpp"

#include <imgui.h>

#include "kavelon_domain/photo_source.hpp"
#include "kavelon_i18n/i18n.hpp"
#include "kavelon_ui/palette.hpp"

namespace kavelon_ui {

namespace {

namespace keys {
constexpr std::uint16_t RESTORED = 39;
constexpr std::uint16_t TITLE = 40;
constexpr std::uint16_t CONFIRM_RESTORE = 63;
constexpr std::uint16_t RESTORE = 64;
constexpr std::uint16_t QUESTION = 114;
constexpr std::uint16_t INTRO = 170;
constexpr std::uint16_t CANCEL = 299;
constexpr std::uint16_t BACKUP_CREATED = 475;
constexpr std::uint16_t BACKUP = 476;
constexpr std::uint16_t DESKTOP_ONLY = 604;
constexpr std::uint16_t NO_FILE = 607;
}  // namespace keys


// Callers use the result as a C string, so the translated text must end in a zero byte.
const char* tr(std::uint16_t key) { return i18n::tr(i18n::Key{key}).data(); }

i18n::Message with_path(std::uint16_t key, const std::filesystem::path& path) {
    return i18n::Message(i18n::Key{key}, {{"arg0", i18n::Arg::text(kavelon_domain::source::display_path(path))}});
}

// The text goes through "%s" because a path may contain percent signs, which must not be read as a
// format.
void weak(const std::string& text) { ImGui::TextDisabled("%s", text.c_str()); }

// Two buttons side by side; the second counts only when the first did not.
int button_row(std::uint16_t first, std::uint16_t second) {
    // Both buttons are drawn before either result is looked at; returning early on the first would
    // make the second vanish for that frame.
    const bool a = ImGui::Button(tr(first));
    ImGui::SameLine();
    const bool b = ImGui::Button(tr(second));
    return a ? 1 : (b ? 2 : 0);
}

void last_message(const DatabasePanel& panel) {
    // An error hides the status without clearing it, so an older status shows again once the error
    // is reset.
    if (panel.error) {
        ImGui::PushTextWrapPos(0.0f);
        ImGui::TextColored(error_text(), "%s", panel.error->str().c_str());
        ImGui::PopTextWrapPos();
    } else if (!panel.status.empty()) {
        weak(panel.status.str());
    }
}

}  // namespace

// A cancelled file choice clears the last error but leaves the status alone. The status changes
// only after the backend succeeded, so it never announces a failed backup.
void DatabasePanel::backup(DatabaseBackend& backend) {
    error.reset();
    const auto target = backend.choose_backup_path();
    if (!target) return;
    if (auto done = backend.backup_to(*target); !done) {
        error = std::move(done.error());
        return;
    }
    status = with_path(keys::BACKUP_CREATED, *target);
}

void DatabasePanel::choose_restore(DatabaseBackend& backend) {
    error.reset();
    // Cancelling the choice leaves the pending file as it was.
    if (auto chosen = backend.choose_restore_path()) pending_restore = std::move(*chosen);
}

void DatabasePanel::confirm_restore(DatabaseBackend& backend) {
    if (!pending_restore) return;
    // The file is taken out of the panel before the backend runs, so the question goes away
    // whatever the result; after a failure the user has to choose the file again.
    const std::filesystem::path source = std::move(*pending_restore);
    pending_restore.reset();
    if (auto done = backend.restore_from(source); !done) {
        error = std::move(done.error());
        return;
    }
    status = with_path(keys::RESTORED, source);
    error.reset();
}

void database_window_body(DatabasePanel& panel, DatabaseBackend* backend) {
    if (backend == nullptr) {
        weak(tr(keys::DESKTOP_ONLY));
        return;
    }
    ImGui::TextUnformatted(tr(keys::INTRO));
    const auto path = backend->path();
    weak(path ? kavelon_domain::source::display_path(*path) : std::string(tr(keys::NO_FILE)));
    ImGui::Separator();
    // Decided once per frame: a click that sets or clears the pending file changes the button row
    // in the next frame.
    if (!panel.pending_restore) {
        switch (button_row(keys::BACKUP, keys::RESTORE)) {
            case 1:
                panel.backup(*backend);
                break;
            case 2:
                panel.choose_restore(*backend);
                break;
            default:
                break;
        }
    } else {
        ImGui::TextUnformatted(tr(keys::QUESTION));
        weak(kavelon_domain::source::display_path(*panel.pending_restore));
        switch (button_row(keys::CONFIRM_RESTORE, keys::CANCEL)) {
            case 1:
                panel.confirm_restore(*backend);
                break;
            case 2:
                panel.cancel_restore();
                break;
            default:
                break;
        }
    }
    // Comes after the buttons so that the outcome of a click appears in the same frame.
    last_message(panel);
}

void render_database_window(bool& open, DatabasePanel& panel, DatabaseBackend* backend) {
    if (!open) return;
    // The toolkit derives the window's identity from the part starting at "###", so position and
    // size survive a change of the translated title.
    const std::string title = std::string(tr(keys::TITLE)) + "###" + DATABASE_WINDOW_ID;
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(viewport->GetWorkCenter(), ImGuiCond_FirstUseEver, ImVec2(0.5f, 0.5f));
    // A height of 0 lets the toolkit fit the window to its contents.
    ImGui::SetNextWindowSize(ImVec2(360.0f, 0.0f), ImGuiCond_FirstUseEver);
    if (ImGui::Begin(title.c_str(), &open)) database_window_body(panel, backend);
    // Must follow every Begin, including one that returned false for a collapsed window.
    ImGui::End();
}

}  // namespace kavelon_ui
