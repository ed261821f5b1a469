/*
 * Checks the PKCE pair and the device-code flow as pure calculations, with no network and with the
 * time passed in as plain seconds. Challenges are compared with a published pair and with a digest
 * encoded by a separate base64url routine. Flow tests start from a device code at second 1000,
 * feed poll answers to on_poll, and check the returned state together with the stored state,
 * interval and deadline. Extreme numbers show that the deadline and the interval stop at their
 * limits instead of wrapping round.
 */
#include <gtest/gtest.h>

#include <limits>

#include <openssl/sha.h>

#include "kavelon_auth/flow.hpp"
#include "kavelon_auth/pkce.hpp"

namespace kavelon_auth {
namespace {

using kavelon_domain::OAuthToken;
using kavelon_domain::Timestamp;

constexpr std::int64_t I64_MAX = std::numeric_limits<std::int64_t>::max();
constexpr std::uint64_t U64_MAX = std::numeric_limits<std::uint64_t>::max();

// Base64url written out here so the test does not lean on the code it checks.
std::string reference_base64url(const unsigned char* bytes, std::size_t n) {
    static constexpr char ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string out;
    for (std::size_t i = 0; i < n; i += 3) {
        // Three bytes are packed into 24 bits; bytes past the end count as zero.
        const std::uint32_t chunk = (std::uint32_t{bytes[i]} << 16) | (i + 1 < n ? std::uint32_t{bytes[i + 1]} << 8 : 0) |
                                    (i + 2 < n ? std::uint32_t{bytes[i + 2]} : 0);
        // A short last group gives one character more than it has bytes, with no = padding. A
        // 32-byte digest is ten full groups and two bytes: 40 + 3 = 43 characters.
        const std::size_t chars = i + 2 < n ? 4 : i + 1 < n ? 3 : 2;
        // The shifts run 18, 12, 6, 0, taking six bits at a time from the top.
        for (std::size_t k = 0; k < chars; ++k) out += ALPHABET[(chunk >> (18 - 6 * k)) & 63];
    }
    return out;
}

bool url_safe(const std::string& text) {
    return text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_") ==
           std::string::npos;
}

TEST(Pkce, RfcAppendixPair) {
    EXPECT_EQ(s256_challenge("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"), "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
}

TEST(Pkce, FreshPairsMatchAnIndependentDigest) {
    const Pkce first = Pkce::generate();
    const Pkce second = Pkce::generate();
    EXPECT_NE(first.verifier, second.verifier);
    for (const Pkce* pkce : {&first, &second}) {
        // 43 is the shortest verifier RFC 7636 allows, and also the unpadded length of 32 encoded
        // bytes.
        ASSERT_EQ(pkce->verifier.size(), 43u);
        ASSERT_EQ(pkce->challenge.size(), 43u);
        EXPECT_TRUE(url_safe(pkce->verifier)) << pkce->verifier;
        EXPECT_TRUE(url_safe(pkce->challenge)) << pkce->challenge;
        unsigned char digest[SHA256_DIGEST_LENGTH];
        // The hash covers the verifier's characters as sent, not the bytes they would decode to.
        SHA256(reinterpret_cast<const unsigned char*>(pkce->verifier.data()), pkce->verifier.size(), digest);
        EXPECT_EQ(pkce->challenge, reference_base64url(digest, sizeof digest));
    }
}

// This expiry belongs to the token and has no effect on the flow, whose deadline comes from the
// device code.
const OAuthToken TOKEN{"a", "r", Timestamp{4600}, std::nullopt};
const TokenPoll GRANT{TokenPoll::Granted{TOKEN}};
const TokenPoll PENDING{TokenPoll::Pending{}};
const TokenPoll SLOW_DOWN{TokenPoll::SlowDown{}};
const DeviceFlowState AWAITING{DeviceFlowState::Awaiting{}};
const DeviceFlowState GRANTED{DeviceFlowState::Granted{TOKEN}};
const DeviceFlowState EXPIRED{DeviceFlowState::Expired{}};

// With the default start of 1000, a lifetime of 300 puts the deadline at 1300; the tests below
// count on both numbers.
DeviceFlow flow_from(std::uint64_t interval, std::int64_t expires_in, std::int64_t now = 1000) {
    return DeviceFlow::start(DeviceCode{"dc", "uc", "https://oauth.yandex.ru/device", interval, expires_in}, now);
}

TEST(DeviceFlow, StartCopiesTheCodesAndSaturatesTheDeadline) {
    const DeviceFlow flow = flow_from(5, 300);
    EXPECT_EQ(flow.state, AWAITING);
    EXPECT_EQ(flow.device_code, "dc");
    EXPECT_EQ(flow.user_code, "uc");
    EXPECT_EQ(flow.interval, (PollInterval{5, 0}));
    EXPECT_EQ(flow.deadline, 1300);
    // 1000 + I64_MAX would overflow, so the deadline stays at the maximum; the next check does the
    // same at the minimum, with a start of -1.
    EXPECT_EQ(flow_from(5, I64_MAX).deadline, I64_MAX);
    EXPECT_EQ(flow_from(5, std::numeric_limits<std::int64_t>::min(), -1).deadline,
              std::numeric_limits<std::int64_t>::min());
}

TEST(DeviceFlow, DeadlineIsExclusiveForGrants) {
    struct Case {
        std::int64_t expires_in;
        std::int64_t answered_at;
        DeviceFlowState expected;
    };
    // The answer's time is compared with the deadline alone. With a lifetime of -5 the deadline is
    // 995, so a grant at 999 is too late, yet one at 990 is still taken.
    const Case cases[] = {
        {300, 1299, GRANTED}, {300, 1300, EXPIRED}, {0, 1000, EXPIRED}, {-5, 999, EXPIRED}, {-5, 990, GRANTED},
    };
    for (const auto& c : cases) {
        DeviceFlow flow = flow_from(5, c.expires_in);
        EXPECT_EQ(flow.on_poll(GRANT, c.answered_at), c.expected) << c.expires_in << " at " << c.answered_at;
        EXPECT_EQ(flow.state, c.expected);
    }
}

TEST(DeviceFlow, TransitionTable) {
    struct Case {
        const char* name;
        std::vector<TokenPoll> polls;  // all before the deadline but the last when `late`
        bool late;
        DeviceFlowState expected;
        std::uint64_t interval;
    };
    // Each slow-down before the deadline adds 5 seconds, so two of them turn 5 into 15. It does so
    // even after a grant, though the granted state stays. A slow-down at the deadline expires the
    // flow and adds nothing, which leaves 10.
    const Case cases[] = {
        {"pending", {PENDING, PENDING}, false, AWAITING, 5},
        {"two_slow_downs", {SLOW_DOWN, SLOW_DOWN}, false, AWAITING, 15},
        {"granted_then_pending_keeps_grant", {GRANT, PENDING}, false, GRANTED, 5},
        {"granted_then_slow_down", {GRANT, SLOW_DOWN}, false, GRANTED, 10},
        {"slow_down_after_deadline", {SLOW_DOWN, SLOW_DOWN}, true, EXPIRED, 10},
        {"grant_at_the_deadline", {GRANT}, true, EXPIRED, 5},
    };
    for (const auto& c : cases) {
        DeviceFlow flow = flow_from(5, 300);
        DeviceFlowState last = AWAITING;
        for (std::size_t i = 0; i < c.polls.size(); ++i) {
            // Just the last poll of a late case lands on 1300; the others are one second apart
            // from 1000.
            const bool at_deadline = c.late && i + 1 == c.polls.size();
            last = flow.on_poll(c.polls[i], at_deadline ? 1300 : 1000 + static_cast<std::int64_t>(i));
        }
        EXPECT_EQ(last, c.expected) << c.name;
        EXPECT_EQ(flow.interval.seconds, c.interval) << c.name;
    }
}

TEST(DeviceFlow, ExpiredFlowTakesALaterGrantWhileTheClockIsBeforeTheDeadline) {
    DeviceFlow flow = flow_from(5, 300);
    // Expiry is not final. With the clock back at 1200, a slow-down leaves the flow expired but
    // still lengthens the interval, and a grant is accepted.
    EXPECT_EQ(flow.on_poll(PENDING, 1300), EXPIRED);
    EXPECT_EQ(flow.on_poll(SLOW_DOWN, 1200), EXPIRED);
    EXPECT_EQ(flow.interval.seconds, 10u);
    EXPECT_EQ(flow.on_poll(GRANT, 1200), GRANTED);
}

TEST(DeviceFlow, IntervalZeroStaysUntilSlowDownAndSaturatesAtTheTop) {
    DeviceFlow zero = flow_from(0, 300);
    zero.on_poll(PENDING, 1001);
    EXPECT_EQ(zero.interval, (PollInterval{0, 0}));
    zero.on_poll(SLOW_DOWN, 1002);
    EXPECT_EQ(zero.interval, (PollInterval{5, 0}));

    // Adding 5 to U64_MAX - 3 would wrap to 1 and make polling almost constant. The interval goes
    // to its largest value instead, and its conversion to milliseconds is capped too.
    DeviceFlow top = flow_from(U64_MAX - 3, 300);
    top.on_poll(SLOW_DOWN, 1001);
    EXPECT_EQ(top.interval, (PollInterval{U64_MAX, 999'999'999}));
    EXPECT_EQ(top.interval.as_milliseconds(), std::chrono::milliseconds::max());
    EXPECT_EQ((PollInterval{5, 0}).as_milliseconds(), std::chrono::milliseconds(5000));
}

}  // namespace
}  // namespace kavelon_auth
