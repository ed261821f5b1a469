/*
 * Turns driver and transfer failures into display texts and works out how large one chunk may be.
 * Driver errors go through `describe`, whose overload with a status picks out one special case and
 * leaves the rest to the plain one. Transfer errors and a peer that never connected have their own
 * mappings, which consult the link state and the diagnosis. Nothing is cached, so translated texts
 * are looked up on every call.
 */
#include "kavelon_desktop/delivery/internet.hpp"

#include <algorithm>

#include "kavelon_i18n/keys.hpp"

namespace kavelon_desktop::internet {

using kavelon_delivery::DriverError;
using kavelon_delivery::DriverState;
using kavelon_delivery::SignalingClientError;

namespace {

namespace k = i18n::keys;

std::string said(i18n::Key key) { return std::string(i18n::tr(key)); }

i18n::Key client_key(SignalingClientError::Kind kind) {
    switch (kind) {
        case SignalingClientError::Kind::Unreachable: return k::signalling_service_unreachable;
        case SignalingClientError::Kind::Unauthorized: return k::the_service_refused_the_token;
        case SignalingClientError::Kind::UnknownSession: return k::the_signalling_session_expired;
        case SignalingClientError::Kind::MailboxFull: return k::the_service_is_overloaded;
        // Kinds without a text of their own share the general refusal.
        default: return k::the_signalling_service_refused;
    }
}

}  // namespace

std::string describe(const DriverError& error) {
    switch (error.kind) {
        case DriverError::Kind::SignalingClient:
            // An error of this kind must carry a SignalingClientError in `cause`; std::get throws
            // on any other alternative.
            return said(client_key(std::get<SignalingClientError>(error.cause).kind));
        case DriverError::Kind::Signaling: return said(k::the_handshake_was_rejected);
        case DriverError::Kind::Transport: return said(k::the_direct_channel_broke_off);
        case DriverError::Kind::Relay: return said(k::the_relay_is_configured_wrongly);
        case DriverError::Kind::Delivery: return said(k::a_frame_failed_the_authenticity_check);
        case DriverError::Kind::NotOpen: return said(k::the_direct_channel_is_not_open);
        case DriverError::Kind::PeerKeyUnknown: return said(k::the_other_device_has_not_answered_yet);
        case DriverError::Kind::CodeMismatch: return said(k::the_code_did_not_match);
    }
    return {};
}

std::string describe(const DriverError& error, const kavelon_delivery::DriverStatus& status) {
    const auto* client = std::get_if<SignalingClientError>(&error.cause);
    // An unknown session normally reads as expired, but for a joiner still in Idle it means that
    // the invite code matched nothing.
    if (status.role == kavelon_signaling::SignalingRole::Joiner && status.state == DriverState::Idle &&
        error.kind == DriverError::Kind::SignalingClient && client != nullptr &&
        client->kind == SignalingClientError::Kind::UnknownSession) {
        return said(k::no_transfer_has_this_invite_code);
    }
    return describe(error);
}

std::string describe(const kavelon_delivery::TransferError& error, const kavelon_delivery::PeerConnection* peer) {
    using kavelon_delivery::LinkState;
    // A closed channel on a link that neither failed nor disconnected counts as the other side
    // ending the transfer. Without a peer the error's own text is used.
    if (error.kind == kavelon_delivery::TransferError::Kind::Transport && peer != nullptr && !peer->channel_open()) {
        const LinkState link = peer->link_state();
        if (link != LinkState::Failed && link != LinkState::Disconnected) return said(k::the_other_device_ended_the_transfer);
    }
    return error.display_text();
}

std::string not_connected(const kavelon_delivery::DriverStatus& status) {
    using kavelon_delivery::Diagnosis;
    // A missing diagnosis is treated as DirectPlausible, which leads to the general text at the
    // end.
    switch (status.diagnosis.value_or(Diagnosis::DirectPlausible)) {
        case Diagnosis::BehindCarrierGradeNat: return said(k::the_provider_uses_cgnat);
        case Diagnosis::RelayOnly: return said(k::there_is_no_direct_path_only_the_relay);
        case Diagnosis::NoCandidates: return said(k::the_network_gave_no_ice_candidate);
        case Diagnosis::DirectPlausible: break;
    }
    return said(k::the_other_device_did_not_connect);
}

std::size_t chunk_bytes(const kavelon_delivery::PeerConnection* peer) {
    const std::size_t limit = peer ? peer->max_message_size() : 0;
    if (limit == 0) return 65512;
    // Testing against 24 first keeps the unsigned subtraction from wrapping. A limit of 16384
    // gives 16360, a limit of 24 or less gives 1, and large limits stop at 65536.
    return std::clamp<std::size_t>(limit > 24 ? limit - 24 : 1, 1, 65536);
}

}  // namespace kavelon_desktop::internet
