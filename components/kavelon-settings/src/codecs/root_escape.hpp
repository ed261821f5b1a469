#pragma once
// The export root inside a "key=value;" text: "%", ";" and "=" escaped so
// any folder name survives the field split.

#include <string>
#include <string_view>

namespace kavelon_settings::root_escape {

// "%" to "%25", then ";" to "%3B", then "=" to "%3D".
std::string encode(std::string_view root);
// "%3D" to "=", then "%3B" to ";", then "%25" to "%", each in one pass.
std::string decode(std::string_view stored);

}  // namespace kavelon_settings::root_escape
