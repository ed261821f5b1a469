#pragma once
// The Database window's backend over the shared catalogue and the native
// file choosers.

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>

#include "kavelon_desktop/file_dialogs.hpp"
#include "kavelon_storage/sqlite_local_store.hpp"
#include "kavelon_ui/database_backend.hpp"

namespace kavelon_desktop {

// The start-up open of the catalogue as every backend shares it: the store,
// or why it did not open.
using SharedCatalogue =
    std::expected<std::shared_ptr<kavelon_storage::SqliteLocalStore>, kavelon_storage::StorageError>;

// "Kavelon-cache-{seconds}.sqlite".
std::string suggested_backup_name(std::int64_t unix_seconds);
SaveFileRequest backup_dialog_request(std::int64_t unix_seconds);
OpenFileRequest restore_dialog_request();

class DesktopDatabase final : public kavelon_ui::DatabaseBackend {
public:
    // `now` gives Unix seconds (0 before 1970) for the suggested name.
    DesktopDatabase(SharedCatalogue catalogue, std::shared_ptr<FileDialogs> dialogs,
                    std::function<std::int64_t()> now = {});

    std::optional<std::filesystem::path> path() const override;
    std::optional<std::filesystem::path> choose_backup_path() override;
    std::optional<std::filesystem::path> choose_restore_path() override;
    std::expected<void, i18n::Message> backup_to(const std::filesystem::path& target) override;
    std::expected<void, i18n::Message> restore_from(const std::filesystem::path& backup) override;

private:
    SharedCatalogue catalogue_;
    std::shared_ptr<FileDialogs> dialogs_;
    std::function<std::int64_t()> now_;
};

}  // namespace kavelon_desktop
