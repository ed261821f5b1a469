#pragma once
// A running export (ZIP archive, routing copy or disc images) as a change of
// source sees it: whether it reads frames through the remote source, and
// the flag that stops it.

#include <atomic>
#include <memory>

namespace kavelon_app {

struct RunningExport {
    bool reads_remote = false;
    // The ZIP export has none: its backends stop it.
    std::shared_ptr<std::atomic<bool>> cancel;
};

}  // namespace kavelon_app
