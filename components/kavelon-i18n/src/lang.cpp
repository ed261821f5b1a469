/*
 * Keeps the current language of each thread and works out a language from stored codes, locale
 * names and Accept-Language values. The readers all end in lang_of_code, which knows two codes and
 * gives none for the rest. A header is cut at its commas, and each range goes through from_locale,
 * so "en-GB" counts as English.
 */
#include "kavelon_i18n/i18n.hpp"

#include <charconv>

#include "internal.hpp"
#include "kavelon_base/ascii.hpp"
#include "kavelon_base/unicode.hpp"

namespace i18n {

namespace detail {
// A new thread starts in Russian whatever its creator had set.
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

// The weight of a range's parameters ("q=0.8"); 1 without one, 0 for one
// that does not read as a number.
double weight_of(std::string_view params) {
    double weight = 1.0;
    while (!params.empty()) {
        const auto next = params.find(';');
        const std::string_view param = kavelon_base::trim_white_space(params.substr(0, next));
        // A bare "q=" is too short to match and leaves the weight at 1.
        if (param.size() > 2 && kavelon_base::ascii_lower(param[0]) == 'q' && param[1] == '=') {
            const auto [end, error] = std::from_chars(param.data() + 2, param.data() + param.size(), weight);
            // Trailing characters count as failure too: "0.8x" stores 0.8 first and is then set to
            // 0.
            if (error != std::errc() || end != param.data() + param.size()) weight = 0.0;
        }
        params = next == std::string_view::npos ? std::string_view() : params.substr(next + 1);
    }
    return weight;
}

}  // namespace

std::optional<Lang> Lang::from_code(std::string_view code) { return lang_of_code(code); }

std::optional<Lang> Lang::from_locale(std::string_view locale) {
    // "ru_RU.UTF-8" is cut to "ru"; with no separator the whole value is kept.
    const auto cut = locale.find_first_of("-.@_");
    return lang_of_code(locale.substr(0, cut));
}

std::optional<Lang> Lang::from_accept_language(std::string_view header) {
    std::optional<Lang> best;
    // Starting at 0 with a strict comparison is what keeps out ranges of weight 0.
    double best_weight = 0.0;
    while (!header.empty()) {
        const auto comma = header.find(',');
        const std::string_view range = header.substr(0, comma);
        const auto semicolon = range.find(';');
        const auto lang = from_locale(range.substr(0, semicolon));
        const double weight = semicolon == std::string_view::npos ? 1.0 : weight_of(range.substr(semicolon + 1));
        // Earlier ranges win ties; a weight of 0 refuses the language.
        if (lang && weight > best_weight) {
            best = lang;
            best_weight = weight;
        }
        header = comma == std::string_view::npos ? std::string_view() : header.substr(comma + 1);
    }
    return best;
}

}  // namespace i18n
