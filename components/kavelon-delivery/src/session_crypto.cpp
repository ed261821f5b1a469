/*
 * Agrees on a session key through an X25519 exchange and encrypts numbered chunks under it. An
 * EphemeralKeypair combines its secret with the peer's public key, and HKDF turns the result, tied
 * to both public keys, into a SessionKey, which also yields a six-digit code for comparison.
 * StreamCrypto::create does the work that depends on the label once; seal and open then rebuild
 * nonce and associated data from the counter. Both ends must therefore agree on stream key,
 * session id, label and counter, or open fails.
 */
#include "kavelon_delivery/session_crypto.hpp"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/params.h>
#include <sodium.h>

#include <fmt/format.h>

#include <cstring>
#include <memory>

#include <kavelon_base/sha256.hpp>

namespace kavelon_delivery {

namespace {

bool sodium_ready() {
    // The static runs sodium_init once, even with several threads arriving together. It returns 1
    // when the library was already initialised, so that counts as ready too.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

// HKDF-SHA256 with a salt of 32 zero bytes (the same as none).
bool hkdf_sha256(std::span<const std::uint8_t> ikm, std::span<const std::uint8_t> info, std::span<std::uint8_t> out) {
    // Fetched once and kept for the life of the process, as a fetch is a costly lookup. A failed
    // fetch is kept as well, and each later call then returns false.
    static EVP_KDF* const kdf = EVP_KDF_fetch(nullptr, "HKDF", nullptr);
    if (kdf == nullptr) return false;
    std::unique_ptr<EVP_KDF_CTX, decltype(&EVP_KDF_CTX_free)> ctx(EVP_KDF_CTX_new(kdf), EVP_KDF_CTX_free);
    if (!ctx) return false;
    std::array<std::uint8_t, 32> salt{};
    // A writable array because the parameter builder takes a non-const char pointer; the length 0
    // below makes it measure the string itself.
    char digest[] = "SHA256";
    const OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, const_cast<std::uint8_t*>(ikm.data()), ikm.size()),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT, salt.data(), salt.size()),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO, const_cast<std::uint8_t*>(info.data()), info.size()),
        OSSL_PARAM_construct_end(),
    };
    // The size of out sets how many bytes are derived: 32 for a stream key, 8 for a confirmation
    // code.
    return EVP_KDF_derive(ctx.get(), out.data(), out.size(), params) == 1;
}

// A view and not a copy, so the text must outlive the span.
std::span<const std::uint8_t> bytes_of(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Most significant byte first: 258 becomes 00 00 00 00 00 00 01 02. Nonces and associated data
// both use this form, so changing it makes existing chunks unreadable.
void put_be64(std::uint8_t* out, std::uint64_t v) {
    for (int i = 7; i >= 0; --i) {
        out[i] = static_cast<std::uint8_t>(v);
        v >>= 8;
    }
}

// One cipher context per thread, so a shared stream context needs no lock.
EVP_CIPHER_CTX* thread_cipher() {
    thread_local std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                                    EVP_CIPHER_CTX_free);
    return ctx.get();
}

// The Poly1305 tag's length; seal appends the tag to the ciphertext and open splits it off again.
constexpr std::size_t kTag = 16;

// XChaCha20-Poly1305 as HChaCha20 over the nonce's first 16 bytes, then the
// IETF ChaCha20-Poly1305 with 4 zero bytes and the nonce's last 8.
bool aead(bool encrypt, const Key32& subkey, const std::uint8_t* nonce_tail8, std::span<const std::uint8_t> aad,
          std::span<const std::uint8_t> in, std::uint8_t* out, std::uint8_t* tag) {
    // The context is reused between calls, but key, nonce and direction are all set anew below, so
    // an earlier call that stopped halfway leaves nothing behind.
    EVP_CIPHER_CTX* ctx = thread_cipher();
    if (ctx == nullptr) return false;
    std::array<std::uint8_t, 12> iv{};
    std::memcpy(iv.data() + 4, nonce_tail8, 8);
    if (EVP_CipherInit_ex(ctx, EVP_chacha20_poly1305(), nullptr, subkey.data(), iv.data(), encrypt ? 1 : 0) != 1)
        return false;
    int len = 0;
    // A null output pointer marks these bytes as associated data: authenticated, not encrypted.
    // They have to go in before the content.
    if (!aad.empty() && EVP_CipherUpdate(ctx, nullptr, &len, aad.data(), static_cast<int>(aad.size())) != 1)
        return false;
    if (!in.empty() && EVP_CipherUpdate(ctx, out, &len, in.data(), static_cast<int>(in.size())) != 1) return false;
    // Decryption needs the expected tag before the final call, which does the comparison;
    // encryption can read its tag only after that call.
    if (!encrypt && EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_AEAD_SET_TAG, kTag, tag) != 1) return false;
    if (EVP_CipherFinal_ex(ctx, out + in.size(), &len) != 1) return false;
    return !encrypt || EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_AEAD_GET_TAG, kTag, tag) == 1;
}

}  // namespace

