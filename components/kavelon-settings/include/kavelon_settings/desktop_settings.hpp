#pragma once
// The settings store over the shared catalogue.

#include <expected>
#include <memory>
#include <string>

#include "kavelon_settings/settings_backend.hpp"
#include "kavelon_storage/sqlite_local_store.hpp"

namespace kavelon_settings {

// The start-up open of the catalogue as every backend shares it: the store,
// or why it did not open.
using SharedCatalogue =
    std::expected<std::shared_ptr<kavelon_storage::SqliteLocalStore>, kavelon_storage::StorageError>;

class DesktopSettings final : public SettingsBackend {
public:
    explicit DesktopSettings(SharedCatalogue catalogue) : catalogue_(std::move(catalogue)) {}

    // Without a catalogue every call answers with its open-error text.
    std::expected<std::optional<std::string>, std::string> get(std::string_view key) override;
    std::expected<void, std::string> set(std::string_view key, std::string_view value) override;

private:
    SharedCatalogue catalogue_;
};

}  // namespace kavelon_settings
