/*
 * Creates the secrets of a pairing session and checks presented ones against them. A session
 * begins unpaired; the first good pair() call stores a device name and hands out the access token,
 * which authorize() refuses until then. The WebDAV password works without that step. These checks
 * go through ensure_live() first, so revocation and expiry override even a correct secret.
 */
#include "kavelon_delivery/pairing.hpp"

#include <sodium.h>

#include <limits>

#include "kavelon_base/unicode.hpp"
#include "kavelon_base/utf8.hpp"
#include "kavelon_delivery/hash.hpp"
#include "random_text.hpp"

namespace kavelon_delivery {
namespace {

// Must keep 32 entries, because fingerprint_of() indexes it with a five-bit value from 0 to 31.
constexpr std::string_view kFingerprintAlphabet = "23456789ABCDEFGHJKLMNPQRSTUVWXYZ";

Sha256Digest digest_of(std::string_view text) {
    Sha256Hasher h;
    h.update(text);
    return std::move(h).finish();
}

std::int64_t saturating_add(std::int64_t a, std::int64_t b) {
    if (b > 0 && a > std::numeric_limits<std::int64_t>::max() - b) return std::numeric_limits<std::int64_t>::max();
    return a + b;
}

// The first `count` characters; invalid bytes count one each.
std::string first_chars(std::string_view text, std::size_t count) {
    std::size_t pos = 0;
    for (std::size_t n = 0; n < count && pos < text.size(); ++n) pos += kavelon_base::decode_utf8(text, pos).length;
    return std::string(text.substr(0, pos));
}

}  // namespace

std::string draw_token() { return random_url_text<32>(); }

// Hashing both sides first gives ct_eq two digests of one size, whatever the lengths of the
// inputs.
bool secret_equals(std::string_view stored, std::string_view presented) {
    return digest_of(stored).ct_eq(digest_of(presented));
}

// Maps the low five bits of the first six digest bytes to characters, with a dash after the third.
// A byte of 0x2A gives index 10, which is C.
std::string fingerprint_of(std::string_view pairing_token) {
    const auto bytes = digest_of(pairing_token).bytes();
    std::string out;
    for (std::size_t i = 0; i < 6; ++i) {
        if (i == 3) out += '-';
        out += kFingerprintAlphabet[bytes[i] & 0x1F];
    }
    return out;
}

std::int64_t unix_now(const Clock& clock) {
    const std::uint64_t now = clock.now_unix();
    return now > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
               ? std::numeric_limits<std::int64_t>::max()
               : static_cast<std::int64_t>(now);
}

PairingSession::PairingSession(const Clock& clock, std::chrono::nanoseconds ttl)
    : pairing_token_(draw_token()), access_token_(draw_token()), webdav_password_(draw_token()) {
    created_at_ = unix_now(clock);
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(ttl).count();
    // A negative ttl counts as zero, so the session is expired from the start; a huge one stops at
    // the maximum instead of wrapping into the past.
    expires_at_ = saturating_add(created_at_, seconds < 0 ? 0 : seconds);
    fingerprint_ = fingerprint_of(pairing_token_);
}

std::expected<void, DeliveryError> PairingSession::ensure_live(const Clock& clock) const {
    if (revoked_) return std::unexpected(DeliveryError::session_revoked());
    // The expiry second is already too late: created at 100 with 60 seconds, the session is live
    // at 159 and refused at 160.
    if (unix_now(clock) >= expires_at_) return std::unexpected(DeliveryError::session_expired());
    return {};
}

std::expected<std::string, DeliveryError> PairingSession::pair(std::string_view token, std::string_view device,
                                                               const Clock& clock) {
    if (auto live = ensure_live(clock); !live) return std::unexpected(live.error());
    // Once a name is stored, even the right token is refused. Failed attempts leave device_ unset,
    // so they do not use up the token.
    if (device_) return std::unexpected(DeliveryError::token_rejected());
    if (!secret_equals(pairing_token_, token)) return std::unexpected(DeliveryError::token_rejected());
    const std::string_view trimmed = kavelon_base::trim_white_space(device);
    if (trimmed.empty()) return std::unexpected(DeliveryError::token_rejected());
    device_ = first_chars(trimmed, 120);
    return access_token_;
}

std::expected<void, DeliveryError> PairingSession::authorize(std::string_view token, const Clock& clock) const {
    if (auto live = ensure_live(clock); !live) return live;
    if (!device_) return std::unexpected(DeliveryError::token_rejected());
    if (!secret_equals(access_token_, token)) return std::unexpected(DeliveryError::token_rejected());
    return {};
}

std::expected<void, DeliveryError> PairingSession::authorize_webdav(std::string_view password,
                                                                    const Clock& clock) const {
    if (auto live = ensure_live(clock); !live) return live;
    if (!secret_equals(webdav_password_, password)) return std::unexpected(DeliveryError::token_rejected());
    return {};
}

}  // namespace kavelon_delivery
