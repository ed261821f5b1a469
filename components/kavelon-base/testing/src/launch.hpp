#pragma once
// Starting the child: fork, its own group, the parent-death signal, its
// descriptors, exec; the exec's failure reported back through a pipe.

#include <sys/types.h>

#include "kavelon_base_testing/child_process.hpp"

namespace kavelon_base_testing {

// The child's id once its program runs; 0 when it could not be run.
pid_t launch(const ChildSetup& setup);

}  // namespace kavelon_base_testing
