/*
 * Brings up a direct channel between two sides that swap offer, answer and candidates through a
 * mailbox, then carries sealed frames over it. The host posts its offer at once; the joiner builds
 * its peer only when that offer arrives. The caller then repeats step(), which reads the mailbox,
 * posts local candidates and looks at the link until the channel opens or the link fails. Both
 * sides derive their key from the two recorded public keys, and open() gives out stream crypto
 * only after confirm() has matched the typed code. close() ends the session, and only the host
 * deletes the mailbox.
 */
#include "kavelon_delivery/p2p/driver.hpp"

#include <kavelon_base/unicode.hpp>

namespace kavelon_delivery {

using kavelon_signaling::Clock;
using kavelon_signaling::SignalingLimits;
using kavelon_signaling::SignalingMessage;
using kavelon_signaling::SignalingRole;
using kavelon_signaling::SignalingSession;
using transport::TransportError;

namespace {

// A DriverError passes through as it is, since overload resolution prefers this function to the
// template; other error types are wrapped by the template.
std::unexpected<DriverError> refuse(DriverError e) { return std::unexpected(std::move(e)); }
template <class E>
std::unexpected<DriverError> refuse(E e) {
    return std::unexpected(DriverError::of(std::move(e)));
}

// std::copy checks no sizes, so PublicKey must be at least as long as Key32.
kavelon_signaling::PublicKey as_key(const Key32& k) {
    kavelon_signaling::PublicKey out;
    std::copy(k.begin(), k.end(), out.begin());
    return out;
}

}  // namespace

std::string DriverError::display_text() const {
    // kind must agree with the type held in cause, because std::get throws on a mismatch. The
    // return after the switch is reached only by a kind outside the listed ones.
    switch (kind) {
        case Kind::SignalingClient: return std::get<SignalingClientError>(cause).display_text();
        case Kind::Signaling: return std::string(kavelon_signaling::display_text(std::get<kavelon_signaling::SignalingError>(cause)));
        case Kind::Transport: return std::get<TransportError>(cause).display_text();
        case Kind::Relay: return std::get<RelayError>(cause).display_text();
        case Kind::Delivery: return std::get<DeliveryError>(cause).to_string();
        case Kind::NotOpen: return "the direct channel is not open";
        case Kind::PeerKeyUnknown: return "the peer key is not known yet";
        case Kind::CodeMismatch: return "the confirmation code does not match the peer";
    }
    return "the direct channel is not open";
}

// The default way to build a peer. The lambda widens DirectPeer to the PeerConnection interface,
// which is all the driver works with.
PeerFactory direct_peers() {
    return [](const TransportConfig& config) -> std::expected<std::unique_ptr<PeerConnection>, TransportError> {
        auto peer = DirectPeer::build(config);
        if (!peer) return std::unexpected(peer.error());
        return std::unique_ptr<PeerConnection>(std::move(*peer));
    };
}

std::expected<std::pair<TransportConfig, RelayStatus>, RelayError> driver::configured(
    TransportConfig config, RelayConsent consent, const std::optional<TurnServer>& turn) {
    return relay::plan_relay(std::move(config), consent, turn);
}

// Everything up to the posted offer happens here, so a driver that is returned has its offer in
// the mailbox. The session, mailbox and peer stay local until then, and an early return gives the
// caller only the error.
std::expected<std::unique_ptr<InternetDriver>, DriverError> InternetDriver::host(
    const SignalingClient& client, TransportConfig config, RelayConsent consent, const std::optional<TurnServer>& turn,
    const Clock& clock, PeerFactory peers) {
    auto mailbox = client.create_session();
    if (!mailbox) return refuse(mailbox.error());
    // The mailbox comes first because its id also names the signaling session; both sides must use
    // the same id.
    auto session = SignalingSession::create_with_id(mailbox->session_id(), SignalingLimits{}, clock);
    if (!session) return refuse(session.error());
    std::unique_ptr<InternetDriver> d(new InternetDriver());
    // The keys must exist before the offer is made, since the offer carries the public key.
    d->keys_.emplace(EphemeralKeypair::generate());
    auto planned = driver::configured(std::move(config), consent, turn);
    if (!planned) return refuse(planned.error());
    d->config_ = std::move(planned->first);
    d->relay_ = planned->second;
    d->peers_ = std::move(peers);
    if (auto valid = d->config_.validate(); !valid) return refuse(valid.error());
    auto peer = d->peers_(d->config_);
    if (!peer) return refuse(peer.error());
    auto sdp = (*peer)->offer();
    if (!sdp) return refuse(sdp.error());
    auto offer = session->offer(std::move(*sdp), as_key(d->keys_->public_key()), clock);
    if (!offer) return refuse(offer.error());
    if (auto posted = mailbox->send(*offer); !posted) return refuse(posted.error());
    d->session_ = std::move(*session);
    d->mailbox_ = std::move(*mailbox);
    d->peer_ = std::move(*peer);
    // Creating the mailbox and posting to it already reached the service, so a later unreachable
    // poll is timed by service_gone() instead of ending the attempt at once.
    d->reached_ = true;
    d->state_ = DriverState::Offering;
    return d;
}

// Builds no peer and does not validate the config yet: both wait for answer(), when the host's
// offer has come in. Until then step() only polls, and early candidates collect in pending_.
std::expected<std::unique_ptr<InternetDriver>, DriverError> InternetDriver::join(
    const SignalingClient& client, std::string_view invite, TransportConfig config, RelayConsent consent,
    const std::optional<TurnServer>& turn, const Clock& clock, PeerFactory peers) {
    auto session = SignalingSession::join_with_id(std::string(invite), SignalingLimits{}, clock);
    if (!session) return refuse(session.error());
    auto planned = driver::configured(std::move(config), consent, turn);
    if (!planned) return refuse(planned.error());
    std::unique_ptr<InternetDriver> d(new InternetDriver());
    d->mailbox_.emplace(client.join_session(session->id()));
    d->session_ = std::move(*session);
    d->config_ = std::move(planned->first);
    d->relay_ = planned->second;
    d->peers_ = std::move(peers);
    d->keys_.emplace(EphemeralKeypair::generate());
    return d;
}

DriverStatus InternetDriver::status() const {
    return DriverStatus{sent_, received_, counts_, state_, diagnosis_, relay_, session_->role(), confirmed_};
}

// One round of the handshake, to be called again until the state is final; after that it returns
// the status without polling. A failed link is reported as state Failed in the status, while
// errors of the service, session or peer come back as a DriverError.
std::expected<DriverStatus, DriverError> InternetDriver::step(const Clock& clock) {
    if (state_ == DriverState::Connected || state_ == DriverState::Closed || state_ == DriverState::Failed)
        return status();
    // Draining goes first because it can create the joiner's peer, and it posts the answer before
    // trickle() posts the first candidates.
    if (auto drained = drain(clock); !drained) return refuse(drained.error());
    // A joiner that has not yet seen an offer has nothing to trickle or watch.
    if (!peer_) return status();
    if (auto trickled = trickle(); !trickled) return refuse(trickled.error());
    auto opened = watch_link();
    if (!opened) return refuse(opened.error());
    if (*opened) {
        // The session must agree before the state changes, so Connected means that both the
        // channel and the session are up.
        if (auto marked = session_->mark_connected(clock); !marked) return refuse(marked.error());
        state_ = DriverState::Connected;
    }
    return status();
}

std::expected<void, DriverError> InternetDriver::drain(const Clock& clock) {
    auto polled = mailbox_->poll();
    // An unreachable service may be a passing fault, so the step goes on as if the mailbox were
    // empty until service_gone() gives up.
    if (!polled && polled.error().kind == SignalingClientError::Kind::Unreachable) {
        if (service_gone(clock)) return refuse(polled.error());
        return {};
    }
    // Any other outcome, even an error, shows that the service replied, so the run of unreachable
    // polls is over.
    reached_ = true;
    unreachable_since_.reset();
    if (!polled) {
        // A full mailbox does not end the handshake; this round just has no messages to handle.
        if (polled.error().kind == SignalingClientError::Kind::MailboxFull) return {};
        return refuse(polled.error());
    }
    // Messages are handled in the order received, and the first one that fails ends the batch and
    // the step.
    for (const auto& message : *polled) {
        if (auto handled = handle(message, clock); !handled) return handled;
    }
    return {};
}

// The joiner's first poll is its first request: a service it never reached
// is an address or network fault, not a pause to wait out. Once reached, one
// poll that reaches nothing is waited out, a run of them only so long.
bool InternetDriver::service_gone(const Clock& clock) {
    if (!reached_) return true;
    const std::uint64_t now = clock.now_unix();
    // A clock set back starts the run again rather than never ending it.
    if (!unreachable_since_ || now < *unreachable_since_) {
        // This is the first failure of a run, so it starts the timer and is forgiven.
        unreachable_since_ = now;
        return false;
    }
    // A run that began at 1000 is given up at the first failing poll whose time is 1000 +
    // SERVICE_GONE_AFTER or later. The subtraction cannot wrap, as an earlier now was dealt with
    // above. The clock and the constant must count in the same unit.
    return now - *unreachable_since_ >= static_cast<std::uint64_t>(driver::SERVICE_GONE_AFTER.count());
}

// Keeps remote candidates for the diagnosis only. Payloads past the session's limit are ignored
// without an error, and the counts are worked out again over the whole list.
void InternetDriver::remember(const std::vector<std::uint8_t>& payload) {
    if (seen_.size() >= session_->limits().max_candidates) return;
    seen_.push_back(payload);
    counts_ = reachability::assess_signaling(seen_);
}

// Offers and answers pass through the session before the peer sees them, since the session records
// the SDP that is read back afterwards. A message that is neither is taken as a candidate, and
// std::get throws if it is not.
std::expected<void, DriverError> InternetDriver::handle(const SignalingMessage& message, const Clock& clock) {
    if (std::holds_alternative<SignalingMessage::Offer>(message.value)) {
        if (auto accepted = session_->accept(message, clock); !accepted) return refuse(accepted.error());
        return answer(clock);
    }
    if (std::holds_alternative<SignalingMessage::Answer>(message.value)) {
        if (auto accepted = session_->accept(message, clock); !accepted) return refuse(accepted.error());
        if (!peer_) return refuse(DriverError::of(DriverError::Kind::NotOpen));
        if (auto applied = peer_->accept_answer(session_->recorded_answer()->sdp); !applied)
            return refuse(applied.error());
        state_ = DriverState::Negotiating;
        return {};
    }
    const auto& payload = std::get<SignalingMessage::Candidate>(message.value).candidate;
    // Remembered before any check, so candidates that the session or peer goes on to refuse still
    // count in the diagnosis.
    remember(payload);
    // Candidates can arrive ahead of the offer. The session is not shown them yet; flush_pending()
    // does that once the peer exists, so the limit has to be enforced here.
    if (!peer_) {
        if (pending_.size() >= session_->limits().max_candidates)
            return refuse(kavelon_signaling::SignalingError::TooManyCandidates);
        pending_.push_back(payload);
        return {};
    }
    if (auto accepted = session_->accept(message, clock); !accepted) return refuse(accepted.error());
    if (auto added = add_candidate(payload); !added) return added;
    // Counts only candidates that both the session and the peer have taken.
    ++received_;
    return {};
}

// Runs on the joiner when the offer is accepted. The peer needs the offer's SDP to make its own,
// and the session wraps that with the public key into the message to post.
std::expected<void, DriverError> InternetDriver::answer(const Clock& clock) {
    if (auto valid = config_.validate(); !valid) return refuse(valid.error());
    auto peer = peers_(config_);
    if (!peer) return refuse(peer.error());
    auto sdp = (*peer)->answer(session_->recorded_offer()->sdp);
    if (!sdp) return refuse(sdp.error());
    auto message = session_->answer(std::move(*sdp), as_key(keys_->public_key()), clock);
    if (!message) return refuse(message.error());
    if (auto posted = mailbox_->send(*message); !posted) return refuse(posted.error());
    // The peer is installed only after the answer is posted; if a step above fails, peer_ stays
    // empty and later candidates go on being queued.
    peer_ = std::move(*peer);
    state_ = DriverState::Answering;
    // Must follow the assignment of peer_, because add_candidate() refuses without one.
    return flush_pending(clock);
}

std::expected<void, DriverError> InternetDriver::flush_pending(const Clock& clock) {
    // The queue is emptied before the loop, so no payload is added twice. A failure part way ends
    // the loop and the rest is dropped.
    auto pending = std::exchange(pending_, {});
    for (auto& payload : pending) {
        // Only payloads were queued, so each is wrapped again with this session's id for accept()
        // to check.
        const SignalingMessage message{SignalingMessage::Candidate{session_->id(), payload}};
        if (auto accepted = session_->accept(message, clock); !accepted) return refuse(accepted.error());
        if (auto added = add_candidate(payload); !added) return added;
        ++received_;
    }
    return {};
}

// A payload that cannot be decoded is an error for the whole step, not a candidate to skip.
std::expected<void, DriverError> InternetDriver::add_candidate(const std::vector<std::uint8_t>& payload) {
    if (!peer_) return refuse(DriverError::of(DriverError::Kind::NotOpen));
    auto record = transport::decode_candidate(payload);
    if (!record) return refuse(record.error());
    if (auto added = peer_->add_remote_candidate(*record); !added) return refuse(added.error());
    return {};
}

// Posts the candidates the peer has gathered since the last round. sent_ goes up only after the
// mailbox has taken one.
std::expected<void, DriverError> InternetDriver::trickle() {
    for (auto& payload : peer_->take_local_candidates()) {
        const SignalingMessage message{SignalingMessage::Candidate{session_->id(), std::move(payload)}};
        if (auto posted = mailbox_->send(message); !posted) return refuse(posted.error());
        ++sent_;
    }
    return {};
}

// True when the channel has just been seen open.
std::expected<bool, DriverError> InternetDriver::watch_link() {
    switch (peer_->link_state()) {
        case LinkState::Connecting:
        case LinkState::Disconnected:
            // Only the answering side moves on here; the host leaves Offering when the answer
            // arrives.
            if (state_ == DriverState::Answering) state_ = DriverState::Negotiating;
            return false;
        case LinkState::Failed:
        // Not returned as an error: fail() records the diagnosis, and step() hands it out in the
        // status.
        case LinkState::Closed: fail(); return false;
        case LinkState::New: return false;
        case LinkState::Connected: break;
    }
    // A connected link is not enough, as the data channel opens separately. The zero wait keeps
    // step() from blocking; if no event is there, the next round looks again.
    auto event = peer_->next_event(std::chrono::milliseconds(0));
    if (!event) return false;  // nothing within the zero wait
    switch (event->kind) {
        case Incoming::Kind::Open: return peer_->channel_open();
        case Incoming::Kind::Message: return false;
        case Incoming::Kind::Closed: return refuse(TransportError::of(TransportError::Kind::ChannelClosed));
        case Incoming::Kind::Failed: return refuse(transport::webrtc_error(event->reason));
    }
    return false;
}

// The counts are refreshed from the remembered candidates first, because the diagnosis is drawn
// from them.
void InternetDriver::fail() {
    counts_ = reachability::assess_signaling(seen_);
    diagnosis_ = reachability::diagnose(counts_);
    state_ = DriverState::Failed;
}

// Works once both offer and answer are recorded. Both sides pass the offer key and the answer key
// in the same order and differ only in peer_key: the host takes the answer's key, the joiner the
// offer's. Swapping the order on one side would give the two sides different inputs.
std::expected<SessionKey, DriverError> InternetDriver::session_key() const {
    const auto& offer = session_->recorded_offer();
    const auto& answer = session_->recorded_answer();
    if (!offer || !answer) return refuse(DriverError::of(DriverError::Kind::PeerKeyUnknown));
    Key32 offer_key, answer_key;
    std::copy(offer->public_key.begin(), offer->public_key.end(), offer_key.begin());
    std::copy(answer->public_key.begin(), answer->public_key.end(), answer_key.begin());
    const Key32& peer_key = session_->role() == SignalingRole::Host ? answer_key : offer_key;
    auto key = keys_->shared_key(peer_key, offer_key, answer_key);
    if (!key) return refuse(key.error());
    return *key;
}

// White space around the typed code is ignored. A mismatch leaves confirmed_ as it was, and open()
// refuses until it is true.
std::expected<void, DriverError> InternetDriver::confirm(std::string_view typed) {
    auto key = session_key();
    if (!key) return refuse(key.error());
    if (kavelon_base::trim_white_space(typed) != key->confirmation_code(session_->id()))
        return refuse(DriverError::of(DriverError::Kind::CodeMismatch));
    confirmed_ = true;
    return {};
}

std::expected<void, DriverError> InternetDriver::close(const Clock& clock) {
    // The spool's thread holds a reference to the peer, so it must be stopped before the peer is
    // closed and destroyed.
    stop_spool();
    if (peer_) {
        peer_->close();
        peer_.reset();
    }
    // A session past its lifetime refuses to close; the mailbox is still
    // deleted and the refusal reported after that.
    std::optional<DriverError> refusal;
    // A connected session is closed and an unfinished one revoked; a repeated call does neither,
    // as the state is already Closed.
    if (state_ == DriverState::Connected) {
        if (auto closed = session_->close(clock); !closed) refusal = DriverError::of(closed.error());
    } else if (state_ != DriverState::Closed) {
        session_->revoke(clock);
    }
    state_ = DriverState::Closed;
    if (session_->role() == SignalingRole::Host) {
        // A failed deletion is returned ahead of a refusal from the session.
        if (auto deleted = mailbox_->close(); !deleted) return refuse(deleted.error());
    }
    if (refusal) return refuse(std::move(*refusal));
    return {};
}

std::expected<void, DriverError> InternetDriver::check_open() const {
    if (!peer_ || state_ != DriverState::Connected) return refuse(DriverError::of(DriverError::Kind::NotOpen));
    return {};
}

// The message is the counter as eight bytes, highest first, followed by the sealed bytes. Counter
// 258 becomes 0 0 0 0 0 0 1 2. receive() takes it apart the same way, so both must change
// together.
std::expected<void, DriverError> InternetDriver::send(const SealedChunk& frame) {
    if (auto open = check_open(); !open) return open;
    // Checked before the buffer is allocated, so an oversized frame costs no copy.
    if (frame.sealed.size() > driver::MAX_SEALED_BYTES)
        return refuse(TransportError::of(TransportError::Kind::MalformedFrame));
    std::vector<std::uint8_t> message(8 + frame.sealed.size());
    for (int i = 0; i < 8; ++i) message[i] = static_cast<std::uint8_t>(frame.counter >> (56 - 8 * i));
    std::copy(frame.sealed.begin(), frame.sealed.end(), message.begin() + 8);
    if (!peer_->channel_open()) return refuse(TransportError::of(TransportError::Kind::ChannelClosed));
    if (auto sent = peer_->send(message); !sent) return refuse(sent.error());
    return {};
}

// Every stream uses the same session key and id, and name is what sets one apart from another. A
// key that cannot be derived is reported as a plain crypto error, without the cause.
std::expected<StreamCrypto, DeliveryError> InternetDriver::open(std::string_view name) {
    if (!confirmed_) return std::unexpected(DeliveryError::crypto());
    auto key = session_key();
    if (!key) return std::unexpected(DeliveryError::crypto());
    return StreamCrypto::create(key->stream_key, session_->id(), name);
}

}  // namespace kavelon_delivery
