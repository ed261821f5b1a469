#pragma once
// The one error type of the delivery code, with fixed English texts for
// peers and the log and texts in both languages for the user, and the I/O
// error that byte streams carry.

#include <cstdint>
#include <string>
#include <system_error>
#include <vector>

namespace kavelon_delivery {

// An operating-system I/O error or one made up by delivery code ("client
// gone"). `code` is empty for the generic kind.
struct IoError {
    std::error_code code;
    std::string message;

    static IoError from(std::error_code code) { return {code, code.message()}; }
    static IoError from_errno(int err) { return from(std::error_code(err, std::generic_category())); }
    static IoError other(std::string message) { return {{}, std::move(message)}; }
    static IoError broken_pipe(std::string message) {
        return {std::make_error_code(std::errc::broken_pipe), std::move(message)};
    }
    [[nodiscard]] bool is_broken_pipe() const { return code == std::errc::broken_pipe; }

    friend bool operator==(const IoError&, const IoError&) = default;
};

using ByteBlock = std::vector<std::uint8_t>;

class DeliveryError {
public:
    enum class Kind : std::uint8_t {
        TokenRejected,
        SessionExpired,
        SessionRevoked,
        UnknownObject,
        EmptyManifest,
        UnsafeEntryName,
        HashMismatch,
        RangeNotSatisfiable,
        MalformedRange,
        Io,
        Archive,
        Crypto,
        Server,
        InvalidPairingUrl,
        // A request the object's state does not allow: the client's fault.
        StateConflict,
    };

    static DeliveryError token_rejected() { return DeliveryError(Kind::TokenRejected); }
    static DeliveryError session_expired() { return DeliveryError(Kind::SessionExpired); }
    static DeliveryError session_revoked() { return DeliveryError(Kind::SessionRevoked); }
    static DeliveryError unknown_object() { return DeliveryError(Kind::UnknownObject); }
    static DeliveryError empty_manifest() { return DeliveryError(Kind::EmptyManifest); }
    static DeliveryError unsafe_entry_name(std::string name);
    static DeliveryError hash_mismatch(std::string expected, std::string actual);
    static DeliveryError range_not_satisfiable(std::uint64_t length);
    static DeliveryError malformed_range() { return DeliveryError(Kind::MalformedRange); }
    static DeliveryError io(IoError error);
    static DeliveryError archive(std::string text);
    static DeliveryError crypto() { return DeliveryError(Kind::Crypto); }
    static DeliveryError server(std::string text);
    static DeliveryError invalid_pairing_url() { return DeliveryError(Kind::InvalidPairingUrl); }
    // The object's status and the one asked for, by their message names.
    static DeliveryError state_conflict(std::string status, std::string requested);
    // Any kind with an empty payload, for code that walks every kind.
    static DeliveryError of(Kind kind) { return DeliveryError(kind); }

    [[nodiscard]] Kind kind() const { return kind_; }
    // The rejected name, the free text of Archive and Server, the expected
    // digest text of HashMismatch, or the object's status of StateConflict
    // (whose `actual` is the status asked for).
    [[nodiscard]] const std::string& text() const { return text_; }
    [[nodiscard]] const std::string& actual() const { return actual_; }
    [[nodiscard]] std::uint64_t length() const { return length_; }
    [[nodiscard]] const IoError& io_error() const { return io_; }

    // The fixed English text: what peers receive in an error answer.
    [[nodiscard]] std::string to_string() const;
    // What the user reads, in the calling thread's language; empty for a
    // kind out of range.
    [[nodiscard]] std::string display_text() const;

    friend bool operator==(const DeliveryError&, const DeliveryError&) = default;

private:
    explicit DeliveryError(Kind kind) : kind_(kind) {}

    Kind kind_;
    std::string text_;
    std::string actual_;
    std::uint64_t length_ = 0;
    IoError io_;
};

}  // namespace kavelon_delivery
