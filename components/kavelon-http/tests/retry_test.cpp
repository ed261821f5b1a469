/*
 * Tests the retry loop without real waiting: a scripted operation fails a set number of times, and
 * a sleeper records each wait it is asked for. Comparing the call count with the recorded waits
 * shows both when the loop stops and how long it would have paused. The delay formula and the list
 * of retryable statuses are also checked directly.
 */
#include <gtest/gtest.h>

#include <kavelon_http/retry.hpp>

#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using kavelon_http::RetryDuration;
using kavelon_http::RetryPolicy;

struct RecordingSleeper final : kavelon_http::Sleeper {
    // Mutable because sleep() is const; it returns at once, so the tests take no real time.
    mutable std::vector<RetryDuration> waits;
    void sleep(RetryDuration d) const override { waits.push_back(d); }
};

// Fails `failures` times, then succeeds; counts its calls.
struct Script {
    int failures = 0;
    int calls = 0;
    std::expected<int, std::string> operator()() {
        // Counted before the check, so messages start at "failure 1", and with failures = 1 the
        // second call returns 2.
        ++calls;
        if (calls <= failures) return std::unexpected("failure " + std::to_string(calls));
        return calls;
    }
};

TEST(Retry, WaitsDoubleUpToTheCap) {
    RecordingSleeper sleeper;
    Script script{.failures = 10};
    const auto result = kavelon_http::run_with_retry(RetryPolicy{7, 200ms, 2s}, sleeper, script);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "failure 7");
    EXPECT_EQ(script.calls, 7);
    // Seven attempts have six gaps. The fifth wait would double to 3200 ms and is cut to 2 s; no
    // wait follows the last failure.
    const std::vector<RetryDuration> expected{200ms, 400ms, 800ms, 1600ms, 2s, 2s};
    EXPECT_EQ(sleeper.waits, expected);
}

TEST(Retry, FirstSuccessEndsTheCall) {
    RecordingSleeper sleeper;
    Script script{.failures = 1};
    EXPECT_EQ(kavelon_http::run_with_retry(RetryPolicy{}, sleeper, script), 2);
    EXPECT_EQ(sleeper.waits, std::vector<RetryDuration>{200ms});
}

TEST(Retry, NoAttemptBudgetMeansOneSend) {
    // Zero attempts still means one call, the same as one attempt.
    for (const std::uint32_t attempts : {0u, 1u}) {
        RecordingSleeper sleeper;
        Script script{.failures = 5};
        EXPECT_FALSE(kavelon_http::run_with_retry(RetryPolicy{attempts, 200ms, 2s}, sleeper, script));
        EXPECT_EQ(script.calls, 1) << attempts;
        EXPECT_TRUE(sleeper.waits.empty()) << attempts;
    }
}

TEST(Retry, ZeroBaseStillAsksForTheWait) {
    RecordingSleeper sleeper;
    Script script{.failures = 2};
    EXPECT_TRUE(kavelon_http::run_with_retry(RetryPolicy{3, 0ns, 2s}, sleeper, script));
    // A zero wait is still passed to the sleeper, once for each of the two failures.
    EXPECT_EQ(sleeper.waits, (std::vector<RetryDuration>{0ns, 0ns}));
}

TEST(Retry, OverflowingDoublingWaitsTheCap) {
    // Half the maximum plus one cannot be doubled within the type, so the second delay must give
    // the cap and not a wrapped value.
    const RetryPolicy huge{40, RetryDuration::max() / 2 + RetryDuration(1), 3s};
    EXPECT_EQ(kavelon_http::retry_delay(huge, 1), 3s);
    EXPECT_EQ(kavelon_http::retry_delay(huge, 2), 3s);
    const RetryPolicy tiny{40, 1ns, RetryDuration::max()};
    // 1 ns doubled 31 times is 2^31 ns, about 2.1 s. Doubling stops there, so retry 1000 gives the
    // same delay although the cap is far higher.
    EXPECT_EQ(kavelon_http::retry_delay(tiny, 32), RetryDuration(1LL << 31));
    EXPECT_EQ(kavelon_http::retry_delay(tiny, 1000), RetryDuration(1LL << 31));
}

TEST(Retry, RetryableStatuses) {
    for (std::uint16_t status = 100; status < 600; ++status) {
        // Other server errors, such as 501 and 505, are not retried.
        const bool expected = status == 408 || status == 425 || status == 429 || status == 500 || status == 502 ||
                              status == 503 || status == 504;
        EXPECT_EQ(kavelon_http::is_retryable_status(status), expected) << status;
    }
}

}  // namespace
