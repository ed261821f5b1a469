/*
 * Asks for backup and restore paths and copies the catalogue's database to or from them. Choosing
 * and doing are separate calls: the caller takes the path from a choose method and passes it to
 * backup_to or restore_from. A catalogue that did not open has no path and fails both operations
 * with its open error.
 */
#include "kavelon_desktop/database_backend.hpp"

#include <algorithm>
#include <chrono>

#include "catalogue_call.hpp"
#include "kavelon_i18n/keys.hpp"

namespace kavelon_desktop {

namespace {

std::int64_t unix_now() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    // A clock set before 1970 gives 0, so the suggested name never holds a minus sign.
    return std::max<std::int64_t>(0, std::chrono::duration_cast<std::chrono::seconds>(since).count());
}

std::vector<FileFilter> sqlite_filter() { return {FileFilter{"SQLite", {"sqlite", "db"}}}; }

// The window shows the error for as long as it stands, in whichever
// language is current then.
std::expected<void, i18n::Message> said(const kavelon_storage::StorageResult<void>& done) {
    if (!done) return std::unexpected(done.error().message());
    return {};
}

}  // namespace

std::string suggested_backup_name(std::int64_t unix_seconds) {
    // 1700000000 gives "Kavelon-cache-1700000000.sqlite".
    return "Kavelon-cache-" + std::to_string(unix_seconds) + ".sqlite";
}

SaveFileRequest backup_dialog_request(std::int64_t unix_seconds) {
    return {std::string(i18n::tr(i18n::keys::save_a_database_backup)), suggested_backup_name(unix_seconds),
            sqlite_filter(), std::nullopt};
}

OpenFileRequest restore_dialog_request() {
    return {std::string(i18n::tr(i18n::keys::choose_a_backup_to_restore)), sqlite_filter(), std::nullopt};
}

// An empty `now` falls back to the system clock; a given one fixes the time in the suggested name.
DesktopDatabase::DesktopDatabase(SharedCatalogue catalogue, std::shared_ptr<FileDialogs> dialogs,
                                 std::function<std::int64_t()> now)
    : catalogue_(std::move(catalogue)), dialogs_(std::move(dialogs)), now_(now ? std::move(now) : unix_now) {}

std::optional<std::filesystem::path> DesktopDatabase::path() const {
    // The store may be dereferenced only after this test.
    if (!catalogue_) return std::nullopt;
    return (*catalogue_)->path();
}

std::optional<std::filesystem::path> DesktopDatabase::choose_backup_path() {
    return dialogs_->save_file(backup_dialog_request(now_()));
}

std::optional<std::filesystem::path> DesktopDatabase::choose_restore_path() {
    return dialogs_->open_file(restore_dialog_request());
}

std::expected<void, i18n::Message> DesktopDatabase::backup_to(const std::filesystem::path& target) {
    // catalogue_result rather than catalogue_call: said needs the error object, which the other
    // would already have turned into text.
    return said(detail::catalogue_result(
        catalogue_, [&](const kavelon_storage::SqliteLocalStore& s) { return s.backup_to(target); }));
}

std::expected<void, i18n::Message> DesktopDatabase::restore_from(const std::filesystem::path& backup) {
    return said(detail::catalogue_result(
        catalogue_, [&](const kavelon_storage::SqliteLocalStore& s) { return s.restore_from(backup); }));
}

}  // namespace kavelon_desktop
