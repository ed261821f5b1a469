#pragma once
// The UI's repaint gate is the base component's.

#include "kavelon_base/repaint.hpp"
#include "kavelon_ui/ui_context.hpp"

namespace kavelon_ui {

using kavelon_base::make_repaint_gate;
using kavelon_base::RepaintGate;

}  // namespace kavelon_ui
