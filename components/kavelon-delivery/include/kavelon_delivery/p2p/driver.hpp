#pragma once
// One internet session from an invite code to a confirmed, open data channel
// between two desktops, and its end. Stepped, never awaited: each step does
// one pass and returns; the caller paces the steps. Blocking calls: one
// worker drives a driver at a time.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

#include <kavelon_signaling/clock.hpp>
#include <kavelon_signaling/session.hpp>

#include "kavelon_delivery/error.hpp"
#include "kavelon_delivery/p2p/reachability.hpp"
#include "kavelon_delivery/p2p/relay.hpp"
#include "kavelon_delivery/p2p/relay_client.hpp"
#include "kavelon_delivery/p2p/transport.hpp"
#include "kavelon_delivery/session_crypto.hpp"

namespace kavelon_delivery {

enum class DriverState : std::uint8_t { Idle, Offering, Answering, Negotiating, Connected, Closed, Failed };

struct DriverError {
    enum class Kind : std::uint8_t {
        SignalingClient,
        Signaling,
        Transport,
        Relay,
        Delivery,
        NotOpen,
        PeerKeyUnknown,
        CodeMismatch,
    };
    Kind kind = Kind::NotOpen;
    std::variant<std::monostate, SignalingClientError, kavelon_signaling::SignalingError, transport::TransportError,
                 RelayError, DeliveryError>
        cause;

    static DriverError of(SignalingClientError e) { return {Kind::SignalingClient, std::move(e)}; }
    static DriverError of(kavelon_signaling::SignalingError e) { return {Kind::Signaling, e}; }
    static DriverError of(transport::TransportError e) { return {Kind::Transport, std::move(e)}; }
    static DriverError of(RelayError e) { return {Kind::Relay, std::move(e)}; }
    static DriverError of(DeliveryError e) { return {Kind::Delivery, std::move(e)}; }
    static DriverError of(Kind kind) { return {kind, std::monostate{}}; }

    [[nodiscard]] std::string display_text() const;
};

struct DriverStatus {
    std::uint64_t candidates_sent = 0;
    std::uint64_t candidates_received = 0;
    CandidateCounts counts;
    DriverState state = DriverState::Idle;
    std::optional<Diagnosis> diagnosis;
    RelayStatus relay = RelayStatus::Unavailable;
    kavelon_signaling::SignalingRole role = kavelon_signaling::SignalingRole::Host;
    bool confirmed = false;
};

// The data channel as the file transfer sees it: one frame per message.
class Channel {
public:
    virtual ~Channel() = default;
    virtual std::expected<void, DriverError> send(const SealedChunk& frame) = 0;
    virtual std::expected<SealedChunk, DriverError> receive(std::chrono::milliseconds timeout) = 0;
};

class Streams {
public:
    virtual ~Streams() = default;
    virtual std::expected<StreamCrypto, DeliveryError> open(std::string_view name) = 0;
};

// Builds the peer connection of a configuration; the real one by default.
using PeerFactory = std::function<std::expected<std::unique_ptr<PeerConnection>, transport::TransportError>(
    const TransportConfig&)>;
[[nodiscard]] PeerFactory direct_peers();

namespace driver {
// Relay planning on a configuration.
[[nodiscard]] std::expected<std::pair<TransportConfig, RelayStatus>, RelayError> configured(
    TransportConfig config, RelayConsent consent, const std::optional<TurnServer>& turn);

// Once the service has answered, polls that reach nothing for this long in
// a row end the step: the service is gone, not paused.
inline constexpr std::chrono::seconds SERVICE_GONE_AFTER{10};

inline constexpr std::size_t MAX_FRAME_BYTES = 262144;
inline constexpr std::size_t MAX_SEALED_BYTES = MAX_FRAME_BYTES - 8;
}  // namespace driver

class InternetDriver final : public Channel, public Streams {
public:
    // Host: creates the session, builds the peer and posts the offer.
    static std::expected<std::unique_ptr<InternetDriver>, DriverError> host(
        const SignalingClient& client, TransportConfig config, RelayConsent consent, const std::optional<TurnServer>& turn,
        const kavelon_signaling::Clock& clock, PeerFactory peers = direct_peers());
    // Joiner: no request; the offer comes with the steps, and the first
    // step fails when its poll cannot reach the service.
    static std::expected<std::unique_ptr<InternetDriver>, DriverError> join(
        const SignalingClient& client, std::string_view invite, TransportConfig config, RelayConsent consent,
        const std::optional<TurnServer>& turn, const kavelon_signaling::Clock& clock, PeerFactory peers = direct_peers());

