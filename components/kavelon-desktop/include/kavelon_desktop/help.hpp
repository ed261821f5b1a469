#pragma once
// The command line: the usage text and which of the four modes runs.

#include <span>
#include <string>
#include <string_view>

namespace kavelon_desktop {

// The usage text; it ends with one line feed and is printed with one more.
std::string_view help_text();

enum class Mode { Help, SelfTestWindow, SelfTest, Normal };

// `args` includes the program name. Options are whole arguments in any order.
Mode dispatch_mode(std::span<const std::string> args);

// "--clear-cache" among the arguments after the program name.
bool wants_clear_cache(std::span<const std::string> args);

}  // namespace kavelon_desktop
