#pragma once

#include "kavelon_i18n/i18n.hpp"

#include <span>
#include <string>
#include <string_view>

namespace i18n {

namespace detail {
// Constant-initialised, so reading it needs no thread-local init guard.
extern constinit thread_local Lang current;
}  // namespace detail

// The key's text in a given language.
[[nodiscard]] std::string_view tr_in(Key key, Lang lang);

// Fills the "{name}" placeholders of `text` in one pass, rendering values in
// `lang`.
[[nodiscard]] std::string fill_placeholders(std::string_view text, std::span<const Placeholder> args, Lang lang);

// The form of a counted noun that `count` takes in `lang`.
[[nodiscard]] Key plural_form(const PluralKeys& keys, std::int64_t count, Lang lang);

}  // namespace i18n
