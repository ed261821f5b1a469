/*
 * Builds the delivery errors and words them twice: to_string in fixed English, display_text
 * through the translation keys. Errors with details share a few fields whose meaning depends on
 * the kind, so a factory and both switches have to agree on what text_ and actual_ hold. A new
 * kind needs a case in each switch, or its text comes out empty.
 */
#include "kavelon_delivery/error.hpp"

#include <fmt/format.h>

#include "kavelon_i18n/keys.hpp"

namespace kavelon_delivery {

// The refused name is kept in the error, but neither wording shows it.
DeliveryError DeliveryError::unsafe_entry_name(std::string name) {
    DeliveryError e(Kind::UnsafeEntryName);
    e.text_ = std::move(name);
    return e;
}

// text_ holds the expected value and actual_ the one found. They need not be digests:
// Sha256Digest::parse_hex puts descriptions of a malformed text here.
DeliveryError DeliveryError::hash_mismatch(std::string expected, std::string actual) {
    DeliveryError e(Kind::HashMismatch);
    e.text_ = std::move(expected);
    e.actual_ = std::move(actual);
    return e;
}

// length is the figure both wordings report as the length the range did not fit.
DeliveryError DeliveryError::range_not_satisfiable(std::uint64_t length) {
    DeliveryError e(Kind::RangeNotSatisfiable);
    e.length_ = length;
    return e;
}

// Keeps the whole IoError, of which the wordings use only the message.
DeliveryError DeliveryError::io(IoError error) {
    DeliveryError e(Kind::Io);
    e.io_ = std::move(error);
    return e;
}

// ArchiveSteps passes the ZIP writer's own text through here.
DeliveryError DeliveryError::archive(std::string text) {
    DeliveryError e(Kind::Archive);
    e.text_ = std::move(text);
    return e;
}

// Also carries the refusals of DeliveryQueue::transition, so this kind does not by itself mean a
// network failure.
DeliveryError DeliveryError::server(std::string text) {
    DeliveryError e(Kind::Server);
    e.text_ = std::move(text);
    return e;
}

// Uses the two text fields for the current status and the requested one: "ready" and "expired"
// read as "delivery object is ready and cannot become expired".
DeliveryError DeliveryError::state_conflict(std::string status, std::string requested) {
    DeliveryError e(Kind::StateConflict);
    e.text_ = std::move(status);
    e.actual_ = std::move(requested);
    return e;
}

std::string DeliveryError::to_string() const {
    switch (kind_) {
    case Kind::TokenRejected: return "pairing token rejected";
    case Kind::SessionExpired: return "delivery session expired";
    case Kind::SessionRevoked: return "delivery session revoked";
    case Kind::UnknownObject: return "unknown delivery object";
    case Kind::EmptyManifest: return "the delivery manifest is empty";
    case Kind::UnsafeEntryName: return "unsafe archive entry name";
    case Kind::HashMismatch: return fmt::format("sha-256 mismatch: expected {}, got {}", text_, actual_);
    case Kind::RangeNotSatisfiable: return fmt::format("range not satisfiable for length {}", length_);
    case Kind::MalformedRange: return "malformed range header";
    case Kind::Io: return fmt::format("io error: {}", io_.message);
    case Kind::Archive: return fmt::format("archive error: {}", text_);
    case Kind::Crypto: return "cryptographic operation failed";
    case Kind::Server: return fmt::format("delivery server error: {}", text_);
    case Kind::InvalidPairingUrl: return "invalid pairing URL";
    case Kind::StateConflict: return fmt::format("delivery object is {} and cannot become {}", text_, actual_);
    }
    // Reached only if kind_ holds a value without a case above.
    return {};
}

// Follows to_string case by case. Details such as digests or system messages are inserted as they
// are; only the sentence around them is translated.
std::string DeliveryError::display_text() const {
    namespace k = i18n::keys;
    using i18n::Arg;
    const auto said = [](i18n::Key key) { return std::string(i18n::tr(key)); };
    // For the kinds whose sentence has a single placeholder, named "detail".
    const auto with = [](i18n::Key key, const std::string& detail) {
        return i18n::tr_format(key, {{"detail", Arg::text(detail)}});
    };
    switch (kind_) {
    case Kind::TokenRejected: return said(k::pairing_token_rejected);
    case Kind::SessionExpired: return said(k::delivery_session_expired);
    case Kind::SessionRevoked: return said(k::delivery_session_revoked);
    case Kind::UnknownObject: return said(k::unknown_delivery_object);
    case Kind::EmptyManifest: return said(k::the_delivery_manifest_is_empty);
    case Kind::UnsafeEntryName: return said(k::unsafe_archive_entry_name);
    case Kind::HashMismatch:
        return i18n::tr_format(k::sha_256_mismatch_expected_got,
                               {{"expected", Arg::text(text_)}, {"actual", Arg::text(actual_)}});
    case Kind::RangeNotSatisfiable:
        // The number is turned into plain digits first and inserted as text.
        return i18n::tr_format(k::range_not_satisfiable_for_length, {{"length", Arg::text(std::to_string(length_))}});
    case Kind::MalformedRange: return said(k::malformed_range_header);
    case Kind::Io: return with(k::io_error_detail, io_.message);
    case Kind::Archive: return with(k::archive_error_detail, text_);
    case Kind::Crypto: return said(k::cryptographic_operation_failed);
    case Kind::Server: return with(k::delivery_server_error_detail, text_);
    case Kind::InvalidPairingUrl: return said(k::invalid_pairing_url);
    case Kind::StateConflict:
        return i18n::tr_format(k::delivery_object_cannot_become,
                               {{"status", Arg::text(text_)}, {"requested", Arg::text(actual_)}});
    }
    return {};
}

}  // namespace kavelon_delivery
