/*
 * Passes reads and writes of settings on to the catalogue and turns its errors into display text.
 */
#include "kavelon_settings/desktop_settings.hpp"

namespace kavelon_settings {

std::expected<std::optional<std::string>, std::string> DesktopSettings::get(std::string_view key) {
    // Tested before the dereference below: catalogue_ holds either the catalogue or an error, and
    // in the second case the caller gets that error's text.
    if (!catalogue_) return std::unexpected(catalogue_.error().display());
    auto value = (*catalogue_)->get_setting(key);
    if (!value) return std::unexpected(value.error().display());
    return std::move(*value);
}

std::expected<void, std::string> DesktopSettings::set(std::string_view key, std::string_view value) {
    if (!catalogue_) return std::unexpected(catalogue_.error().display());
    if (auto done = (*catalogue_)->set_setting(key, value); !done) return std::unexpected(done.error().display());
    return {};
}

}  // namespace kavelon_settings
