#pragma once
// The secrets of one LAN delivery and the rules that guard it. Plain data:
// the transfer session keeps it behind a lock of its own.

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "kavelon_delivery/error.hpp"
#include "kavelon_signaling/clock.hpp"

namespace kavelon_delivery {

using kavelon_signaling::Clock;

// 32 random bytes as 43 characters of URL-safe Base64 without padding.
std::string draw_token();

// Whether two secrets are equal, compared through their SHA-256 digests so
// neither the time taken nor a length says where they differ.
bool secret_equals(std::string_view stored, std::string_view presented);

class PairingSession {
public:
    PairingSession(const Clock& clock, std::chrono::nanoseconds ttl);

    // The access token for the first device that presents the pairing token.
    std::expected<std::string, DeliveryError> pair(std::string_view token, std::string_view device,
                                                   const Clock& clock);
    std::expected<void, DeliveryError> authorize(std::string_view token, const Clock& clock) const;
    std::expected<void, DeliveryError> authorize_webdav(std::string_view password, const Clock& clock) const;
    // Revoked, then expired.
    std::expected<void, DeliveryError> ensure_live(const Clock& clock) const;
    void revoke() { revoked_ = true; }

    [[nodiscard]] const std::string& pairing_token() const { return pairing_token_; }
    [[nodiscard]] const std::string& access_token() const { return access_token_; }
    [[nodiscard]] const std::string& webdav_password() const { return webdav_password_; }
    [[nodiscard]] const std::string& fingerprint() const { return fingerprint_; }
    [[nodiscard]] const std::optional<std::string>& device() const { return device_; }
    [[nodiscard]] std::int64_t created_at() const { return created_at_; }
    [[nodiscard]] std::int64_t expires_at() const { return expires_at_; }
    [[nodiscard]] bool revoked() const { return revoked_; }

private:
    std::string pairing_token_;
    std::string access_token_;
    std::string webdav_password_;
    std::string fingerprint_;
    std::optional<std::string> device_;
    std::int64_t created_at_ = 0;
    std::int64_t expires_at_ = 0;
    bool revoked_ = false;
};

// Three characters, "-", three characters, from the token's SHA-256 digest.
std::string fingerprint_of(std::string_view pairing_token);

// Clock seconds as the signed time the session keeps.
std::int64_t unix_now(const Clock& clock);

}  // namespace kavelon_delivery
