/*
 * Makes, parses and compares SHA-256 digests, and hashes a file from its current position to its
 * end. Random delivery ids are made here as well.
 */
#include "kavelon_delivery/hash.hpp"

#include <vector>

#include <sodium.h>

#include "random_text.hpp"

namespace kavelon_delivery {
namespace {

// Returns -1 for anything but a hex digit, which parse_hex checks before combining two values.
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string Sha256Digest::to_hex() const { return kavelon_base::hex_lower(bytes_); }

// Accepts upper and lower case, but no prefix or spaces, as the length must be exactly 64.
std::expected<Sha256Digest, DeliveryError> Sha256Digest::parse_hex(std::string_view text) {
    if (text.size() != 64) {
        return std::unexpected(
            DeliveryError::hash_mismatch("64-char hex digest", std::to_string(text.size()) + " characters"));
    }
    std::array<std::uint8_t, 32> bytes{};
    for (std::size_t i = 0; i < 32; ++i) {
        const int hi = hex_value(text[2 * i]);
        const int lo = hex_value(text[2 * i + 1]);
        if (hi < 0 || lo < 0) {
            return std::unexpected(DeliveryError::hash_mismatch("hexadecimal digest", "non-hexadecimal digit"));
        }
        // The first digit is the high half: "a7" gives 0xA7.
        bytes[i] = static_cast<std::uint8_t>(hi << 4 | lo);
    }
    return Sha256Digest(bytes);
}

bool Sha256Digest::ct_eq(const Sha256Digest& other) const {
    // Takes the same time wherever the digests differ, unlike a plain comparison.
    return sodium_memcmp(bytes_.data(), other.bytes_.data(), bytes_.size()) == 0;
}

void Sha256Hasher::update(std::span<const std::uint8_t> bytes) { state_.update(std::as_bytes(bytes)); }
void Sha256Hasher::update(std::string_view bytes) { state_.update(bytes); }
// Callable only on an rvalue, since finishing uses up the state.
Sha256Digest Sha256Hasher::finish() && { return Sha256Digest(state_.finish()); }

std::expected<Sha256Digest, IoError> sha256_reader(kavelon_base::ReadFile file) {
    kavelon_base::ReadFile owned = std::move(file);
    std::vector<std::uint8_t> buffer(65536);
    Sha256Hasher hasher;
    for (;;) {
        auto got = owned.read_up_to(buffer.data(), buffer.size());
        if (!got) return std::unexpected(IoError::from(got.error()));
        // Zero bytes means the end; a short read before it just continues the loop.
        if (*got == 0) break;
        hasher.update(std::span<const std::uint8_t>(buffer.data(), *got));
    }
    return std::move(hasher).finish();
}

DeliveryId DeliveryId::generate() { return DeliveryId(random_url_text<8>()); }

}  // namespace kavelon_delivery
