/*
 * Drives the client against loopback servers with scripted replies and, where thread timing
 * matters, against two hand-written transports. The server tests cover failover, deadlines,
 * statuses, decoding and language checks. The transport tests pin down the race in `send`: who
 * wins a tie, and that the client's destructor waits for an exchange it gave up on. Several tests
 * compare message texts and therefore fix the language to English first.
 */
#include <kavelon_site_client/client.hpp>

#include "fake_site.hpp"

#include <kavelon_base/log_capture.hpp>

#include <gtest/gtest.h>

#include "kavelon_i18n/i18n.hpp"

#include <boost/asio/post.hpp>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace kavelon_site_client {
namespace {

using namespace std::chrono_literals;
using site_test::count;
using site_test::health;
using site_test::LoopbackServer;
using site_test::ScriptedReply;

// Tests that need a missed deadline use reply delays well above these two values, so a slow
// machine does not change which side wins.
constexpr auto PROBE = 300ms;
constexpr auto REQUEST = 400ms;

SiteClient client_for(std::vector<std::string> hosts, std::shared_ptr<const kavelon_http::HttpTransport> transport = site_test::network(),
                      std::chrono::milliseconds probe = PROBE, std::chrono::milliseconds request = REQUEST) {
    // The client can be neither copied nor moved; returning the temporary directly constructs it
    // in the caller's variable. The host list is dereferenced unchecked, so callers must pass
    // valid addresses.
    return SiteClient(*SiteEndpoints::from_hosts(hosts), std::move(transport), probe, request);
}

template <class T>
T run(asio::awaitable<T> operation) {
    // Each operation gets a fresh io_context. One client can be used across several of them
    // because `send` creates its timers on the executor of the coroutine that is running.
    asio::io_context io;
    return run_to_completion(io, std::move(operation));
}

TEST(SiteClient, FailsOverToTheReserveAndRemembersIt) {
    // A server error and a redirect must both count as a failed probe, since neither is a 2xx
    // status.
    for (const std::uint16_t primary_status : {503, 301}) {
        LoopbackServer primary, reserve;
        health(primary, primary_status);
        health(reserve, 204);
        reserve.route("GET", "/api/v1/release.json", ScriptedReply::text(200, R"({"version":"1.508.0"})"));
        // The primary offers a different version, so a request sent to the wrong host would show
        // in the result as well as in the count.
        primary.route("GET", "/api/v1/release.json", ScriptedReply::text(200, R"({"version":"9.9.9"})"));
        auto client = client_for({primary.url(), reserve.url()});
        const auto release = run(client.fetch_release());
        ASSERT_TRUE(release) << release.error().display_text();
        EXPECT_EQ(release->version, "1.508.0");
        EXPECT_EQ(client.last_good(), reserve.url());
        EXPECT_EQ(count(primary, "/api/v1/release.json"), 0U);

        // The reused client probes the remembered reserve first.
        EXPECT_EQ(client.candidate_order(), (std::vector<std::string>{reserve.url(), primary.url()}));
        ASSERT_TRUE(run(client.fetch_release()));
        // The primary was probed once, in the first call. The reserve was probed in both, and in
        // the second its answer ended the search before the primary's turn.
        EXPECT_EQ(count(primary, "/healthz"), 1U);
        EXPECT_EQ(count(reserve, "/healthz"), 2U);
    }
}

TEST(SiteClient, NothingAnsweringIsUnreachableAndForgetsTheLastGood) {
    LoopbackServer site, slow;
    health(site, 200);
    site.route("GET", "/api/v1/about/en", ScriptedReply::text(200, "hello"));
    health(slow, 200, 2s);  // answers after the probe deadline
    auto client = client_for({slow.url(), site.url()});
    const kavelon_log::LogCapture logs;
    // The slow host comes first and misses the 300 ms probe deadline, so the answer has to come
    // from the second host.
    const auto first = run(client.fetch_about("en"));
    EXPECT_TRUE(logs.records().empty()) << "a late probe moves on silently";
    ASSERT_TRUE(first) << first.error().display_text();
    EXPECT_EQ(*first, "hello");
    EXPECT_EQ(client.last_good(), site.url());

    // Now both hosts fail: the remembered one answers 500 and the slow one is late again. That
    // must clear the remembered host as well as report the failure.
    health(site, 500);
    const auto second = run(client.fetch_about("en"));
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error(), SiteError::unreachable());
    EXPECT_EQ(client.last_good(), std::nullopt);
}

