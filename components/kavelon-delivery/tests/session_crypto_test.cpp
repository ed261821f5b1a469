/*
 * Checks key agreement, confirmation codes and chunk sealing against independent calculations and
 * published vectors. An HKDF written here over plain HMAC is first proved on an RFC case, then
 * used to predict the keys and codes the production code must derive. Sealing is compared with
 * libsodium's one-call function and with fixed bytes, so a change to a label, nonce or AAD layout
 * that would stop two peers understanding each other fails here.
 */
#include "kavelon_delivery/session_crypto.hpp"

#include <gtest/gtest.h>
#include <openssl/hmac.h>
#include <sodium.h>

#include <set>
#include <string>

namespace kavelon_delivery {
namespace {

// Reads two digits at a time; a leftover odd digit is ignored, and a pair that does not start with
// a hex digit makes stoi throw.
std::vector<std::uint8_t> hex(std::string_view text) {
    std::vector<std::uint8_t> out;
    for (std::size_t i = 0; i + 1 < text.size(); i += 2)
        out.push_back(static_cast<std::uint8_t>(std::stoi(std::string(text.substr(i, 2)), nullptr, 16)));
    return out;
}

// The text must decode to at most 32 bytes, as the copy is bounded only by its source. Shorter
// input leaves the tail zero.
Key32 key32(std::string_view text) {
    Key32 k{};
    const auto b = hex(text);
    std::copy(b.begin(), b.end(), k.begin());
    return k;
}

// A view, not a copy, so the string must outlive the span.
std::span<const std::uint8_t> bytes(std::string_view s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// HKDF-SHA256 by another route: RFC 5869 written out over plain HMAC.
std::vector<std::uint8_t> plain_hkdf(std::span<const std::uint8_t> salt, std::span<const std::uint8_t> ikm,
                                     std::span<const std::uint8_t> info, std::size_t length) {
    std::uint8_t prk[32];
    unsigned prk_len = 0;
    const std::uint8_t zero[32] = {};
    // HKDF defines a missing salt as one hash length of zero bytes.
    if (salt.empty()) salt = zero;
    HMAC(EVP_sha256(), salt.data(), static_cast<int>(salt.size()), ikm.data(), ikm.size(), prk, &prk_len);
    std::vector<std::uint8_t> okm, t;
    // Each block hashes the previous block, the info and a counter starting at 1; the first round
    // has no previous block. For 42 bytes it makes two blocks, 64 bytes, and trims them. The
    // counter is a single byte, so length must not exceed 255 * 32 = 8160.
    for (std::uint8_t i = 1; okm.size() < length; ++i) {
        std::vector<std::uint8_t> msg = t;
        msg.insert(msg.end(), info.begin(), info.end());
        msg.push_back(i);
        std::uint8_t block[32];
        unsigned n = 0;
        HMAC(EVP_sha256(), prk, 32, msg.data(), msg.size(), block, &n);
        t.assign(block, block + 32);
        okm.insert(okm.end(), t.begin(), t.end());
    }
    okm.resize(length);
    return okm;
}

// Anchors the helper itself, since later tests take its output as the expected value.
TEST(PlainHkdf, MatchesTheRfcsFirstCase) {
    const auto okm = plain_hkdf(hex("000102030405060708090a0b0c"), std::vector<std::uint8_t>(22, 0x0b),
                                hex("f0f1f2f3f4f5f6f7f8f9"), 42);
    EXPECT_EQ(okm, hex("3cb25f25faacd57a90434f64d0362f2a2d2d0a90cf1a5a4c5db02d56ecc4c5bf34007208d5b887185865"));
}

// The X25519 example key pairs, with the raw shared secret both sides must reach before any key
// derivation.
struct Rfc7748 {
    Key32 alice_secret = key32("7707424a079a42c75475c4f8a03391df5bd0a774af47a81c34a6d18b90bf13eb");
    Key32 alice_public = key32("8520f0098930a754748b7ddcb43ef75a0dbf3a0d26381af4eba4a98eaa9b4e6a");
    Key32 bob_secret = key32("5dafade0eaed6963904de9d7bc9a6208e7f665b912b9747ce6c2049c571ebee6");
    Key32 bob_public = key32("de9edb7d7b7dc1b4d35b61c2ece435373f8343c85b78674dadfc7e146f882b4f");
    std::vector<std::uint8_t> shared = hex("4a5d9d5ba4ce2de1728e3bf480350f25e07e21c947d19e3376f09b3c1e161742");
};

TEST(SessionCryptoKeys, BothSidesDeriveTheSameKeyAsAPlainHkdf) {
    const Rfc7748 v;
    const auto host = EphemeralKeypair::from_secret(v.alice_secret);  // made the offer
    const auto joiner = EphemeralKeypair::from_secret(v.bob_secret);  // answered
    EXPECT_EQ(host.public_key(), v.alice_public);
    EXPECT_EQ(joiner.public_key(), v.bob_public);
    // The arguments are the peer's key, then the offer key, then the answer key. The last two keep
    // the same order on both sides, because they enter the derivation and must not depend on who
    // is calling.
    const auto a = host.shared_key(v.bob_public, v.alice_public, v.bob_public);
    const auto b = joiner.shared_key(v.alice_public, v.alice_public, v.bob_public);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(*a, *b);
    // The info is the label followed by the offer key and the answer key, which ties the result to
    // this exchange as well as to the shared secret.
    std::vector<std::uint8_t> info(kChunkKeyLabel.begin(), kChunkKeyLabel.end());
    info.insert(info.end(), v.alice_public.begin(), v.alice_public.end());
    info.insert(info.end(), v.bob_public.begin(), v.bob_public.end());
    const auto expected = plain_hkdf({}, v.shared, info, 32);
    EXPECT_EQ(std::vector<std::uint8_t>(a->stream_key.begin(), a->stream_key.end()), expected);
    EXPECT_EQ(a->confirmation_key, a->stream_key);
    // Swapped offer and answer keys name another exchange.
    EXPECT_NE(host.shared_key(v.bob_public, v.bob_public, v.alice_public)->stream_key, a->stream_key);
}

TEST(SessionCryptoKeys, LowOrderPeerKeysAreRefused) {
    const auto pair = EphemeralKeypair::generate();
    Key32 one{};
    one[0] = 1;
    // An order-8 point of the curve.
    const Key32 order8 = key32("e0eb7a7c3b41b8ae1656e3faf19fc46ada098deb9c32b1fd866205165f49b800");
    // Points of small order give an all-zero shared secret whatever the own secret is, so a random
    // key pair serves as well as a fixed one. Accepting them would let a peer force a predictable
    // key.
    for (const Key32& bad : {Key32{}, one, order8}) {
        const auto key = pair.shared_key(bad, pair.public_key(), bad);
        ASSERT_FALSE(key);
        EXPECT_EQ(key.error().to_string(), "cryptographic operation failed");
    }
}

TEST(SessionCryptoKeys, PeerKeysTopBitIsIgnored) {
    const Rfc7748 v;
    const auto host = EphemeralKeypair::from_secret(v.alice_secret);
    Key32 high = v.bob_public;
    // Keys are little-endian, so this is the top bit of the whole number, which X25519 masks off.
    // The offer and answer arguments stay unmodified; otherwise the info would differ and so would
    // the derived keys.
    high[31] |= 0x80;
    EXPECT_EQ(host.shared_key(high, v.alice_public, v.bob_public)->stream_key,
              host.shared_key(v.bob_public, v.alice_public, v.bob_public)->stream_key);
}

TEST(SessionCryptoCode, FollowsTheCodeRuleAndKeepsLeadingZeros) {
    SessionKey key;
    for (std::size_t i = 0; i < 32; ++i) key.confirmation_key[i] = static_cast<std::uint8_t>(i * 7);
    bool saw_leading_zero = false;
    std::set<std::string> codes;
    // The key and the ids are fixed, so each run sees the same 400 codes. About one in ten should
    // start with a zero, enough to exercise the padding.
    for (int i = 0; i < 400; ++i) {
        const std::string id = "session-" + std::to_string(i);
        std::vector<std::uint8_t> info(kConfirmationLabel.begin(), kConfirmationLabel.end());
        info.insert(info.end(), id.begin(), id.end());
        const auto okm = plain_hkdf({}, key.confirmation_key, info, 8);
        // The first four bytes form a big-endian number, reduced to six digits. Bytes 00 0F 42 41
        // would be 1000001, giving the code "000001".
        const std::uint32_t n = (std::uint32_t{okm[0]} << 24) | (okm[1] << 16) | (okm[2] << 8) | okm[3];
        char expected[8];
        std::snprintf(expected, sizeof expected, "%06u", n % 1000000u);
        const std::string code = key.confirmation_code(id);
        ASSERT_EQ(code, expected) << id;
        ASSERT_EQ(code.size(), 6u);
        EXPECT_EQ(code, key.confirmation_code(id));
        saw_leading_zero = saw_leading_zero || code[0] == '0';
        codes.insert(code);
    }
    EXPECT_TRUE(saw_leading_zero);
    // The margin below 400 leaves room for chance collisions among a million possible codes.
    EXPECT_GT(codes.size(), 390u);  // different ids, different codes
}

TEST(StreamCryptoSeal, XChaChaMatchesTheDraftVectorAndLibsodium) {
    // draft-irtf-cfrg-xchacha, appendix A.3.1, through our composition.
    const Key32 key = key32("808182838485868788898a8b8c8d8e8f909192939495969798999a9b9c9d9e9f");
    const auto nonce = hex("404142434445464748494a4b4c4d4e4f5051525354555657");
    const auto aad = hex("50515253c0c1c2c3c4c5c6c7");
    const std::string plain =
        "Ladies and Gentlemen of the class of '99: If I could offer you only one tip for the future, sunscreen "
        "would be it.";
    // Sixteen extra bytes hold the authentication tag, which follows the ciphertext.
    std::vector<std::uint8_t> ours(plain.size() + 16);
    unsigned long long len = 0;
    ASSERT_EQ(crypto_aead_xchacha20poly1305_ietf_encrypt(ours.data(), &len, bytes(plain).data(), plain.size(),
                                                         aad.data(), aad.size(), nullptr, nonce.data(), key.data()),
              0);
    EXPECT_EQ(ours, hex("bd6d179d3e83d43b9576579493c0e939572a1700252bfaccbed2902c21396cbb731c7f1b0b4aa6440bf3a82f4eda"
                        "7e39ae64c6708c54c216cb96b72e1213b4522f8c9ba40db5d945b11b69b982c1bb9e3f3fac2bc369488f76b2383565"
                        "d3fff921f9664c97637da9768812f615c68b13b52ec0875924c1c7987947deafd8780acf49"));
    // Our sealing of a chunk equals libsodium's one-call form with our nonce and AAD.
    const auto stream = StreamCrypto::create(key, "sid", "photo-file-3").value();
    const auto chunk = stream.seal(41, bytes(plain)).value();
    // The nonce and AAD come from the stream under test, so this comparison covers the cipher
    // alone. Their derivation is pinned by the fixed bytes in the tests that follow.
    const auto n = stream.nonce_for(41);
    const auto a = stream.aad_for(41);
    std::vector<std::uint8_t> reference(plain.size() + 16);
    crypto_aead_xchacha20poly1305_ietf_encrypt(reference.data(), &len, bytes(plain).data(), plain.size(), a.data(),
                                               a.size(), nullptr, n.data(), key.data());
    EXPECT_EQ(chunk.sealed, reference);
}

TEST(StreamCryptoSeal, KnownChunkAndWhatDoesNotOpen) {
    Key32 key{};
    for (std::size_t i = 0; i < 32; ++i) key[i] = static_cast<std::uint8_t>(i);
    const auto manifest = StreamCrypto::create(key, "Abc-123_xyz", "photo-manifest").value();
    // Pins the prefix derived from the key, session id and label.
    EXPECT_EQ(std::vector<std::uint8_t>(manifest.nonce_prefix().begin(), manifest.nonce_prefix().end()),
              hex("b96292fa4c05e85a6180034f8f19495f"));
    const auto chunk = manifest.seal(0, bytes(R"({"files":[]})")).value();
    // 12 bytes of plaintext plus the 16-byte tag make 28.
    EXPECT_EQ(chunk.sealed, hex("204707195454cf45854a5fb8063429022c8f31530623dfc72cb1ac27"));
    EXPECT_EQ(manifest.open(chunk).value(), std::vector<std::uint8_t>(bytes(R"({"files":[]})").begin(),
                                                                      bytes(R"({"files":[]})").end()));

    // Same key, but another label here and another session id below. Either difference must be
    // enough to keep a chunk from opening, so chunks cannot be moved between streams or sessions.
    const auto file = StreamCrypto::create(key, "Abc-123_xyz", "photo-file-0").value();
    const auto other_session = StreamCrypto::create(key, "Abc-123_xyz2", "photo-manifest").value();
    EXPECT_FALSE(file.open(chunk));
    EXPECT_FALSE(other_session.open(chunk));
    // The right bytes under the wrong counter: a chunk cannot be moved to another position in its
    // own stream.
    EXPECT_FALSE(manifest.open(SealedChunk{1, chunk.sealed}));
    // Flips one bit in every byte, tag included. All failures give the same error text, so it does
    // not reveal which part was wrong.
    for (std::size_t i = 0; i < chunk.sealed.size(); ++i) {
        SealedChunk flipped = chunk;
        flipped.sealed[i] ^= 0x01;
        const auto opened = manifest.open(flipped);
        ASSERT_FALSE(opened) << i;
        EXPECT_EQ(opened.error().to_string(), "cryptographic operation failed");
    }
    // Shorter than the tag, so it has to be refused before any length is computed by subtracting
    // 16.
    EXPECT_FALSE(manifest.open(SealedChunk{0, {1, 2, 3}}));
    // Three streams, three nonces at counter 0.
    const auto ack = StreamCrypto::create(key, "Abc-123_xyz", "photo-ack-0").value();
    // The streams share one key, and repeating a nonce under one key would break the cipher's
    // secrecy, so the labels have to keep the nonces apart.
    const std::set<std::array<std::uint8_t, 24>> nonces = {manifest.nonce_for(0), file.nonce_for(0), ack.nonce_for(0)};
    EXPECT_EQ(nonces.size(), 3u);
}

TEST(StreamCryptoSeal, EmptyPlaintextEmptySessionAndEmptyLabel) {
    const Key32 key{};
    const auto stream = StreamCrypto::create(key, "", "x").value();
    const auto chunk = stream.seal(5, {}).value();
    // With no plaintext only the tag remains, and opening it gives an empty result rather than an
    // error.
    EXPECT_EQ(chunk.sealed.size(), 16u);
    EXPECT_TRUE(stream.open(chunk).value().empty());
    const auto aad = stream.aad_for(5);
    // With an empty session id the AAD is a zero byte, the label and the counter as eight
    // big-endian bytes: 1 + 1 + 8 = 10.
    EXPECT_EQ(aad, (std::vector<std::uint8_t>{0x00, 'x', 0, 0, 0, 0, 0, 0, 0, 5}));
    // An empty label is refused on creation, unlike the empty session id above.
    const auto refused = StreamCrypto::create(key, "sid", "");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().to_string(), "cryptographic operation failed");
}

}  // namespace
}  // namespace kavelon_delivery
