#pragma once
// Typed reads and writes of settings over the optional backend. Without a
// backend every load gives the default and every store succeeds.

#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "kavelon_settings/setting.hpp"
#include "kavelon_settings/settings_backend.hpp"

namespace kavelon_settings {

class SettingsEngine {
public:
    SettingsEngine() = default;
    explicit SettingsEngine(std::unique_ptr<SettingsBackend> backend) : backend_(std::move(backend)) {}

    // Done once at start-up; replaces any earlier backend.
    void attach(std::unique_ptr<SettingsBackend> backend) { backend_ = std::move(backend); }
    [[nodiscard]] bool has_backend() const { return backend_ != nullptr; }

    // The stored value, the default when the key is absent, or the read or
    // decode error.
    template <Setting S>
    [[nodiscard]] std::expected<typename S::Value, std::string> load() const {
        auto value = load_optional<S>();
        if (!value) return std::unexpected(std::move(value.error()));
        if (!*value) return S::default_value();
        return std::move(**value);
    }

    // As `load`, but an absent key (or no backend) gives nothing.
    template <Setting S>
    [[nodiscard]] std::expected<std::optional<typename S::Value>, std::string> load_optional() const {
        if (!backend_) return std::optional<typename S::Value>{};
        auto stored = backend_->get(S::key);
        if (!stored) return std::unexpected(std::move(stored.error()));
        if (!*stored) return std::optional<typename S::Value>{};
        auto decoded = S::decode(**stored);
        if (!decoded) return std::unexpected(std::move(decoded.error()));
        return std::optional<typename S::Value>(std::move(*decoded));
    }

    template <Setting S>
    std::expected<void, std::string> store(const typename S::Value& value) const {
        if (!backend_) return {};
        return backend_->set(S::key, S::encode(value));
    }

private:
    std::unique_ptr<SettingsBackend> backend_;
};

}  // namespace kavelon_settings
