#pragma once

#include <string>
#include <string_view>

#include "kavelon_i18n/message.hpp"

namespace kavelon_settings::detail {

// The key's text with "{error}" filled in.
inline i18n::Message with_error(i18n::Key key, std::string_view error) {
    return i18n::Message(key, {i18n::Placeholder{"error", i18n::Arg::text(error)}});
}

}  // namespace kavelon_settings::detail
