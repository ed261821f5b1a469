// The desktop trash through GIO, which renames the file into the trash of
// its own file system and writes its .trashinfo; it never copies.

#include <gio/gio.h>

#include "kavelon_desktop/desktop_deletion.hpp"

namespace kavelon_desktop {

std::expected<void, std::string> move_to_desktop_trash(const std::filesystem::path& file) {
    GFile* handle = g_file_new_for_path(file.c_str());
    GError* error = nullptr;
    const gboolean moved = g_file_trash(handle, nullptr, &error);
    g_object_unref(handle);
    if (moved) return {};
    std::string text = error != nullptr && error->message != nullptr ? error->message : "g_file_trash";
    if (error != nullptr) g_error_free(error);
    return std::unexpected(std::move(text));
}

std::filesystem::path home_trash_folder() { return std::filesystem::path(g_get_user_data_dir()) / "Trash"; }

}  // namespace kavelon_desktop
