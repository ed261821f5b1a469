#pragma once
// One internet send or receive, from the service address to the last file,
// as one job on the delivery runtime. The window sees it only through the
// shared run state: it reads the progress, hands in a typed code and raises
// the cancel flag. Runs block: start them with `spawn_send` / `spawn_receive`.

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

namespace kavelon_desktop::internet {

using Phase = kavelon_app::InternetPhase;
using Progress = kavelon_app::InternetProgress;
// A run reads the service address, the token, the invite code, the receive
// folder, the peer wait and the relay consent; the frames reach it prepared.
using Request = kavelon_app::InternetRequest;

// Shared by the backend and its run. Every call locks briefly; the run
// never clears the cancel flag.
class RunState {
public:
    explicit RunState(std::uint64_t files_total);

    [[nodiscard]] Progress progress() const;
    // One change under the lock.
    void publish(const std::function<void(Progress&)>& change);

    // The code the user typed, trimmed; replaces one not taken yet.
    void offer_code(std::string_view typed);
    [[nodiscard]] std::optional<std::string> take_code();

    void cancel() { cancel_.store(true); }
    [[nodiscard]] bool cancelled() const { return cancel_.load(); }
    [[nodiscard]] const std::atomic<bool>& cancel_flag() const { return cancel_; }

private:
    mutable std::mutex progress_mutex_;
    Progress progress_;
    std::atomic<bool> cancel_{false};
    std::mutex code_mutex_;
    std::optional<std::string> typed_code_;
};

using Handles = std::shared_ptr<RunState>;

// How a run ends without success: cancelled (nothing published), or failed
// with the text the window shows.
struct Abort {
    bool cancelled = false;
    std::string message;

    static Abort cancel() { return {true, {}}; }
    static Abort failed(std::string text) { return {false, std::move(text)}; }
    friend bool operator==(const Abort&, const Abort&) = default;
};

// The send's frames made ready in the staging folder, in order, or the
// preparation's error text. Blocking; it reads the cancel flag itself.
using Prepare = std::function<std::expected<std::vector<kavelon_delivery::OutgoingFile>, std::string>(
    const std::filesystem::path& staging, const std::atomic<bool>& cancel)>;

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
// Until a typed code matches or the flag is set; a wrong code leaves a hint.
[[nodiscard]] std::expected<void, Abort> wait_for_confirmation(kavelon_delivery::InternetDriver& driver,
                                                               RunState& state);

[[nodiscard]] std::expected<std::uint64_t, Abort> transfer(const Request& request, RunState& state,
                                                           const std::filesystem::path& staging,
                                                           const Prepare& prepare, const RunOptions& options);
[[nodiscard]] std::expected<std::uint64_t, Abort> receive_transfer(kavelon_delivery::Runtime& runtime,
                                                                   const Request& request, RunState& state,
                                                                   const RunOptions& options);

// The send: publishes Done or Failed (nothing when cancelled), then removes
// the staging folder.
void run(const Request& request, const Handles& handles, const std::filesystem::path& staging, const Prepare& prepare,
         const RunOptions& options = {});
// The receive, publishing the same way.
void run_receive(kavelon_delivery::Runtime& runtime, const Request& request, const Handles& handles,
                 const RunOptions& options = {});

// Queue the runs on the runtime's pool and return at once.
void spawn_send(kavelon_delivery::Runtime& runtime, Request request, Handles handles, std::filesystem::path staging,
                Prepare prepare, RunOptions options = {});
void spawn_receive(kavelon_delivery::Runtime& runtime, Request request, Handles handles, RunOptions options = {});

// A new folder of this process only (mode 0700) under `parent`: "<stem>-<n>"
// with the first n whose name is free; an existing entry of any kind, a
// link included, is never reused.
[[nodiscard]] std::expected<std::filesystem::path, std::string> make_staging(const std::filesystem::path& parent,
                                                                            std::string_view stem);
// Removes the folder and what it holds; a link is removed, never followed.
// Errors are ignored.
void remove_staging(const std::filesystem::path& folder) noexcept;

}  // namespace kavelon_desktop::internet