TEST(SiteClient, DeadlinesAndTransportFailuresAreRequestErrors) {
    const i18n::ScopedLang english(i18n::Lang::En);
    LoopbackServer site;
    health(site, 200);
    ScriptedReply late = ScriptedReply::text(200, R"({"version":"1"})");
    // The probe is answered promptly and just the release reply is late, 1500 ms against a
    // deadline of 400 ms, so the error comes from the request and not from the host search.
    late.delay_before_head = 1500ms;
    site.route("GET", "/api/v1/release.json", late);
    auto client = client_for({site.url()});
    const auto timed_out = run(client.fetch_release());
    ASSERT_FALSE(timed_out);
    // The 400 ms deadline is cut to whole seconds, hence "0s".
    EXPECT_EQ(timed_out.error().display_text(), "site request failed: request timed out after 0s");

    ScriptedReply broken = ScriptedReply::text(200, std::string(100, 'x'));
    // The connection closes before the 100-byte body is complete, which must surface as a
    // transport failure rather than as a short body handed to the decoder.
    broken.close_after_bytes = 5;
    site.route("GET", "/api/v1/release.json", broken);
    const auto cut = run(client.fetch_release());
    ASSERT_FALSE(cut);
    EXPECT_EQ(cut.error().display_text(), "site request failed: the answer broke off");
}

TEST(SiteClient, TheDesktopDeadlinesBoundALateAnswer) {
    const i18n::ScopedLang english(i18n::Lang::En);
    LoopbackServer site;
    health(site, 200);
    ScriptedReply late = ScriptedReply::text(200, "text");
    late.delay_before_head = 9s;
    site.route("GET", "/api/v1/about/ru", late);
    // The reply is due after 9 s, one second past the request deadline of 8 s, so the deadline has
    // to end the call.
    auto client = client_for({site.url()}, site_test::network(), 3s, 8s);
    const auto started = std::chrono::steady_clock::now();
    const auto result = run(client.fetch_about("ru"));
    const auto took = std::chrono::steady_clock::now() - started;
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().display_text(), "site request failed: request timed out after 8s");
    EXPECT_GE(took, 8s);
    // The upper limit is the bound for a single host: one probe deadline of 3 s plus the request
    // deadline of 8 s.
    EXPECT_LT(took, 8s + 3s);
}

// Answers after `delay`; counts calls.
class SlowTransport final : public kavelon_http::HttpTransport {
public:
    explicit SlowTransport(std::chrono::milliseconds delay) : delay_(delay) {}
    std::expected<kavelon_http::HttpResponse, kavelon_http::TransportError> send(kavelon_http::HttpRequest) const override {
        // The request and its stop token are ignored, so the call lasts the full delay whatever
        // the client does.
        std::this_thread::sleep_for(delay_);
        return kavelon_http::HttpResponse(200, {}, {});
    }
    std::expected<kavelon_http::StreamingResponse, kavelon_http::TransportError> send_stream(
        kavelon_http::HttpRequest) const override {
        return std::unexpected(kavelon_http::TransportError{"unused"});
    }

private:
    std::chrono::milliseconds delay_;
};

TEST(SiteClient, TheTransportWinsATieWithItsDeadline) {
    // The answer is due after 50 ms and the deadline after 100 ms, so both fall within the 300 ms
    // for which the io thread is held.
    auto client = client_for({"https://site.test"}, std::make_shared<SlowTransport>(50ms), 100ms, 100ms);
    asio::io_context io;
    // `send` is called directly, without a probe. It is spawned before the sleep is posted, so its
    // worker and its timer are already running when the io thread is blocked.
    auto result = asio::co_spawn(io, client.send(kavelon_http::HttpRequest(kavelon_http::HttpMethod::Get, "https://site.test/"), 100ms),
                                 asio::use_future);
    // Hold the io thread until both the answer and the deadline are in.
    asio::post(io, [] { std::this_thread::sleep_for(300ms); });
    io.run();
    const auto answer = result.get();
    // Both events wait when the io thread resumes. Whichever is handled first, `send` must find
    // the stored outcome and return it instead of a timeout.
    ASSERT_TRUE(answer) << answer.error().display_text();
    EXPECT_EQ(answer->status, 200);
}

