#pragma once
// Every floating window, in the order the frame draws them.

#include <memory>
#include <vector>

#include "kavelon_app/windows/floating_window.hpp"

namespace kavelon_app {

std::vector<std::unique_ptr<FloatingWindow>> make_floating_windows();

}  // namespace kavelon_app
