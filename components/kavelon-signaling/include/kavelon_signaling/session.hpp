#pragma once
// The state machine of one handshake between two desktops: it judges every
// signalling message sent or received, so an offer, an answer and the ICE
// candidates are taken only in order, for this session, within the limits
// and while the session lives. No I/O; one owner calls it at a time.

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "kavelon_signaling/clock.hpp"
#include "kavelon_signaling/message.hpp"

namespace kavelon_signaling {

struct SignalingLimits {
    std::size_t max_candidates = 32;
    std::size_t max_sdp_bytes = 16384;
    std::size_t max_candidate_bytes = 1024;
    std::size_t max_id_bytes = 128;
    std::chrono::seconds ttl{120};
};

enum class SignalingRole : std::uint8_t { Host, Joiner };

// Idle … Connected are live; the last three are terminal.
enum class SignalingState : std::uint8_t {
    Idle,
    OfferSent,
    OfferReceived,
    Negotiating,
    Connected,
    Closed,
    Revoked,
    Expired,
};

enum class SignalingError : std::uint8_t {
    Expired,
    Revoked,
    Closed,
    ForeignSession,
    Malformed,
    OutOfOrder,
    TooManyCandidates,
};

[[nodiscard]] std::string_view display_text(SignalingError error);

using PublicKey = std::array<std::uint8_t, 32>;

struct SessionDescription {
    std::string sdp;
    PublicKey public_key{};
};

class SignalingSession {
public:
    // Host side, with the id the service issued.
    static std::expected<SignalingSession, SignalingError> create_with_id(std::string id, SignalingLimits limits,
                                                                          const Clock& clock);
    // Joiner side, with the id typed in: only ASCII letters, digits, '-', '_'.
    static std::expected<SignalingSession, SignalingError> join_with_id(std::string id, SignalingLimits limits,
                                                                        const Clock& clock);

    std::expected<SignalingMessage, SignalingError> offer(std::string sdp, const PublicKey& key, const Clock& clock);
    std::expected<SignalingMessage, SignalingError> answer(std::string sdp, const PublicKey& key, const Clock& clock);
    std::expected<void, SignalingError> accept(const SignalingMessage& message, const Clock& clock);
    std::expected<void, SignalingError> mark_connected(const Clock& clock);
    std::expected<void, SignalingError> close(const Clock& clock);
    // Ends a live session that has not expired; never fails.
    void revoke(const Clock& clock);

    [[nodiscard]] const std::string& id() const { return id_; }
    [[nodiscard]] SignalingRole role() const { return role_; }
    [[nodiscard]] SignalingState state() const { return state_; }
    [[nodiscard]] const SignalingLimits& limits() const { return limits_; }
    [[nodiscard]] std::uint64_t created_at() const { return created_at_; }
    [[nodiscard]] const std::optional<SessionDescription>& recorded_offer() const { return offer_; }
    [[nodiscard]] const std::optional<SessionDescription>& recorded_answer() const { return answer_; }
    [[nodiscard]] std::size_t remote_candidates() const { return remote_candidates_; }

private:
    SignalingSession(std::string id, SignalingRole role, SignalingLimits limits, std::uint64_t created_at)
        : id_(std::move(id)), role_(role), limits_(limits), created_at_(created_at) {}

    bool expired_at(std::uint64_t now) const;
    std::expected<void, SignalingError> check_alive(const Clock& clock);
    std::expected<SessionDescription, SignalingError> checked_description(std::string_view sdp,
                                                                          std::span<const std::uint8_t> key) const;

    std::string id_;
    SignalingRole role_;
    SignalingState state_ = SignalingState::Idle;
    SignalingLimits limits_;
    std::uint64_t created_at_ = 0;
    std::optional<SessionDescription> offer_;
    std::optional<SessionDescription> answer_;
    std::size_t remote_candidates_ = 0;
};

}  // namespace kavelon_signaling
