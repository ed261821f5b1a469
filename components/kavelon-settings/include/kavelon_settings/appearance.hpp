#pragma once
// The theme and the interface language, each stored as one word.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "kavelon_i18n/i18n.hpp"

namespace kavelon_settings {

// System follows the desktop's preference.
enum class Theme : std::uint8_t { System = 0, Dark = 1, Light = 2 };

// "system", "dark" or "light"; read exactly, any other text is System.
struct ThemeSetting {
    using Value = Theme;
    static constexpr std::string_view key = "app_theme";
    static Value default_value() { return Theme::System; }
    static std::expected<Value, std::string> decode(std::string_view text);
    static std::string encode(const Value& theme);
};

// "ru" or "en"; read trimmed in any case, any other text is Russian.
struct LangSetting {
    using Value = i18n::Lang;
    static constexpr std::string_view key = "app_lang";
    static Value default_value() { return i18n::Lang::Ru; }
    static std::expected<Value, std::string> decode(std::string_view text);
    static std::string encode(const Value& lang);
};

}  // namespace kavelon_settings
