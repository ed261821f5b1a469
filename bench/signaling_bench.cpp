// Session crypto and signalling messages, each beside the reference a general
// library gives for the same work on the same bytes.
#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>
#include <openssl/evp.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "kavelon_delivery/session_crypto.hpp"
#include "kavelon_signaling/message.hpp"

namespace {

// Needs at least one value in v. No repetition count is set in the registrations here, and the
// library reports statistics only for repeated runs, so the minimum appears when repetitions are
// requested on the command line.
double fastest(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

using kavelon_delivery::Key32;
using kavelon_delivery::SealedChunk;
using kavelon_delivery::StreamCrypto;

// A fixed key, bytes 0 to 31, given to both the StreamCrypto and the OpenSSL benchmarks so that
// runs are repeatable.
Key32 test_key() {
    Key32 k{};
    for (std::size_t i = 0; i < k.size(); ++i) k[i] = static_cast<std::uint8_t>(i);
    return k;
}

std::vector<std::uint8_t> payload(std::size_t n) {
    std::vector<std::uint8_t> p(n);
    // The cast keeps the low eight bits: i = 9 gives 279, stored as 23. As 31 is odd, all 256 byte
    // values appear before the pattern repeats.
    for (std::size_t i = 0; i < n; ++i) p[i] = static_cast<std::uint8_t>(i * 31);
    return p;
}

void BM_StreamSeal(benchmark::State& state) {
    // value() throws if the stream cannot be made, so a failed setup ends here and is not timed.
    const auto stream = StreamCrypto::create(test_key(), "session-id", "photo-file-1").value();
    const auto plain = payload(static_cast<std::size_t>(state.range(0)));
    std::uint64_t counter = 0;
    // The counter moves on with each call, so no two seals of this run share one. The result is a
    // new chunk, whose allocation is part of the time.
    for (auto _ : state) benchmark::DoNotOptimize(stream.seal(counter++, plain));
    // Counts plaintext bytes only, as the OpenSSL benchmarks do, so the rates stand side by side.
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_StreamSeal)->Arg(65512)->Arg(262120)->ComputeStatistics("min", fastest);

void BM_StreamOpen(benchmark::State& state) {
    const auto stream = StreamCrypto::create(test_key(), "session-id", "photo-file-1").value();
    // Sealed once, under counter 3, before timing starts. The loop opens this same chunk again and
    // again, which works only as long as open accepts a repeated counter.
    const SealedChunk chunk = stream.seal(3, payload(static_cast<std::size_t>(state.range(0)))).value();
    for (auto _ : state) benchmark::DoNotOptimize(stream.open(chunk));
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_StreamOpen)->Arg(65512)->Arg(262120)->ComputeStatistics("min", fastest);

// OpenSSL's ChaCha20-Poly1305 sealing the same bytes with a fresh output
// buffer and the same associated data length, context made per call.
void openssl_aead(benchmark::State& state, bool encrypt) {
    const Key32 key = test_key();
    const auto plain = payload(static_cast<std::size_t>(state.range(0)));
    // Sealing and opening must use the same associated data, key and iv; a difference in one of
    // them makes the tag check fail.
    std::vector<std::uint8_t> aad(33, 7);
    std::uint8_t iv[12] = {};
    std::uint8_t tag[16] = {};
    // Holds the ciphertext for the opening case. The tag is kept separately in `tag`, so the last
    // 16 bytes here stay unused.
    std::vector<std::uint8_t> sealed(plain.size() + 16);
    {
        // The scope frees this context before timing begins. The block runs for both directions,
        // though only opening reads its result.
        std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
        int len = 0;
        EVP_EncryptInit_ex(ctx.get(), EVP_chacha20_poly1305(), nullptr, key.data(), iv);
        // A null output pointer tells OpenSSL that these bytes are associated data. They have to
        // go in before the payload.
        EVP_EncryptUpdate(ctx.get(), nullptr, &len, aad.data(), static_cast<int>(aad.size()));
        EVP_EncryptUpdate(ctx.get(), sealed.data(), &len, plain.data(), static_cast<int>(plain.size()));
        // The tag can be read only after this call. A stream cipher holds back no partial block,
        // so nothing is written at the given position.
        EVP_EncryptFinal_ex(ctx.get(), sealed.data() + plain.size(), &len);
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_AEAD_GET_TAG, 16, tag);
    }
    for (auto _ : state) {
        std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
        std::vector<std::uint8_t> out(plain.size() + 16);
        int len = 0;
        // The last argument picks the direction, 1 for encrypting and 0 for decrypting, which lets
        // both benchmarks share the calls below.
        EVP_CipherInit_ex(ctx.get(), EVP_chacha20_poly1305(), nullptr, key.data(), iv, encrypt ? 1 : 0);
        EVP_CipherUpdate(ctx.get(), nullptr, &len, aad.data(), static_cast<int>(aad.size()));
        // Ciphertext and plaintext have equal length with this cipher, so plain.size() is right
        // both ways and leaves out the 16 spare bytes of `sealed`.
        EVP_CipherUpdate(ctx.get(), out.data(), &len, encrypt ? plain.data() : sealed.data(),
                         static_cast<int>(plain.size()));
        // When decrypting, the expected tag must be set before the final call, because that call
        // compares it and reports a mismatch through its return value.
        if (!encrypt) EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_AEAD_SET_TAG, 16, tag);
        benchmark::DoNotOptimize(EVP_CipherFinal_ex(ctx.get(), out.data() + plain.size(), &len));
        // When encrypting, the tag exists only after the final call. It goes right behind the
        // ciphertext: for 65,512 bytes at offset 65,512, which fills the 65,528-byte buffer.
        if (encrypt) EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_AEAD_GET_TAG, 16, out.data() + plain.size());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
void BM_OpenSslChaChaSeal(benchmark::State& state) { openssl_aead(state, true); }
void BM_OpenSslChaChaOpen(benchmark::State& state) { openssl_aead(state, false); }
BENCHMARK(BM_OpenSslChaChaSeal)->Arg(65512)->Arg(262120)->ComputeStatistics("min", fastest);
BENCHMARK(BM_OpenSslChaChaOpen)->Arg(65512)->Arg(262120)->ComputeStatistics("min", fastest);

// Input shared by both message benchmarks: one large offer and 32 small candidates, 33 messages in
// all, with the array text made from them.
struct MessageSet {
    std::vector<kavelon_signaling::SignalingMessage> messages;
    std::string json_text;  // the messages as one array, in our form

