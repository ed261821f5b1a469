/*
 * Pins the JSON form of signalling messages in both directions through to_json and
 * message_from_json. Written text is compared character by character, random contents are sent
 * round trip, and reading is tried with shuffled members, positional arrays and a table of inputs
 * that must be refused. The tests share no state beyond two small helpers that build a key and its
 * expected array text.
 */
#include "kavelon_signaling/message.hpp"

#include <gtest/gtest.h>

#include <random>

namespace kavelon_signaling {
namespace {

// Each byte equals its index, so a lost or swapped byte shows in the comparison.
Bytes key_0_to_31() {
    Bytes key(32);
    for (std::size_t i = 0; i < key.size(); ++i) key[i] = static_cast<std::uint8_t>(i);
    return key;
}

// Builds the expected array without the writer under test, so a fault there cannot hide in the
// expectation.
std::string json_bytes(const Bytes& b) {
    std::string out = "[";
    for (std::size_t i = 0; i < b.size(); ++i) out += (i ? "," : "") + std::to_string(b[i]);
    return out + "]";
}

TEST(SignalingMessageJson, OfferIsWrittenCompactInFixedKeyOrder) {
    // The sdp holds real line breaks, which must come out as the escapes \r and \n.
    const SignalingMessage offer{SignalingMessage::Offer{"s-1", key_0_to_31(), "v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\n"}};
    EXPECT_EQ(to_json(offer), "{\"kind\":\"offer\",\"session_id\":\"s-1\",\"public_key\":" + json_bytes(key_0_to_31()) +
                                  ",\"sdp\":\"v=0\\r\\no=- 1 1 IN IP4 127.0.0.1\\r\\n\"}");
}

TEST(SignalingMessageJson, CandidateCarriesItsJsonTextAsByteValues) {
    const std::string text = R"({"candidate":"a"})";
    const SignalingMessage c{SignalingMessage::Candidate{"x", Bytes(text.begin(), text.end())}};
    // The 17 characters of text become 17 numbers: the opening brace is 123, a quote 34, the
    // letter c 99. The nested JSON is therefore not escaped as a string.
    EXPECT_EQ(to_json(c), R"({"kind":"candidate","session_id":"x","candidate":[123,34,99,97,110,100,105,100,97,116,101,34,58,34,97,34,125]})");
    // No bytes are written as [], not null or a left-out key.
    const SignalingMessage empty{SignalingMessage::Answer{"x", {}, "s"}};
    EXPECT_EQ(to_json(empty), R"({"kind":"answer","session_id":"x","public_key":[],"sdp":"s"})");
}

TEST(SignalingMessageJson, RandomMessagesReadBackEqual) {
    // The fixed seed gives the same messages on each run, so a failure can be repeated.
    std::mt19937 rng(7);
    // Mixes quotes, backslash, control characters and JSON punctuation, the characters a faulty
    // writer or reader would trip over. It is drawn from byte by byte, so a Cyrillic letter can be
    // split.
    const std::string alphabet = std::string("ab\"\\\x01\x1f\n\t ") + "Привет" + "{}[]:,";
    auto text = [&] {
        std::string s;
        // Lengths run from 0 to 39, and from 0 to 63 for the bytes below, so empty values can come
        // up too.
        const auto n = rng() % 40;
        for (unsigned i = 0; i < n; ++i) s.push_back(alphabet[rng() % alphabet.size()]);
        return s;
    };
    auto bytes = [&] {
        Bytes b(rng() % 64);
        for (auto& x : b) x = static_cast<std::uint8_t>(rng());
        return b;
    };
    for (int i = 0; i < 300; ++i) {
        SignalingMessage m;
        // Takes the three kinds in turn, 100 messages of each.
        switch (i % 3) {
            case 0: m.value = SignalingMessage::Offer{text(), bytes(), text()}; break;
            case 1: m.value = SignalingMessage::Answer{text(), bytes(), text()}; break;
            default: m.value = SignalingMessage::Candidate{text(), bytes()}; break;
        }
        // Cut Cyrillic may leave broken UTF-8, which the writer replaces: compare the second round.
        const auto once = message_from_json(to_json(m));
        ASSERT_TRUE(once.has_value()) << to_json(m);
        const auto twice = message_from_json(to_json(*once));
        ASSERT_TRUE(twice.has_value());
        EXPECT_EQ(*once, *twice);
    }
    // Here the Cyrillic letters are whole, so nothing is replaced and the first round must already
    // be equal.
    const SignalingMessage exact{SignalingMessage::Offer{"id_1", key_0_to_31(), "Привет \"q\" \\ \x02"}};
    EXPECT_EQ(message_from_json(to_json(exact)).value(), exact);
}

TEST(SignalingMessageJson, KindMayStandAnywhereAndOtherVariantsKeysAreIgnored) {
    // Kind first is read in one pass, kind last in two; both must give the same message.
    const auto first = message_from_json(R"({"kind":"offer","session_id":"a","public_key":[1,2],"sdp":"x"})");
    const auto last = message_from_json(R"({"sdp":"x","public_key":[1,2],"session_id":"a","kind":"offer"})");
    ASSERT_TRUE(first && last);
    EXPECT_EQ(*first, *last);
    // An offer has no "candidate" key, so its value is skipped unread although a string would be
    // wrong for a byte array.
    const auto offer = message_from_json(R"({"kind":"offer","session_id":"a","public_key":[1],"sdp":"x","candidate":"junk"})");
    ASSERT_TRUE(offer);
    EXPECT_TRUE(std::holds_alternative<SignalingMessage::Offer>(offer->value));
    // The same rule in the two-pass path: sdp holds a number, which a candidate does not look at.
    const auto cand = message_from_json(R"({"sdp":5,"kind":"candidate","session_id":"a","candidate":[7]})");
    ASSERT_TRUE(cand);
    EXPECT_EQ(std::get<SignalingMessage::Candidate>(cand->value).candidate, Bytes{7});
}

TEST(SignalingMessageJson, PositionalFormIsRead) {
    const auto offer = message_from_json(R"(["answer","a",[9],"sdp"])");
    ASSERT_TRUE(offer);
    EXPECT_EQ(*offer, (SignalingMessage{SignalingMessage::Answer{"a", {9}, "sdp"}}));
    const auto cand = message_from_json(R"(["candidate","a",[1,2]])");
    ASSERT_TRUE(cand);
    // One element short, then one too many, then no kind at all: the length must fit the kind
    // exactly.
    EXPECT_FALSE(message_from_json(R"(["candidate","a"])"));
    EXPECT_FALSE(message_from_json(R"(["candidate","a",[1],"more"])"));
    EXPECT_FALSE(message_from_json(R"([])"));
}

TEST(SignalingMessageJson, MalformedMessagesAreRefused) {
    // The cases that open with "kind" go through the single pass, while those that open with "sdp"
    // or "session_id" need the two-pass path. Duplicates, bad byte values and a missing kind must
    // be refused whichever path reads them.
    const char* cases[] = {
        R"({"kind":"Offer","session_id":"a","public_key":[1],"sdp":"x"})",
        R"({"session_id":"a","public_key":[1],"sdp":"x"})",
        R"({"kind":"offer","kind":"offer","session_id":"a","public_key":[1],"sdp":"x"})",
        R"({"kind":"offer","session_id":"a","session_id":"a","public_key":[1],"sdp":"x"})",
        R"({"kind":"offer","session_id":null,"public_key":[1],"sdp":"x"})",
        R"({"kind":"offer","session_id":"a","public_key":[1],"sdp":null})",
        R"({"kind":"offer","session_id":"a","public_key":[256],"sdp":"x"})",
        R"({"kind":"offer","session_id":"a","public_key":[-1],"sdp":"x"})",
        R"({"kind":"offer","session_id":"a","public_key":[1.5],"sdp":"x"})",
        R"({"kind":"offer","session_id":"a","public_key":"AQ==","sdp":"x"})",
        R"({"kind":"offer","session_id":"a","sdp":"x"})",
        R"({"kind":"candidate","session_id":"a"})",
        R"({"kind":1,"session_id":"a","candidate":[]})",
        R"({"kind":"offer","session_id":7,"public_key":[1],"sdp":"x"})",
        R"({"sdp":"x","sdp":"y","public_key":[1],"session_id":"a","kind":"offer"})",
        R"({"sdp":"x","public_key":[1],"session_id":"a","kind":"offer","kind":"offer"})",
        R"({"sdp":"x","public_key":[300],"session_id":"a","kind":"offer"})",
        R"({})",
        R"("offer")",
        R"({"kind":"candidate","session_id":"a","candidate":[1]} x)",
    };
    // The text is printed on failure to show which case was accepted.
    for (const char* text : cases) EXPECT_FALSE(message_from_json(text).has_value()) << text;
}

TEST(SignalingMessageJson, KeyLengthIsNotTheFormatsConcern) {
    // One byte either side of the 32 that a session demands. The reader lets both through, and
    // checked_description in the session refuses them.
    for (std::size_t n : {31u, 33u}) {
        const Bytes key(n, 5);
        const auto m = message_from_json(R"({"kind":"offer","session_id":"a","public_key":)" + json_bytes(key) +
                                         R"(,"sdp":"x"})");
        ASSERT_TRUE(m) << n;
        EXPECT_EQ(std::get<SignalingMessage::Offer>(m->value).public_key, key);
    }
}

}  // namespace
}  // namespace kavelon_signaling
