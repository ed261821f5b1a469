#pragma once
// One internet send or receive, from the service address to the last file,
// as one job on the delivery runtime's pool. The window sees it only through
// the handles: it reads the progress, hands in a typed code and raises the
// cancel flag. Runs block; `runs` queues them.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <kavelon_app/backends/delivery_backend.hpp>
#include <kavelon_delivery/p2p/driver.hpp>
#include <kavelon_delivery/p2p/file_transfer.hpp>
#include <kavelon_delivery/runtime.hpp>

#include "delivery/desktop_delivery.hpp"
#include "delivery/staging.hpp"

namespace kavelon_desktop::internet {

using Phase = kavelon_app::InternetPhase;
using Progress = kavelon_app::InternetProgress;
using Request = kavelon_app::InternetRequest;

using Handles = delivery::InternetHandles;

// A run's hold on the handles it shares with the backend. Every call locks
// one cell briefly; the run never clears the cancel flag.
class RunState {
public:
    explicit RunState(Handles handles) : handles_(std::move(handles)) {}
    // Fresh handles in phase Opening, as the backend makes them.
    [[nodiscard]] static Handles fresh(std::uint64_t files_total);

    [[nodiscard]] Progress progress() const;
    // One change under the lock.
    void publish(const std::function<void(Progress&)>& change);
    [[nodiscard]] std::optional<std::string> take_code();
    [[nodiscard]] bool cancelled() const { return handles_.cancel->load(); }
    [[nodiscard]] const std::atomic<bool>& cancel_flag() const { return *handles_.cancel; }

private:
    Handles handles_;
};

// How a run ends without success: cancelled (nothing published), or failed
// with the text the window shows.
struct Abort {
    bool cancelled = false;
    std::string message;

    static Abort cancel() { return {true, {}}; }
    static Abort failed(std::string text) { return {false, std::move(text)}; }
    friend bool operator==(const Abort&, const Abort&) = default;
};

// What only tests change.
struct RunOptions {
    // Replaces the peers' local UDP addresses when not empty.
    std::vector<std::string> local_udp_addresses;
    kavelon_delivery::PeerFactory peers = kavelon_delivery::direct_peers();
};

inline constexpr std::chrono::milliseconds PASS{200};

// Until the peer is connected, the cancel flag, a failure or the deadline
// (`peer_wait_secs`, at least one second).
[[nodiscard]] std::expected<void, Abort> wait_for_peer(kavelon_delivery::InternetDriver& driver, RunState& state,
                                                       std::uint64_t peer_wait_secs);
// Until a typed code matches, the flag is set or the deadline passes (as
// long as the peer wait); a wrong code leaves a hint.
[[nodiscard]] std::expected<void, Abort> wait_for_confirmation(kavelon_delivery::InternetDriver& driver,
                                                               RunState& state, std::uint64_t peer_wait_secs);

[[nodiscard]] std::expected<std::uint64_t, Abort> transfer(const Request& request, RunState& state,
                                                           delivery::StagingFolder& staging, const RunOptions& options);
[[nodiscard]] std::expected<std::uint64_t, Abort> receive_transfer(const Request& request, RunState& state,
                                                                   const RunOptions& options);

// The send: publishes Done or Failed (nothing when cancelled), then removes
// the staging folder.
void run(const Request& request, const Handles& handles, delivery::StagingFolder& staging,
         const RunOptions& options = {});
// The receive, publishing the same way.
void run_receive(const Request& request, const Handles& handles, const RunOptions& options = {});

// Both runs as the delivery host starts them: queued on the runtime's pool.
[[nodiscard]] delivery::InternetRuns runs(RunOptions options = {});

}  // namespace kavelon_desktop::internet
