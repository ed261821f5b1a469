#pragma once
// Delivery of chosen frames to a phone on the network or to another desktop.
// Every operation returns at once: the backend copies, renders, hashes and
// talks to the network on its own threads, and the window polls copies.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "kavelon_domain/edits/recipe.hpp"

namespace kavelon_app {

// One frame as the device receives it. A frame with a saved edit may come
// twice: once as it is and once as the rendered copy.
struct DeliveryFile {
    std::string name;  // what the device sees; prefixes every error about it
    std::filesystem::path path;  // the unedited source, also for a rendered copy
    std::optional<kavelon_domain::EditRecipe> recipe;
    bool edited = false;  // render `path` by `recipe`; else the file byte for byte
    std::uint8_t export_quality = 92;

    friend bool operator==(const DeliveryFile&, const DeliveryFile&) = default;
};

// A published LAN session; never changes after publication.
struct DeliverySession {
    std::string pairing_url;
    std::vector<bool> qr_modules;  // qr_size × qr_size, rows from the top, true dark
    std::uint64_t qr_size = 0;
    std::string fingerprint;
    std::optional<std::string> webdav_url;
    std::optional<std::string> webdav_password;
    std::uint64_t total_files = 0;
    std::uint64_t total_bytes = 0;

    friend bool operator==(const DeliverySession&, const DeliverySession&) = default;
};

// The session's own status plus one; 3 to 5 end it for the window.
enum class LanStatus : std::uint8_t { Preparing, AwaitingPairing, Paired, Completed, Expired, Revoked };

struct DeliveryProgress {
    std::optional<DeliverySession> session;
    std::optional<std::string> device;
    std::uint64_t delivered = 0;
    std::uint64_t delivered_bytes = 0;
    std::uint64_t elapsed_seconds = 0;
    std::uint64_t remaining_seconds = 0;
    LanStatus status = LanStatus::Preparing;

    friend bool operator==(const DeliveryProgress&, const DeliveryProgress&) = default;
};

enum class InternetDirection : std::uint8_t { Send, Receive };

struct InternetRequest {
    std::vector<DeliveryFile> frames;  // a receive ignores them
    std::string service_url;
    std::string token;  // never stored, never logged
    std::string invite_code;
    std::optional<std::filesystem::path> receive_dir;
    std::uint64_t peer_wait_secs = 300;
    InternetDirection direction = InternetDirection::Send;
    bool relay_consent = false;
};

enum class InternetPhase : std::uint8_t { Idle, Opening, Invite, Confirm, Transferring, Done, Failed };

struct InternetProgress {
    std::optional<std::string> invite_code;
    std::optional<std::string> confirmation_code;
    std::optional<std::string> error;  // shown in place of the phase's line
    std::uint64_t files_done = 0;
    std::uint64_t files_total = 0;
    std::uint64_t bytes_done = 0;
    InternetPhase phase = InternetPhase::Idle;

    friend bool operator==(const InternetProgress&, const InternetProgress&) = default;
};

// Shared between threads; every operation locks inside and returns copies.
// Errors are fixed English texts shown as they are.
class DeliveryBackend {
public:
    virtual ~DeliveryBackend() = default;
    // Ends whatever ran before and prepares a new LAN session.
    virtual std::expected<void, std::string> start(const std::vector<DeliveryFile>& files) const = 0;
    // The preparation's error when it failed; "no active transfer" without one.
    virtual std::expected<DeliveryProgress, std::string> progress() const = 0;
    // Ends the LAN session, its preparation and any internet transfer.
    virtual void stop() const = 0;
    virtual std::expected<void, std::string> start_internet(const InternetRequest& request) const = 0;
    // Nothing when no transfer was started since the last stop.
    virtual std::optional<InternetProgress> internet_progress() const = 0;
    virtual std::expected<void, std::string> confirm_internet(const std::string& code) const = 0;
    // Cancels the internet transfer and forgets its progress.
    virtual void stop_internet() const = 0;
};

}  // namespace kavelon_app
