/*
 * Turns the theme and the interface language into stored words and back; neither decode returns an
 * error, because text it does not recognise becomes the system theme or Russian.
 */
#include "kavelon_settings/appearance.hpp"

namespace kavelon_settings {

// The text is compared as it stands, without trimming or case folding, so "Dark" gives System.
std::expected<Theme, std::string> ThemeSetting::decode(std::string_view text) {
    if (text == "dark") return Theme::Dark;
    if (text == "light") return Theme::Light;
    return Theme::System;
}

std::string ThemeSetting::encode(const Theme& theme) {
    switch (theme) {
        case Theme::Dark: return "dark";
        case Theme::Light: return "light";
        default: return "system";
    }
}

std::expected<i18n::Lang, std::string> LangSetting::decode(std::string_view text) {
    return i18n::Lang::from_code(text).value_or(i18n::Lang::Ru);
}

std::string LangSetting::encode(const i18n::Lang& lang) { return std::string(lang.code()); }

}  // namespace kavelon_settings
