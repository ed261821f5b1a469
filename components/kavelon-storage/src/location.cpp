/*
 * Picks the program's data directory from three optional settings; the first usable one wins.
 * default_data_dir() reads them from the environment and hands them to resolve_data_dir(), which
 * itself touches neither the environment nor the disk.
 */
#include "kavelon_storage/location.hpp"

#include <cstdlib>

#include "kavelon_base/unicode.hpp"
#include "kavelon_base/utf8.hpp"

namespace kavelon_storage::location {

namespace {

// Unset, invalid UTF-8 and white space alone all count as blank, so an XDG_DATA_HOME holding one
// space falls through to HOME.
bool blank(std::optional<std::string_view> value) {
    return !value || !kavelon_base::is_valid_utf8(*value) || kavelon_base::trim_white_space(*value).empty();
}

std::optional<std::string_view> env(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string_view(value);
}

}  // namespace

std::optional<std::filesystem::path> resolve_data_dir(std::optional<std::string_view> override_dir,
                                                      std::optional<std::string_view> xdg_data_home,
                                                      std::optional<std::string_view> home) {
    if (!blank(override_dir)) return std::filesystem::path(*override_dir);
    if (!blank(xdg_data_home)) return std::filesystem::path(*xdg_data_home) / "kavelon";
    if (!blank(home)) return std::filesystem::path(*home) / ".local/share" / "kavelon";
    return std::nullopt;
}

std::optional<std::filesystem::path> default_data_dir() {
    return resolve_data_dir(env("KAVELON_DATA_DIR"), env("XDG_DATA_HOME"), env("HOME"));
}

}  // namespace kavelon_storage::location
