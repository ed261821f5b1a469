#pragma once
// The store of the application's choices: texts under fixed keys. The
// desktop program implements it over the catalogue; tests use fakes.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace kavelon_settings {

// Called on the UI thread; every call blocks until done. Errors are
// display texts.
class SettingsBackend {
public:
    virtual ~SettingsBackend() = default;

    // The stored text; nothing when the key was never stored.
    virtual std::expected<std::optional<std::string>, std::string> get(std::string_view key) = 0;
    // Inserts the key or replaces its text.
    virtual std::expected<void, std::string> set(std::string_view key, std::string_view value) = 0;
};

}  // namespace kavelon_settings
