// The desktop trash through GIO, which renames the file into the trash of
// its own file system and writes its .trashinfo; it never copies.

#include <gio/gio.h>
#include <sys/stat.h>

#include "kavelon_base/log.hpp"
#include "kavelon_desktop/desktop_deletion.hpp"
#include "kavelon_desktop/trash_info.hpp"

namespace kavelon_desktop {

std::expected<void, std::string> move_to_desktop_trash(const std::filesystem::path& file) {
    struct stat before {};
    const bool known = ::lstat(file.c_str(), &before) == 0;
    GFile* handle = g_file_new_for_path(file.c_str());
    GError* error = nullptr;
    const gboolean moved = g_file_trash(handle, nullptr, &error);
    g_object_unref(handle);
    if (!moved) {
        std::string text = error != nullptr && error->message != nullptr ? error->message : "g_file_trash";
        if (error != nullptr) g_error_free(error);
        return std::unexpected(std::move(text));
    }
    // A move whose record is lost cannot be undone from the desktop, so the
    // record is read back every time.
    const auto entry = known ? find_trashed(file, before.st_dev, before.st_ino) : std::nullopt;
    if (!entry) {
        LOG_WARN("trash", "перемещённый в корзину файл не найден в ней");
        return {};
    }
    return settle_trash_info(*entry, file);
}

std::filesystem::path home_trash_folder() { return std::filesystem::path(g_get_user_data_dir()) / "Trash"; }

}  // namespace kavelon_desktop
