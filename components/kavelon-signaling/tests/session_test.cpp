/*
 * Drives SignalingSession through creation, handshake, size limits and endings, with a clock the
 * tests set by hand. The message helpers have defaults that a session named "sess" accepts in the
 * right state, so a test changes just the part it is about. The empty braces passed for the limits
 * take their defaults, and the expected numbers pin them: 128 id bytes, 120 seconds, 16384 sdp
 * bytes, 1024 candidate bytes and 32 candidates. Changing a default means changing these tests as
 * well.
 */
#include "kavelon_signaling/session.hpp"

#include <gtest/gtest.h>

namespace kavelon_signaling {
namespace {

struct TestClock final : Clock {
    // Tests assign this between calls. The session is handed the clock on each call, so the new
    // time counts at once.
    std::uint64_t now = 1000;
    std::uint64_t now_unix() const override { return now; }
};

// Keys differ only in their fill value, which lets a test tell which one was recorded.
PublicKey key(std::uint8_t fill) {
    PublicKey k;
    k.fill(fill);
    return k;
}

// The fill of 1 makes the default key equal to key(1).
SignalingMessage offer_msg(std::string id, std::size_t key_bytes = 32, std::string sdp = "v=0") {
    return {SignalingMessage::Offer{std::move(id), Bytes(key_bytes, 1), std::move(sdp)}};
}
SignalingMessage answer_msg(std::string id, std::uint8_t fill = 2) {
    return {SignalingMessage::Answer{std::move(id), Bytes(32, fill), "v=0"}};
}
SignalingMessage candidate_msg(std::string id, std::size_t bytes = 10) {
    // The session looks at the size of a candidate and not at its content, so any filler byte will
    // do.
    return {SignalingMessage::Candidate{std::move(id), Bytes(bytes, '{')}};
}

struct Fixture : ::testing::Test {
    TestClock clock;
    // Each call makes a new session created at the clock's present time; value() throws if
    // creation is refused.
    SignalingSession host() { return SignalingSession::create_with_id("sess", {}, clock).value(); }
    SignalingSession joiner() { return SignalingSession::join_with_id("sess", {}, clock).value(); }
    SignalingSession negotiating_host() {
        auto s = host();
        // EXPECT is used because the ASSERT macros return void and cannot stand in a function that
        // returns a session.
        EXPECT_TRUE(s.offer("v=0", key(1), clock));
        EXPECT_TRUE(s.accept(answer_msg("sess"), clock));
        return s;
    }
};

using SessionTest = Fixture;

TEST_F(SessionTest, IdLengthsAndJoinerAlphabet) {
    // The longest id allowed; 129 bytes and the empty id below fall just outside the range.
    const std::string max(128, 'a');
    EXPECT_TRUE(SignalingSession::create_with_id(max, {}, clock));
    EXPECT_TRUE(SignalingSession::join_with_id(max, {}, clock));
    for (const std::string& bad : {std::string(129, 'a'), std::string()}) {
        EXPECT_EQ(SignalingSession::create_with_id(bad, {}, clock).error(), SignalingError::Malformed);
        EXPECT_EQ(SignalingSession::join_with_id(bad, {}, clock).error(), SignalingError::Malformed);
    }
    // Each id has at least one byte outside letters, digits, '-' and '_'. The last one, "a.b", is
    // accepted for a host further down.
    for (const char* bad : {"a/b", "a?b", "a b", "ключ", "a.b"})
        EXPECT_EQ(SignalingSession::join_with_id(bad, {}, clock).error(), SignalingError::Malformed) << bad;
    EXPECT_TRUE(SignalingSession::join_with_id("Az09-_", {}, clock));
    // The host takes the service's id as issued.
    EXPECT_TRUE(SignalingSession::create_with_id("a.b", {}, clock));
}

TEST_F(SessionTest, ExpiresAtTheWholeTtl) {
    auto s = joiner();
    EXPECT_EQ(s.created_at(), 1000u);
    // One second before creation: the elapsed time is -1, which must not count as expired.
    clock.now = 999;
    EXPECT_TRUE(s.accept(offer_msg("sess"), clock));
    // 119 seconds after creation, the last second in which the session lives.
    clock.now = 1119;
    EXPECT_TRUE(s.accept(candidate_msg("sess"), clock));
    // 120 seconds have passed, which reaches the ttl and ends the session.
    clock.now = 1120;
    EXPECT_EQ(s.accept(candidate_msg("sess"), clock).error(), SignalingError::Expired);
    EXPECT_EQ(s.state(), SignalingState::Expired);
    // Back inside the lifetime, yet the session stays expired because the state was stored.
    clock.now = 1000;
    EXPECT_EQ(s.answer("v=0", key(2), clock).error(), SignalingError::Expired);
}

TEST_F(SessionTest, HandshakeOrderOnBothSides) {
    auto h = host();
    // An idle host can do nothing but offer: an answer or a candidate comes too early, and
    // answering is the joiner's part.
    EXPECT_EQ(h.accept(answer_msg("sess"), clock).error(), SignalingError::OutOfOrder);
    EXPECT_EQ(h.accept(candidate_msg("sess"), clock).error(), SignalingError::OutOfOrder);
    EXPECT_EQ(h.answer("v=0", key(1), clock).error(), SignalingError::OutOfOrder);
    const auto sent = h.offer("v=0", key(1), clock);
    ASSERT_TRUE(sent);
    EXPECT_EQ(*sent, (SignalingMessage{SignalingMessage::Offer{"sess", Bytes(32, 1), "v=0"}}));
    // The host is now in OfferSent, so neither a second offer of its own nor one from the other
    // side fits.
    EXPECT_EQ(h.offer("v=0", key(1), clock).error(), SignalingError::OutOfOrder);
    EXPECT_EQ(h.accept(offer_msg("sess"), clock).error(), SignalingError::OutOfOrder);
    // The fill of 7 marks this key, so the check after the refused answer with 9 can show which
    // one was kept.
    EXPECT_TRUE(h.accept(answer_msg("sess", 7), clock));
    EXPECT_EQ(h.state(), SignalingState::Negotiating);
    // A late answer never replaces the agreed key.
    EXPECT_EQ(h.accept(answer_msg("sess", 9), clock).error(), SignalingError::OutOfOrder);
    EXPECT_EQ(h.recorded_answer()->public_key, key(7));

    auto j = joiner();
    EXPECT_EQ(j.offer("v=0", key(1), clock).error(), SignalingError::OutOfOrder);
    EXPECT_EQ(j.accept(answer_msg("sess"), clock).error(), SignalingError::OutOfOrder);
    EXPECT_TRUE(j.accept(offer_msg("sess"), clock));
    EXPECT_EQ(j.state(), SignalingState::OfferReceived);
    EXPECT_EQ(j.accept(offer_msg("sess"), clock).error(), SignalingError::OutOfOrder);
    // The joiner takes candidates as soon as it has the offer, before it has answered.
    EXPECT_TRUE(j.accept(candidate_msg("sess"), clock));
    ASSERT_TRUE(j.answer("v=0", key(3), clock));
    EXPECT_EQ(j.state(), SignalingState::Negotiating);
    EXPECT_EQ(j.recorded_offer()->public_key, key(1));
}

TEST_F(SessionTest, SizeBoundsAtAndPastTheirLimits) {
    struct Case {
        std::size_t key_bytes;
        std::size_t sdp_bytes;
        bool ok;
    };
    // The first case sits on both limits. Each of the others breaks a single bound: sdp too long,
    // sdp empty, key too short, key too long.
    for (const Case c : {Case{32, 16384, true}, Case{32, 16385, false}, Case{32, 0, false}, Case{31, 10, false},
                         Case{33, 10, false}}) {
        auto j = joiner();
        const auto r = j.accept(offer_msg("sess", c.key_bytes, std::string(c.sdp_bytes, 's')), clock);
        EXPECT_EQ(r.has_value(), c.ok) << c.key_bytes << " " << c.sdp_bytes;
        if (!c.ok) {
            EXPECT_EQ(r.error(), SignalingError::Malformed);
            // A refused offer must not move the state, so the joiner can still take a good one.
            EXPECT_EQ(j.state(), SignalingState::Idle);
        }
    }
    auto h = host();
    // The same host is used for all three offers: the two refused ones leave it Idle, and so the
    // third can succeed.
    EXPECT_EQ(h.offer(std::string(16385, 's'), key(1), clock).error(), SignalingError::Malformed);
    EXPECT_EQ(h.offer("", key(1), clock).error(), SignalingError::Malformed);
    EXPECT_TRUE(h.offer(std::string(16384, 's'), key(1), clock));
    // The offer has been sent, so candidates are in order here and only their size is judged. The
    // allowed range is 1 to 1024 bytes.
    EXPECT_EQ(h.accept(candidate_msg("sess", 1025), clock).error(), SignalingError::Malformed);
    EXPECT_EQ(h.accept(candidate_msg("sess", 0), clock).error(), SignalingError::Malformed);
    EXPECT_TRUE(h.accept(candidate_msg("sess", 1024), clock));
}

TEST_F(SessionTest, ThirtyThirdCandidateIsRefusedAndTheCountStays) {
    auto h = negotiating_host();
    // Fills the allowance exactly; ASSERT stops at the first refusal and prints its index.
    for (int i = 0; i < 32; ++i) ASSERT_TRUE(h.accept(candidate_msg("sess"), clock)) << i;
    EXPECT_EQ(h.accept(candidate_msg("sess"), clock).error(), SignalingError::TooManyCandidates);
    // The refusal comes before the increment, so the count stays at 32 and the session goes on.
    EXPECT_EQ(h.remote_candidates(), 32u);
    EXPECT_EQ(h.state(), SignalingState::Negotiating);
}

TEST_F(SessionTest, ForeignIdIsRefusedBeforeEveryCheckButExpiry) {
    auto h = host();
    // Out of order and malformed for this session, yet the id is judged first.
    EXPECT_EQ(h.accept(offer_msg("other", 3, ""), clock).error(), SignalingError::ForeignSession);
    EXPECT_EQ(h.accept(candidate_msg("other", 0), clock).error(), SignalingError::ForeignSession);
    EXPECT_EQ(h.state(), SignalingState::Idle);
    // 1000 seconds after creation, far past the lifetime, so Expired is reported before the
    // foreign id is looked at.
    clock.now = 2000;
    EXPECT_EQ(h.accept(candidate_msg("other"), clock).error(), SignalingError::Expired);
}

TEST_F(SessionTest, EndingsInEachState) {
    auto fresh = host();
    EXPECT_EQ(fresh.mark_connected(clock).error(), SignalingError::OutOfOrder);
    EXPECT_EQ(fresh.close(clock).error(), SignalingError::OutOfOrder);
    // Revoking works from Idle too, and later calls then report Revoked.
    fresh.revoke(clock);
    EXPECT_EQ(fresh.state(), SignalingState::Revoked);
    EXPECT_EQ(fresh.offer("v=0", key(1), clock).error(), SignalingError::Revoked);

    auto s = negotiating_host();
    // Negotiating is too early to close; the session must be connected first.
    EXPECT_EQ(s.close(clock).error(), SignalingError::OutOfOrder);
    EXPECT_TRUE(s.mark_connected(clock));
    EXPECT_EQ(s.mark_connected(clock).error(), SignalingError::OutOfOrder);
    // Candidates are still taken after the connection is up.
    EXPECT_TRUE(s.accept(candidate_msg("sess"), clock));
    EXPECT_TRUE(s.close(clock));
    // Revoking a closed session changes nothing, so the state stays Closed.
    s.revoke(clock);
    EXPECT_EQ(s.state(), SignalingState::Closed);
    EXPECT_EQ(s.accept(candidate_msg("sess"), clock).error(), SignalingError::Closed);
    clock.now = 5000;
    // A terminal state keeps its reason even past the lifetime.
    EXPECT_EQ(s.close(clock).error(), SignalingError::Closed);

    // Set back before the next session is made, so that it is created at 1000 and its lifetime
    // ends at 1120.
    clock.now = 1000;
    auto late = negotiating_host();
    clock.now = 1120;
    // The lifetime is over but no checked call has stored that yet. Revoke leaves the state alone,
    // so it still reads Negotiating until mark_connected turns it into Expired.
    late.revoke(clock);
    EXPECT_EQ(late.state(), SignalingState::Negotiating);
    EXPECT_EQ(late.mark_connected(clock).error(), SignalingError::Expired);
}

TEST(SignalingErrorText, FixedEnglishTexts) {
    // Compared in full, so any change of wording shows up here.
    EXPECT_EQ(display_text(SignalingError::TooManyCandidates), "too many ICE candidates");
    EXPECT_EQ(display_text(SignalingError::ForeignSession), "the message belongs to another session");
}

TEST(SystemClockTest, ReadsThePresent) {
    // A lower bound only: the 0 that now_unix gives for a time before the epoch would fail.
    EXPECT_GT(SystemClock{}.now_unix(), 1'700'000'000u);
}

}  // namespace
}  // namespace kavelon_signaling