// Derives bytes from the confirmation key with the label and then the context as info, and shows
// the first four as a big-endian number modulo 1,000,000. Bytes 00 0F 42 47 are 1000007, which
// gives "000007"; the zero padding keeps the code at six digits.
std::string SessionKey::confirmation_code(std::span<const std::uint8_t> context) const {
    std::vector<std::uint8_t> info(kConfirmationLabel.begin(), kConfirmationLabel.end());
    info.insert(info.end(), context.begin(), context.end());
    std::array<std::uint8_t, 8> okm{};
    // Cannot fail short of a broken crypto library; zeros then give "000000".
    (void)hkdf_sha256(confirmation_key, info, okm);
    const std::uint32_t n = (std::uint32_t{okm[0]} << 24) | (std::uint32_t{okm[1]} << 16) |
                            (std::uint32_t{okm[2]} << 8) | std::uint32_t{okm[3]};
    return fmt::format("{:06}", n % 1'000'000u);
}

std::string SessionKey::confirmation_code(std::string_view context) const {
    return confirmation_code(bytes_of(context));
}

EphemeralKeypair EphemeralKeypair::generate() {
    Key32 secret;
    (void)sodium_ready();
    randombytes_buf(secret.data(), secret.size());
    EphemeralKeypair pair = from_secret(secret);
    // from_secret has copied the secret into the pair, so this local copy is wiped before
    // returning.
    sodium_memzero(secret.data(), secret.size());
    return pair;
}

// Deterministic: the same secret gives the same public key.
EphemeralKeypair EphemeralKeypair::from_secret(const Key32& secret) {
    (void)sodium_ready();
    EphemeralKeypair pair;
    pair.secret_ = secret;
    // The function clamps its own copy of the scalar.
    crypto_scalarmult_base(pair.public_.data(), pair.secret_.data());
    return pair;
}

EphemeralKeypair::~EphemeralKeypair() { sodium_memzero(secret_.data(), secret_.size()); }

// Moving an array copies it, so the source has to be wiped or the secret would live on in two
// objects. The source keeps its public key.
EphemeralKeypair::EphemeralKeypair(EphemeralKeypair&& other) noexcept
    : secret_(other.secret_), public_(other.public_) {
    sodium_memzero(other.secret_.data(), other.secret_.size());
}

EphemeralKeypair& EphemeralKeypair::operator=(EphemeralKeypair&& other) noexcept {
    // Without this check a self-assignment would wipe the pair's own secret.
    if (this != &other) {
        secret_ = other.secret_;
        public_ = other.public_;
        sodium_memzero(other.secret_.data(), other.secret_.size());
    }
    return *this;
}

// peer_public alone enters the exchange; the offer and answer keys only go into the HKDF info.
// Both sides must pass those two in the same roles, not as "mine" and "theirs", or they derive
// different keys.
std::expected<SessionKey, DeliveryError> EphemeralKeypair::shared_key(const Key32& peer_public,
                                                                      const Key32& offer_public,
                                                                      const Key32& answer_public) const {
    Key32 shared{};
    // -1 is the all-zero result of a low-order key; checked again in constant time.
    const bool refused = crypto_scalarmult(shared.data(), secret_.data(), peer_public.data()) != 0 ||
                         sodium_is_zero(shared.data(), shared.size()) == 1;
    // Layout: label, 32 bytes of offer key, 32 bytes of answer key. The fixed lengths make
    // separators needless.
    std::array<std::uint8_t, kChunkKeyLabel.size() + 64> info{};
    std::memcpy(info.data(), kChunkKeyLabel.data(), kChunkKeyLabel.size());
    std::memcpy(info.data() + kChunkKeyLabel.size(), offer_public.data(), 32);
    std::memcpy(info.data() + kChunkKeyLabel.size() + 32, answer_public.data(), 32);
    SessionKey key;
    const bool derived = !refused && hkdf_sha256(shared, info, key.stream_key);
    // Wiped before the result is looked at, so the failure path leaves no shared secret on the
    // stack either.
    sodium_memzero(shared.data(), shared.size());
    if (!derived) return std::unexpected(DeliveryError::crypto());
    key.confirmation_key = key.stream_key;
    return key;
}

