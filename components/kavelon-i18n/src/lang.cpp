#include "kavelon_i18n/i18n.hpp"

#include "internal.hpp"
#include "kavelon_base/ascii.hpp"
#include "kavelon_base/unicode.hpp"

namespace i18n {

namespace detail {
constinit thread_local Lang current = Lang::Ru;
}  // namespace detail

Lang current_lang() { return detail::current; }

void set_current_lang(Lang lang) { detail::current = lang; }

namespace {

std::optional<Lang> lang_of_code(std::string_view text) {
    text = kavelon_base::trim_white_space(text);
    if (text.size() != 2) return std::nullopt;
    const char a = kavelon_base::ascii_lower(text[0]);
    const char b = kavelon_base::ascii_lower(text[1]);
    if (a == 'r' && b == 'u') return Lang::Ru;
    if (a == 'e' && b == 'n') return Lang::En;
    return std::nullopt;
}

}  // namespace

std::optional<Lang> Lang::from_code(std::string_view code) { return lang_of_code(code); }

std::optional<Lang> Lang::from_locale(std::string_view locale) {
    const auto cut = locale.find_first_of("-.@_");
    return lang_of_code(locale.substr(0, cut));
}

}  // namespace i18n
