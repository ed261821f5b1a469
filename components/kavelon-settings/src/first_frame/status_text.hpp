#pragma once

#include <string>
#include <string_view>

#include "kavelon_i18n/i18n.hpp"

namespace kavelon_settings::detail {

// The key's text with "{error}" filled in, in the thread's language.
inline std::string with_error(i18n::Key key, std::string_view error) {
    return i18n::tr_format(key, {i18n::Placeholder{"error", i18n::Arg::text(error)}});
}

}  // namespace kavelon_settings::detail
