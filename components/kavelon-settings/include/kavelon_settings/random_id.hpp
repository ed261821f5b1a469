#pragma once

#include <string>

namespace kavelon_settings {

// A new id of 32 lowercase hex digits: the wall-clock time hashed twice
// with freshly keyed hashers, the keys drawn from the system's random
// source. Serves as installation id and report id; never fails.
[[nodiscard]] std::string random_hex_id();

}  // namespace kavelon_settings
