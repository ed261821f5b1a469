#pragma once
// The Database window: where the catalogue lives, a backup of it, and a
// restore that waits for the user's confirmation. UI thread only.

#include <filesystem>
#include <optional>

#include "kavelon_i18n/message.hpp"

#include "kavelon_ui/database_backend.hpp"

namespace kavelon_ui {

inline constexpr const char* DATABASE_WINDOW_ID = "kavelon_database_window";

// One per application; kept while the window is closed.
struct DatabasePanel {
    // Kept as keys and values: a language change reaches them too.
    i18n::Message status;                                  // last success
    std::optional<i18n::Message> error;                    // last failure
    std::optional<std::filesystem::path> pending_restore;  // awaiting "Restore"

    // Asks for a target and writes the backup there.
    void backup(DatabaseBackend& backend);
    // Asks for a backup file and keeps it for confirmation; restores nothing.
    void choose_restore(DatabaseBackend& backend);
    // Restores from the pending file, if any.
    void confirm_restore(DatabaseBackend& backend);
    void cancel_restore() { pending_restore.reset(); }
};

// The window's contents; without a backend only a notice. File dialogs,
// backup and restore run inside the frame that handles the click.
void database_window_body(DatabasePanel& panel, DatabaseBackend* backend);

// The floating window around the body, drawn while `open`: 360 points wide,
// centred the first time, closing clears `open`.
void render_database_window(bool& open, DatabasePanel& panel, DatabaseBackend* backend);

}  // namespace kavelon_ui
