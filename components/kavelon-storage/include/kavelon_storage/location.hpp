#pragma once
// Where the user's data folder (catalogue, preview index, window state) lives.

#include <filesystem>
#include <optional>
#include <string_view>

namespace kavelon_storage::location {

// Chooses the data folder from the three variables' values, in order of
// precedence: the override verbatim, then XDG_DATA_HOME/kavelon, then
// HOME/.local/share/kavelon. A value that is absent, empty, only white space
// or not UTF-8 counts as unset. No I/O.
std::optional<std::filesystem::path> resolve_data_dir(std::optional<std::string_view> override_dir,
                                                      std::optional<std::string_view> xdg_data_home,
                                                      std::optional<std::string_view> home);

// resolve_data_dir over KAVELON_DATA_DIR, XDG_DATA_HOME and HOME of the
// process environment.
std::optional<std::filesystem::path> default_data_dir();

}  // namespace kavelon_storage::location
