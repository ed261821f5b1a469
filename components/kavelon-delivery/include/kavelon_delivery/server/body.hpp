#pragma once
// Response bodies of downloads: cut off when the session ends or the
// producer stalls, and the slot given back when the client stops reading.

#include <chrono>
#include <memory>

#include "kavelon_delivery/reader.hpp"
#include "kavelon_delivery/server/state.hpp"

namespace kavelon_delivery::server::body {

struct GuardedBody {
    std::unique_ptr<ByteStream> stream;
    // How long the server may wait for the next item before it cuts the
    // body with "stream idle".
    std::chrono::nanoseconds idle_limit;
};

GuardedBody guarded_body(const AppState& state, std::unique_ptr<ByteStream> stream, std::shared_ptr<SlotGuard> slot);

}  // namespace kavelon_delivery::server::body