std::expected<StreamCrypto, DeliveryError> StreamCrypto::create(const Key32& stream_key,
                                                                std::span<const std::uint8_t> session_id,
                                                                std::span<const std::uint8_t> label) {
    if (label.empty() || !sodium_ready()) return std::unexpected(DeliveryError::crypto());
    StreamCrypto c;
    c.session_id_.assign(session_id.begin(), session_id.end());
    c.label_.assign(label.begin(), label.end());
    c.key_ = stream_key;
    // The nonce prefix is the start of the label's SHA-256, so streams with different labels under
    // one key get different prefixes and subkeys. The session id enters neither; aad_for binds it.
    const auto digest = kavelon_base::sha256(
        std::span<const std::byte>(reinterpret_cast<const std::byte*>(label.data()), label.size()));
    std::memcpy(c.prefix_.data(), digest.data(), c.prefix_.size());
    // The prefix is fixed for the stream, so the HChaCha20 half of XChaCha20 is done here once
    // rather than for each chunk.
    crypto_core_hchacha20(c.subkey_.data(), c.prefix_.data(), c.key_.data(), nullptr);
    return c;
}

std::expected<StreamCrypto, DeliveryError> StreamCrypto::create(const Key32& stream_key, std::string_view session_id,
                                                                std::string_view label) {
    return create(stream_key, bytes_of(session_id), bytes_of(label));
}

StreamCrypto::~StreamCrypto() {
    sodium_memzero(key_.data(), key_.size());
    sodium_memzero(subkey_.data(), subkey_.size());
}

// Session id, a zero byte, label, then the counter in 8 bytes; the 9 reserved are the zero byte
// and the counter. The separator keeps id "ab" with label "c" apart from id "a" with label "bc".
std::vector<std::uint8_t> StreamCrypto::aad_for(std::uint64_t counter) const {
    std::vector<std::uint8_t> aad;
    aad.reserve(session_id_.size() + label_.size() + 9);
    aad.insert(aad.end(), session_id_.begin(), session_id_.end());
    aad.push_back(0);
    aad.insert(aad.end(), label_.begin(), label_.end());
    aad.resize(aad.size() + 8);
    put_be64(aad.data() + aad.size() - 8, counter);
    return aad;
}

// Bytes 0 to 15 are the prefix, 16 to 23 the counter. seal and open hand aead only the last 8, as
// the first 16 are already worked into the subkey.
std::array<std::uint8_t, 24> StreamCrypto::nonce_for(std::uint64_t counter) const {
    std::array<std::uint8_t, 24> nonce{};
    std::memcpy(nonce.data(), prefix_.data(), prefix_.size());
    put_be64(nonce.data() + 16, counter);
    return nonce;
}

// The nonce depends on label and counter alone, so a caller must never seal two different
// plaintexts with one counter under the same key and label.
std::expected<SealedChunk, DeliveryError> StreamCrypto::seal(std::uint64_t counter,
                                                             std::span<const std::uint8_t> plaintext) const {
    // OpenSSL takes lengths as int; leaving room for the tag keeps the sealed size within the
    // limit open accepts.
    if (plaintext.size() > static_cast<std::size_t>(INT32_MAX) - kTag) return std::unexpected(DeliveryError::crypto());
    const auto nonce = nonce_for(counter);
    SealedChunk chunk{counter, std::vector<std::uint8_t>(plaintext.size() + kTag)};
    if (!aead(true, subkey_, nonce.data() + 16, aad_for(counter), plaintext, chunk.sealed.data(),
              chunk.sealed.data() + plaintext.size()))
        return std::unexpected(DeliveryError::crypto());
    return chunk;
}

// The reverse of seal: 116 sealed bytes are 100 of ciphertext and a 16-byte tag. Exactly 16 bytes
// is valid and opens to an empty plaintext.
std::expected<std::vector<std::uint8_t>, DeliveryError> StreamCrypto::open(const SealedChunk& chunk) const {
    if (chunk.sealed.size() < kTag || chunk.sealed.size() > static_cast<std::size_t>(INT32_MAX))
        return std::unexpected(DeliveryError::crypto());
    const auto nonce = nonce_for(chunk.counter);
    const std::size_t n = chunk.sealed.size() - kTag;
    std::vector<std::uint8_t> plain(n + kTag);  // room for the final call's output
    std::array<std::uint8_t, kTag> tag{};
    std::memcpy(tag.data(), chunk.sealed.data() + n, kTag);
    if (!aead(false, subkey_, nonce.data() + 16, aad_for(chunk.counter), {chunk.sealed.data(), n}, plain.data(),
              tag.data())) {
        // Decrypted bytes are written before the tag is checked, so unauthenticated output is
        // wiped here and never returned.
        sodium_memzero(plain.data(), plain.size());
        return std::unexpected(DeliveryError::crypto());
    }
    plain.resize(n);
    return plain;
}

}  // namespace kavelon_delivery
