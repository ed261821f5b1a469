#pragma once
// How far the running gallery load has come, as the status bar tells it.

#include <cstdint>
#include <string>

namespace kavelon_app {

struct LoadProgress {
    std::uint64_t found = 0;  // photo files found so far by the scan
    std::uint64_t done = 0;   // photos processed while the gallery is built
    std::uint64_t total = 0;  // photos to process

    // The building phase wins over the scan, and the scan over the start;
    // in the current thread's language.
    [[nodiscard]] std::string label() const;
};

}  // namespace kavelon_app
