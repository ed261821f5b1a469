#pragma once

#include <string>

namespace kavelon_app {

// 32 lower-case hex digits from the system's random source.
std::string random_hex_id();

}  // namespace kavelon_app
