#pragma once
// The program's entry: picks the mode and returns the exit status.

#include <span>
#include <string>

namespace kavelon_desktop {

// `args` includes the program name.
int run_main(std::span<const std::string> args);

// The "--clear-cache" step: one line on standard error, whatever happens.
void clear_preview_cache();

}  // namespace kavelon_desktop