    MessageSet() {
        using kavelon_signaling::SignalingMessage;
        // A line adds 57 bytes and the loop ends once 16,320 is reached, so the text has 287 lines
        // and 16,359 bytes, just below 16,384.
        std::string sdp;
        while (sdp.size() < 16384 - 64) sdp += "a=candidate:1 1 udp 2122260223 127.0.0.1 50000 typ host\r\n";
        messages.push_back({SignalingMessage::Offer{"session-abc_123", kavelon_signaling::Bytes(32, 200), sdp}});
        // This is JSON text itself, but the message carries it as plain bytes.
        const std::string cand =
            R"({"candidate":"candidate:1 1 udp 2122260223 127.0.0.1 50000 typ host","sdpMid":"0","sdpMLineIndex":0})";
        for (int i = 0; i < 32; ++i)
            messages.push_back({SignalingMessage::Candidate{"session-abc_123", {cand.begin(), cand.end()}}});
        json_text = "[";
        for (std::size_t i = 0; i < messages.size(); ++i) {
            // The comma goes before an element and is left out for the first, so the array has no
            // trailing comma, which JSON forbids.
            if (i) json_text += ",";
            kavelon_signaling::append_json(json_text, messages[i]);
        }
        json_text += "]";
    }
};

void BM_SignalingMessagesWriteAndRead(benchmark::State& state) {
    const MessageSet set;
    for (auto _ : state) {
        std::string out = "[";
        for (std::size_t i = 0; i < set.messages.size(); ++i) {
            if (i) out += ",";
            kavelon_signaling::append_json(out, set.messages[i]);
        }
        out += "]";
        kavelon_base::JsonReader reader(out);
        std::vector<kavelon_signaling::SignalingMessage> back;
        reader.begin_array("messages");
        while (reader.next_element()) {
            kavelon_signaling::SignalingMessage m;
            // A message that cannot be read ends the loop early. `back` is then shorter, and its
            // length is not checked.
            if (!kavelon_signaling::read_message(reader, m)) break;
            back.push_back(std::move(m));
        }
        benchmark::DoNotOptimize(back.data());
    }
    // The text is counted once although it is both written and read. The nlohmann benchmark counts
    // the same size, so the two rates are comparable.
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(set.json_text.size()));
}
BENCHMARK(BM_SignalingMessagesWriteAndRead)->ComputeStatistics("min", fastest);

void BM_NlohmannSameMessagesDumpAndParse(benchmark::State& state) {
    const MessageSet set;
    // Parsed from the text append_json made, before the loop, so the reference handles the same
    // messages. nlohmann sorts object keys, so its dump may order them differently.
    const nlohmann::json value = nlohmann::json::parse(set.json_text);
    for (auto _ : state) {
        const std::string out = value.dump();
        benchmark::DoNotOptimize(nlohmann::json::parse(out));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(set.json_text.size()));
}
BENCHMARK(BM_NlohmannSameMessagesDumpAndParse)->ComputeStatistics("min", fastest);

void BM_ConfirmationOfOneSession(benchmark::State& state) {
    // The other side's pair is made once, outside the loop. The time per iteration covers one new
    // pair, one shared key and one confirmation code.
    const auto peer = kavelon_delivery::EphemeralKeypair::generate();
    for (auto _ : state) {
        const auto mine = kavelon_delivery::EphemeralKeypair::generate();
        const auto key = mine.shared_key(peer.public_key(), mine.public_key(), peer.public_key());
        benchmark::DoNotOptimize(key->confirmation_code("session-abc_123"));
    }
}
BENCHMARK(BM_ConfirmationOfOneSession)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", fastest);

}  // namespace
