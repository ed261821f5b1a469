#pragma once
// Small UTF-8 checks the storage component needs for environment values and
// folder entry names.

#include <string_view>

namespace kavelon_storage::text {

bool valid_utf8(std::string_view bytes);

// True for an empty text too. Expects valid UTF-8; uses the Unicode
// White_Space property.
bool only_white_space(std::string_view utf8);

}  // namespace kavelon_storage::text