// Holds its answer until released; tells when a send has fully returned.
class HeldTransport final : public kavelon_http::HttpTransport {
public:
    std::expected<kavelon_http::HttpResponse, kavelon_http::TransportError> send(kavelon_http::HttpRequest) const override {
        std::unique_lock lock(mutex_);
        // There is no time limit and the stop token is not watched, so nothing but `release` ends
        // this call. That makes the length of the abandoned exchange the test's choice.
        released_.wait(lock, [this] { return release_; });
        // Set under the lock just before returning, so the test can tell that the call ran to its
        // end and was not cut off.
        returned_ = true;
        return kavelon_http::HttpResponse(200, {}, {});
    }
    std::expected<kavelon_http::StreamingResponse, kavelon_http::TransportError> send_stream(
        kavelon_http::HttpRequest) const override {
        return std::unexpected(kavelon_http::TransportError{"unused"});
    }
    void release() {
        std::lock_guard lock(mutex_);
        release_ = true;
        released_.notify_all();
    }
    bool returned() const {
        std::lock_guard lock(mutex_);
        return returned_;
    }

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable released_;
    bool release_ = false;
    // Mutable because `send` is const in the transport interface and still has to record its
    // return.
    mutable bool returned_ = false;
};

TEST(SiteClient, AnAbandonedExchangeEndsBeforeTheClientIsGone) {
    auto transport = std::make_shared<HeldTransport>();
    std::atomic<bool> client_gone = false;
    // The client's destructor is expected to block, so the client lives on a second thread while
    // this one watches and later releases the transport.
    std::thread owner([&] {
        {
            // The inner scope destroys the client before the flag is set, so the flag can turn
            // true only once the destructor has returned.
            auto client = client_for({"https://site.test"}, transport, 50ms, 50ms);
            const auto result =
                run(client.send(kavelon_http::HttpRequest(kavelon_http::HttpMethod::Get, "https://site.test/"), 50ms));
            EXPECT_FALSE(result) << "the deadline won";
        }
        client_gone = true;
    });
    // Far longer than the 50 ms deadline: by now the call has timed out and the owner should be
    // held in the client's destructor.
    std::this_thread::sleep_for(300ms);
    EXPECT_FALSE(client_gone) << "the client waits while its abandoned exchange runs";
    // This must come before the join; the owner cannot finish until the held call returns.
    transport->release();
    owner.join();
    EXPECT_TRUE(transport->returned());
}

// A host that accepts and never answers, and a body that drips a byte a
// second: the exchange a deadline abandons ends with its call, so the client
// goes right after the call's deadline rather than at the transport's own.
TEST(SiteClient, AbandonedExchangesEndWithTheirCall) {
    const i18n::ScopedLang english(i18n::Lang::En);
    // The silent server never answers the probe, so this case abandons an exchange in the host
    // search. The dripping one passes its probe and is abandoned in the middle of a body.
    LoopbackServer silent(kavelon_http_testing::Listener::Silent);
    LoopbackServer dripping;
    health(dripping, 200);
    ScriptedReply drip;
    drip.chunked = true;
    // Sixty chunks a second apart need about a minute, far above the 10 s limit below, so a client
    // that waited for the natural end of the body would fail the test.
    drip.chunks = std::vector<std::string>(60, "x");
    drip.delay_between_chunks = 1s;
    dripping.route("GET", "/api/v1/about/en", drip);
    const struct {
        // The expected texts differ because a failed probe is reported as an unreachable host,
        // while a late request names its deadline.
        std::string host;
        std::string error;
    } cases[] = {{silent.url(), "no site host is reachable"},
                 {dripping.url(), "site request failed: request timed out after 1s"}};
    for (const auto& c : cases) {
        const auto started = std::chrono::steady_clock::now();
        {
            auto client = client_for({c.host}, site_test::network(), 500ms, 1s);
            const auto result = run(client.fetch_about("en"));
            ASSERT_FALSE(result) << c.host;
            EXPECT_EQ(result.error().display_text(), c.error);
        }
        // The clock is read after the inner scope, so the time includes the client's destructor
        // and its wait for the abandoned exchange.
        EXPECT_LT(std::chrono::steady_clock::now() - started, 10s) << c.error;
    }
}

