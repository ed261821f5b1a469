#pragma once
// The user's key-binding overrides under "keybindings", passed through as
// their stored text until the binding store reads them.

#include <expected>
#include <string>
#include <string_view>

namespace kavelon_settings {

struct KeyBindingsSetting {
    using Value = std::string;
    static constexpr std::string_view key = "keybindings";
    static Value default_value() { return {}; }
    static std::expected<Value, std::string> decode(std::string_view text) { return std::string(text); }
    static std::string encode(const Value& text) { return text; }
};

}  // namespace kavelon_settings
