#pragma once
// End-to-end crypto of one internet delivery: an ephemeral X25519 pair per
// side, a session key both derive from the exchange and the two public keys,
// a six-digit code the users compare, and XChaCha20-Poly1305 sealing of every
// numbered chunk of a named stream. Values in memory only; no clock, no I/O.

#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kavelon_delivery/error.hpp"

namespace kavelon_delivery {

// Both peers must hold these exact bytes: changing either breaks every peer
// of an earlier build.
inline constexpr std::string_view kChunkKeyLabel = "kavelon-p2p-stream-key-v1.0";
inline constexpr std::string_view kConfirmationLabel = "kavelon-p2p-confirm-code-v1.0";
static_assert(kChunkKeyLabel.size() == 27 && kConfirmationLabel.size() == 29);

using Key32 = std::array<std::uint8_t, 32>;

struct SessionKey {
    Key32 stream_key{};
    Key32 confirmation_key{};

    // Six ASCII digits from the confirmation key and `context` (the session id).
    [[nodiscard]] std::string confirmation_code(std::span<const std::uint8_t> context) const;
    [[nodiscard]] std::string confirmation_code(std::string_view context) const;

    friend bool operator==(const SessionKey&, const SessionKey&) = default;
};

class EphemeralKeypair {
public:
    [[nodiscard]] static EphemeralKeypair generate();
    // A pair from known secret bytes (stored as given, clamped on use).
    [[nodiscard]] static EphemeralKeypair from_secret(const Key32& secret);

    ~EphemeralKeypair();
    EphemeralKeypair(EphemeralKeypair&& other) noexcept;
    EphemeralKeypair& operator=(EphemeralKeypair&& other) noexcept;
    EphemeralKeypair(const EphemeralKeypair&) = delete;
    EphemeralKeypair& operator=(const EphemeralKeypair&) = delete;

    [[nodiscard]] const Key32& public_key() const { return public_; }

    // `peer_public` is the other side's key; offer and answer keys always in
    // that order, so host and joiner derive the same key. An all-zero shared
    // secret (a low-order peer key) is refused.
    [[nodiscard]] std::expected<SessionKey, DeliveryError> shared_key(const Key32& peer_public,
                                                                      const Key32& offer_public,
                                                                      const Key32& answer_public) const;

private:
    EphemeralKeypair() = default;
    Key32 secret_{};
    Key32 public_{};
};

struct SealedChunk {
    std::uint64_t counter = 0;
    std::vector<std::uint8_t> sealed;  // ciphertext, then the 16-byte tag

    friend bool operator==(const SealedChunk&, const SealedChunk&) = default;
};

class StreamCrypto {
public:
    // Fails with the crypto error on an empty label; an empty session id is fine.
    [[nodiscard]] static std::expected<StreamCrypto, DeliveryError> create(const Key32& stream_key,
                                                                           std::span<const std::uint8_t> session_id,
                                                                           std::span<const std::uint8_t> label);
    [[nodiscard]] static std::expected<StreamCrypto, DeliveryError> create(const Key32& stream_key,
                                                                           std::string_view session_id,
                                                                           std::string_view label);
    ~StreamCrypto();
    StreamCrypto(const StreamCrypto&) = default;
    StreamCrypto& operator=(const StreamCrypto&) = default;
    StreamCrypto(StreamCrypto&&) noexcept = default;
    StreamCrypto& operator=(StreamCrypto&&) noexcept = default;

    // Read-only: may seal and open from several threads at once.
    [[nodiscard]] std::expected<SealedChunk, DeliveryError> seal(std::uint64_t counter,
                                                                 std::span<const std::uint8_t> plaintext) const;
    [[nodiscard]] std::expected<std::vector<std::uint8_t>, DeliveryError> open(const SealedChunk& chunk) const;

    // Session id, 0x00, label, counter as 8 bytes big-endian.
    [[nodiscard]] std::vector<std::uint8_t> aad_for(std::uint64_t counter) const;
    // Prefix (first 16 bytes of SHA-256 of the label), then the counter big-endian.
    [[nodiscard]] std::array<std::uint8_t, 24> nonce_for(std::uint64_t counter) const;
    [[nodiscard]] const std::array<std::uint8_t, 16>& nonce_prefix() const { return prefix_; }

private:
    StreamCrypto() = default;
    std::vector<std::uint8_t> session_id_;
    std::vector<std::uint8_t> label_;
    Key32 key_{};
    std::array<std::uint8_t, 16> prefix_{};
    // XChaCha20's subkey depends only on the key and the nonce's first 16
    // bytes, which are fixed per stream: derived once here.
    Key32 subkey_{};
};

}  // namespace kavelon_delivery
