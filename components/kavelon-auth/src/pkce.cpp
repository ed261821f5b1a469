/*
 * Makes the pair that ties a sign-in request to its later token request: a random verifier,
 * redacted in debug output, and the challenge derived from it.
 */
#include "kavelon_auth/pkce.hpp"

#include <array>
#include <ostream>
#include <stdexcept>

#include <fmt/format.h>
#include <sodium.h>

#include "kavelon_auth/protocol.hpp"
#include "kavelon_base/sha256.hpp"

namespace kavelon_auth {

std::string base64url(std::span<const std::uint8_t> bytes) {
    constexpr int VARIANT = sodium_base64_VARIANT_URLSAFE_NO_PADDING;
    // The macro counts the terminating NUL: 32 bytes need 43 characters, so 44 are reserved and
    // the last is cut off.
    std::string out(sodium_base64_ENCODED_LEN(bytes.size(), VARIANT), '\0');
    sodium_bin2base64(out.data(), out.size(), bytes.data(), bytes.size(), VARIANT);
    out.resize(out.size() - 1);  // the terminating NUL
    return out;
}

// The hash covers the verifier's base64url text, not the random bytes behind it, because the text
// is what the token request sends.
std::string s256_challenge(std::string_view verifier) { return base64url(kavelon_base::sha256(verifier)); }

Pkce Pkce::generate() {
    // Safe to call from any thread and again; fails only when the system's
    // random source cannot be opened.
    if (sodium_init() < 0) throw std::runtime_error("libsodium could not be initialised");
    std::array<std::uint8_t, 32> random{};
    randombytes_buf(random.data(), random.size());
    Pkce pkce;
    pkce.verifier = base64url(random);
    sodium_memzero(random.data(), random.size());
    pkce.challenge = s256_challenge(pkce.verifier);
    return pkce;
}

std::string Pkce::debug_string() const {
    return fmt::format("Pkce {{ verifier: {}, challenge: \"{}\" }}", REDACTED, challenge);
}

std::ostream& operator<<(std::ostream& os, const Pkce& pkce) { return os << pkce.debug_string(); }

}  // namespace kavelon_auth
