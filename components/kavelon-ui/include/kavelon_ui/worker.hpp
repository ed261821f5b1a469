#pragma once
// The UI's background threads are the base component's workers.

#include "kavelon_base/worker.hpp"

namespace kavelon_ui {

using kavelon_base::Worker;
namespace worker = kavelon_base::worker;

}  // namespace kavelon_ui
