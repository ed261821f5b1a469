#pragma once
// The proof key of the code flow (S256). The verifier lives only in the
// worker's memory until the code exchange; it is never stored or shown.

#include <cstdint>
#include <iosfwd>
#include <span>
#include <string>
#include <string_view>

namespace kavelon_auth {

class Pkce {
public:
    // 32 random bytes as 43 base64url characters, and the base64url
    // SHA-256 of those characters. Any thread.
    [[nodiscard]] static Pkce generate();

    std::string verifier;
    std::string challenge;

    [[nodiscard]] std::string debug_string() const;
};

std::ostream& operator<<(std::ostream& os, const Pkce& pkce);

// base64url(SHA-256(verifier)) without padding: what the provider checks
// the verifier against.
[[nodiscard]] std::string s256_challenge(std::string_view verifier);

// Base64url without padding (RFC 4648, section 5).
[[nodiscard]] std::string base64url(std::span<const std::uint8_t> bytes);

}  // namespace kavelon_auth