    ~InternetDriver() override;
    InternetDriver(const InternetDriver&) = delete;
    InternetDriver& operator=(const InternetDriver&) = delete;

    std::expected<DriverStatus, DriverError> step(const kavelon_signaling::Clock& clock);
    [[nodiscard]] std::expected<SessionKey, DriverError> session_key() const;
    // The code typed from the other screen, white space around it ignored.
    std::expected<void, DriverError> confirm(std::string_view typed);
    // Closes the peer and ends the session; the host deletes it on the service.
    std::expected<void, DriverError> close(const kavelon_signaling::Clock& clock);
    void fail();

    [[nodiscard]] DriverStatus status() const;
    [[nodiscard]] const std::string& session_id() const { return session_->id(); }
    [[nodiscard]] PeerConnection* peer() const { return peer_.get(); }
    [[nodiscard]] const kavelon_signaling::SignalingSession& session() const { return *session_; }

    // From now on every message is taken off the channel as it arrives and
    // appended to a hidden spool file in `folder`, so nothing waits in
    // memory; receive() reads it back. The file goes when the driver does.
    std::expected<void, IoError> spool_into(const std::filesystem::path& folder);
    // Bytes the spool holds and has not handed out yet.
    [[nodiscard]] std::uint64_t spooled_bytes() const;

    std::expected<void, DriverError> send(const SealedChunk& frame) override;
    std::expected<SealedChunk, DriverError> receive(std::chrono::milliseconds timeout) override;
    std::expected<StreamCrypto, DeliveryError> open(std::string_view name) override;

    class Spool;

private:
    InternetDriver();

    std::expected<void, DriverError> drain(const kavelon_signaling::Clock& clock);
    std::expected<void, DriverError> handle(const kavelon_signaling::SignalingMessage& message,
                                            const kavelon_signaling::Clock& clock);
    std::expected<void, DriverError> answer(const kavelon_signaling::Clock& clock);
    std::expected<void, DriverError> add_candidate(const std::vector<std::uint8_t>& payload);
    std::expected<void, DriverError> flush_pending(const kavelon_signaling::Clock& clock);
    std::expected<void, DriverError> trickle();
    std::expected<bool, DriverError> watch_link();
    [[nodiscard]] bool service_gone(const kavelon_signaling::Clock& clock);
    void remember(const std::vector<std::uint8_t>& payload);
    std::expected<void, DriverError> check_open() const;
    void stop_spool();

    std::optional<kavelon_signaling::SignalingSession> session_;
    std::optional<SignalingMailbox> mailbox_;
    TransportConfig config_;
    PeerFactory peers_;
    std::vector<std::vector<std::uint8_t>> pending_;
    std::vector<std::vector<std::uint8_t>> seen_;
    std::unique_ptr<PeerConnection> peer_;
    CandidateCounts counts_;
    RelayStatus relay_ = RelayStatus::Unavailable;
    std::optional<EphemeralKeypair> keys_;
    std::uint64_t sent_ = 0;
    std::uint64_t received_ = 0;
    bool confirmed_ = false;
    bool reached_ = false;  // the service has answered once
    // When the polls began to reach nothing, in the clock's seconds.
    std::optional<std::uint64_t> unreachable_since_;
    std::optional<Diagnosis> diagnosis_;
    DriverState state_ = DriverState::Idle;
    std::unique_ptr<Spool> spool_;
};

}  // namespace kavelon_delivery
