/*
 * Runs one signalling session as a state machine. A host goes from Idle through OfferSent to
 * Negotiating, a joiner from Idle through OfferReceived to Negotiating, and both go on to
 * Connected and Closed. Every step but revoke begins with check_alive, which also turns a session
 * past its lifetime into Expired. Role, state and content are judged next, and the state moves
 * only once all of them pass, so a refused step can be tried again unless the session has ended.
 */
#include "kavelon_signaling/session.hpp"

#include <algorithm>
#include <limits>

namespace kavelon_signaling {

namespace {

constexpr std::int64_t kMaxI64 = std::numeric_limits<std::int64_t>::max();

// Relies on the declaration order of SignalingState: whatever comes after Connected counts as
// ended, so a new live state has to be placed before it.
bool is_live(SignalingState state) { return state <= SignalingState::Connected; }

// Signed seconds from since to now, negative when the clock has gone back: 999 against 1000 gives
// -1. Capping before the cast keeps huge differences inside the signed range.
std::int64_t saturating_elapsed(std::uint64_t now, std::uint64_t since) {
    if (now >= since) return static_cast<std::int64_t>(std::min<std::uint64_t>(now - since, kMaxI64));
    return -static_cast<std::int64_t>(std::min<std::uint64_t>(since - now, kMaxI64));
}

// Compares byte ranges directly, so the locale plays no part and bytes of non-ASCII letters are
// refused.
bool is_joiner_id_byte(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

// The returned value converts to an expected of any value type, so every method here can share it.
std::unexpected<SignalingError> refuse(SignalingError e) { return std::unexpected(e); }

}  // namespace

std::string_view display_text(SignalingError error) {
    switch (error) {
        case SignalingError::Expired: return "the signalling session expired";
        case SignalingError::Revoked: return "the signalling session was revoked";
        case SignalingError::Closed: return "the signalling session is closed";
        case SignalingError::ForeignSession: return "the message belongs to another session";
        case SignalingError::Malformed: return "the signalling message is malformed";
        case SignalingError::OutOfOrder: return "the signalling message arrived out of order";
        case SignalingError::TooManyCandidates: return "too many ICE candidates";
    }
    // Reached only by a value outside the enumerators listed above.
    return "the signalling message is malformed";
}

std::expected<SignalingSession, SignalingError> SignalingSession::create_with_id(std::string id,
                                                                                 SignalingLimits limits,
                                                                                 const Clock& clock) {
    // The host's id is bounded in length alone; join_with_id also checks its bytes.
    if (id.empty() || id.size() > limits.max_id_bytes) return refuse(SignalingError::Malformed);
    return SignalingSession(std::move(id), SignalingRole::Host, limits, clock.now_unix());
}

std::expected<SignalingSession, SignalingError> SignalingSession::join_with_id(std::string id, SignalingLimits limits,
                                                                               const Clock& clock) {
    // The test for empty is needed on its own, as all_of is true for an empty range.
    if (id.empty() || id.size() > limits.max_id_bytes || !std::all_of(id.begin(), id.end(), is_joiner_id_byte))
        return refuse(SignalingError::Malformed);
    return SignalingSession(std::move(id), SignalingRole::Joiner, limits, clock.now_unix());
}

bool SignalingSession::expired_at(std::uint64_t now) const {
    // A negative ttl counts as 0, which ends the session in the very second it was created.
    const auto ttl = std::clamp<std::int64_t>(limits_.ttl.count(), 0, kMaxI64);
    // The bound is inclusive: with a ttl of 120 and creation at 1000, second 1119 is still alive
    // and 1120 is expired. A clock set back before creation gives a negative value and does not
    // expire the session.
    return saturating_elapsed(now, created_at_) >= ttl;
}

std::expected<void, SignalingError> SignalingSession::check_alive(const Clock& clock) {
    // Only live states can expire, so a closed or revoked session keeps its own reason. The new
    // state is stored, and a clock that later goes back does not revive the session.
    if (is_live(state_) && expired_at(clock.now_unix())) {
        state_ = SignalingState::Expired;
        return refuse(SignalingError::Expired);
    }
    switch (state_) {
        case SignalingState::Closed: return refuse(SignalingError::Closed);
        case SignalingState::Revoked: return refuse(SignalingError::Revoked);
        case SignalingState::Expired: return refuse(SignalingError::Expired);
        default: return {};
    }
}

std::expected<SessionDescription, SignalingError> SignalingSession::checked_description(
    std::string_view sdp, std::span<const std::uint8_t> key) const {
    if (sdp.empty() || sdp.size() > limits_.max_sdp_bytes) return refuse(SignalingError::Malformed);
    SessionDescription d;
    // Must come before the copy, which would run past the fixed-size key if the input were longer.
    if (key.size() != d.public_key.size()) return refuse(SignalingError::Malformed);
    d.sdp = std::string(sdp);
    std::copy(key.begin(), key.end(), d.public_key.begin());
    return d;
}

std::expected<SignalingMessage, SignalingError> SignalingSession::offer(std::string sdp, const PublicKey& key,
                                                                        const Clock& clock) {
    if (auto alive = check_alive(clock); !alive) return refuse(alive.error());
    // Success leaves Idle, so a session makes at most one offer.
    if (state_ != SignalingState::Idle || role_ != SignalingRole::Host) return refuse(SignalingError::OutOfOrder);
    auto d = checked_description(sdp, key);
    if (!d) return refuse(d.error());
    offer_ = std::move(*d);
    state_ = SignalingState::OfferSent;
    // checked_description copied the sdp from a view, so the string is still whole and can be
    // moved out here.
    return SignalingMessage{SignalingMessage::Offer{id_, Bytes(key.begin(), key.end()), std::move(sdp)}};
}

std::expected<SignalingMessage, SignalingError> SignalingSession::answer(std::string sdp, const PublicKey& key,
                                                                         const Clock& clock) {
    if (auto alive = check_alive(clock); !alive) return refuse(alive.error());
    // OfferReceived is set by accept, so an answer needs a recorded offer, and a second answer
    // finds Negotiating and is refused.
    if (state_ != SignalingState::OfferReceived || role_ != SignalingRole::Joiner)
        return refuse(SignalingError::OutOfOrder);
    auto d = checked_description(sdp, key);
    if (!d) return refuse(d.error());
    answer_ = std::move(*d);
    state_ = SignalingState::Negotiating;
    return SignalingMessage{SignalingMessage::Answer{id_, Bytes(key.begin(), key.end()), std::move(sdp)}};
}

std::expected<void, SignalingError> SignalingSession::accept(const SignalingMessage& message, const Clock& clock) {
    if (auto alive = check_alive(clock); !alive) return alive;
    // Comes before the state checks, so a message for another session is reported as foreign even
    // when it is also out of order or malformed.
    if (message.session_id() != id_) return refuse(SignalingError::ForeignSession);

    if (const auto* o = std::get_if<SignalingMessage::Offer>(&message.value)) {
        if (state_ != SignalingState::Idle || role_ != SignalingRole::Joiner) return refuse(SignalingError::OutOfOrder);
        auto d = checked_description(o->sdp, o->public_key);
        if (!d) return refuse(d.error());
        offer_ = std::move(*d);
        state_ = SignalingState::OfferReceived;
        return {};
    }
    if (const auto* a = std::get_if<SignalingMessage::Answer>(&message.value)) {
        // A repeated answer meets Negotiating and is refused, which keeps the first recorded key
        // in place.
        if (state_ != SignalingState::OfferSent || role_ != SignalingRole::Host) return refuse(SignalingError::OutOfOrder);
        auto d = checked_description(a->sdp, a->public_key);
        if (!d) return refuse(d.error());
        answer_ = std::move(*d);
        state_ = SignalingState::Negotiating;
        return {};
    }
    const auto& c = std::get<SignalingMessage::Candidate>(message.value);
    // Candidates are taken in every live state after Idle, so they may come before the answer or
    // after the connection is up.
    if (state_ == SignalingState::Idle) return refuse(SignalingError::OutOfOrder);
    if (c.candidate.empty() || c.candidate.size() > limits_.max_candidate_bytes)
        return refuse(SignalingError::Malformed);
    // Checked last, so malformed candidates do not use up the allowance. With a limit of 32, the
    // 32nd finds a count of 31 and passes, the 33rd finds 32 and is refused.
    if (remote_candidates_ >= limits_.max_candidates) return refuse(SignalingError::TooManyCandidates);
    ++remote_candidates_;
    return {};
}

std::expected<void, SignalingError> SignalingSession::mark_connected(const Clock& clock) {
    if (auto alive = check_alive(clock); !alive) return alive;
    if (state_ != SignalingState::Negotiating) return refuse(SignalingError::OutOfOrder);
    state_ = SignalingState::Connected;
    return {};
}

std::expected<void, SignalingError> SignalingSession::close(const Clock& clock) {
    if (auto alive = check_alive(clock); !alive) return alive;
    // Only a connected session can be closed; an earlier one is ended by revoke or by its
    // lifetime.
    if (state_ != SignalingState::Connected) return refuse(SignalingError::OutOfOrder);
    state_ = SignalingState::Closed;
    return {};
}

void SignalingSession::revoke(const Clock& clock) {
    // A session already past its lifetime is left as it is, and the next check_alive reports it as
    // Expired, not Revoked.
    if (is_live(state_) && !expired_at(clock.now_unix())) state_ = SignalingState::Revoked;
}

}  // namespace kavelon_signaling
