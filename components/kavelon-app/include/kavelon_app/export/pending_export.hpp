#pragma once
// A copy that would file frames into several folders, waiting for the
// user's yes.

#include <cstdint>
#include <vector>

#include "kavelon_domain/ids.hpp"

namespace kavelon_app {

struct PendingExport {
    std::vector<kavelon_domain::PhotoId> ids;
    std::size_t spread = 0;  // frames that land in more than one folder
    std::size_t files = 0;   // planned output files
    std::uint64_t bytes = 0;
    friend bool operator==(const PendingExport&, const PendingExport&) = default;
};

}  // namespace kavelon_app
