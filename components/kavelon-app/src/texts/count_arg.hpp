#pragma once
// Counts as text placeholders: the table formats signed numbers, so a count
// past their range shows as the largest one.

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>

#include "kavelon_i18n/i18n.hpp"
#include "kavelon_i18n/message.hpp"

namespace kavelon_app {

inline i18n::Arg count_arg(std::uint64_t n) {
    constexpr auto LARGEST = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    return i18n::Arg::integer(static_cast<std::int64_t>(std::min(n, LARGEST)));
}

// A text whose one count placeholder ("{arg0}" unless named) is `n`.
inline std::string count_text(i18n::Key key, std::uint64_t n, const char* name = "arg0") {
    return i18n::tr_format(key, {{name, count_arg(n)}});
}

// The same kept as key and value, for a text that stays on screen.
inline i18n::Message count_message(i18n::Key key, std::uint64_t n, const char* name = "arg0") {
    return i18n::Message(key, {{name, count_arg(n)}});
}
// A failure text whose "{error}" is the error.
inline i18n::Message failure_message(i18n::Key key, const std::string& error) {
    return i18n::Message(key, {{"error", i18n::Arg::text(error)}});
}

}  // namespace kavelon_app
