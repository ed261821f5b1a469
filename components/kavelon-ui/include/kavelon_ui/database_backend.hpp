#pragma once
// What the Database window needs of the program: where the catalogue is,
// the native file choosers, and backup and restore. The desktop program
// implements it; without one the window offers nothing.

#include <expected>
#include <filesystem>
#include <optional>

#include "kavelon_i18n/message.hpp"

namespace kavelon_ui {

// Every call is made on the UI thread and blocks it until done.
class DatabaseBackend {
public:
    virtual ~DatabaseBackend() = default;

    // The catalogue file; nothing when the catalogue did not open.
    [[nodiscard]] virtual std::optional<std::filesystem::path> path() const = 0;
    // A path for a new backup; nothing when the user cancels.
    [[nodiscard]] virtual std::optional<std::filesystem::path> choose_backup_path() = 0;
    // A backup file to restore from; nothing when the user cancels.
    [[nodiscard]] virtual std::optional<std::filesystem::path> choose_restore_path() = 0;
    // Errors are texts to show, said in the language of the frame that
    // shows them.
    virtual std::expected<void, i18n::Message> backup_to(const std::filesystem::path& target) = 0;
    virtual std::expected<void, i18n::Message> restore_from(const std::filesystem::path& backup) = 0;
};

}  // namespace kavelon_ui