TEST(SiteClient, StatusesDecodeFailuresAndReports) {
    const i18n::ScopedLang english(i18n::Lang::En);
    LoopbackServer site;
    health(site, 200);
    site.route("GET", "/api/v1/release.json", ScriptedReply::text(404, "{}"));
    site.route("POST", "/api/v1/stats", ScriptedReply::text(202, "ignored"));
    // 0xC3 opens a two-byte sequence whose second byte is missing, so the text is invalid at its
    // very end.
    site.route("GET", "/api/v1/about/en", ScriptedReply::text(200, "caf\xc3"));
    auto client = client_for({site.url()});
    EXPECT_EQ(run(client.fetch_release()).error(), SiteError::bad_status(404));

    // The spaces are trimmed before the path is built, so the request still reaches the "en"
    // route.
    const auto about = run(client.fetch_about(" en "));
    ASSERT_FALSE(about);
    EXPECT_EQ(about.error().kind, SiteError::Kind::Decode);
    EXPECT_NE(about.error().detail.find("utf-8"), std::string::npos);

    // The values follow the field order of the struct: both ids absent, 5 photos viewed, EXIF
    // allowed, no cameras.
    StatsReport report{"1.507.0", "linux", "x86_64", "en", std::nullopt, std::nullopt, 0, 0, 5, 0, true, {}};
    ASSERT_TRUE(run(client.send_stats(report)));
    // The probe comes first in each operation, so the last recorded request is the POST itself.
    const auto posted = site.requests().back();
    EXPECT_EQ(posted.path(), "/api/v1/stats");
    EXPECT_EQ(posted.header("content-type"), "application/json");
    EXPECT_EQ(posted.body, encode_stats(report));
    // Absent values must leave out the key as well, not send it with a null or an empty list.
    EXPECT_EQ(posted.body.find("report_id"), std::string::npos);
    EXPECT_EQ(posted.body.find("cameras"), std::string::npos);

    site.route("POST", "/api/v1/stats", ScriptedReply::text(400, ""));
    const auto refused = run(client.send_stats(report));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().display_text(), "site service returned status 400");
}

TEST(SiteClient, BadLanguageCodesMakeNoRequest) {
    LoopbackServer site;
    health(site, 200);
    site.route("GET", "/api/v1/about/en", ScriptedReply::text(200, "hi"));
    auto client = client_for({site.url()});
    // The fourth code has 17 letters, one over the limit. The blank ones are empty after trimming,
    // and the others contain a character outside the allowed set.
    for (const std::string code : {"EN", "", "   ", "abcdefghijklmnopq", "e n", "en/../x"}) {
        const auto result = run(client.fetch_about(code));
        ASSERT_FALSE(result) << code;
        EXPECT_EQ(result.error().kind, SiteError::Kind::InvalidHost) << code;
    }
    // Not even a probe was sent: the language is checked before the host search starts.
    EXPECT_TRUE(site.requests().empty());
    const auto trimmed = run(client.fetch_about(" en "));
    ASSERT_TRUE(trimmed);
    EXPECT_EQ(site.requests().back().target, "/api/v1/about/en");
    // Sixteen letters are still allowed, so this code passes the check and reaches the server. No
    // route exists for it, and the error is the server's status instead of a refused code.
    EXPECT_TRUE(run(client.fetch_about("abcdefghijklmnop")).error().kind == SiteError::Kind::Status);
}

}  // namespace
}  // namespace kavelon_site_client
