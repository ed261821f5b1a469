/*
 * Checks how DesktopSite reaches the site through a real transport and a scripted loopback server.
 * A call first validates its hosts, then probes /healthz, then sends the actual request, and calls
 * on one object run one at a time. The runtime behind them is built only when a call gets past the
 * early checks. The tests cover those early failures, the data carried each way, the ordering, the
 * deadline and recovery after an exception.
 */
#include <gtest/gtest.h>

#include <thread>

#include "kavelon_desktop/desktop_site.hpp"
#include "kavelon_http/network_transport.hpp"
#include "kavelon_i18n/i18n.hpp"
#include "kavelon_http_testing/loopback_server.hpp"

namespace {

using kavelon_desktop::DesktopSite;
using kavelon_http_testing::LoopbackServer;
using kavelon_http_testing::ScriptedReply;
using namespace std::chrono_literals;

std::shared_ptr<const kavelon_http::HttpTransport> network() { return *kavelon_http::NetworkTransport::create(); }

TEST(DesktopSite, WithoutATransportOrHostsEveryCallFailsAtOnce) {
    // The host is valid, so the missing transport alone causes these errors.
    DesktopSite offline(nullptr);
    const std::vector<std::string> hosts = {"https://site.test"};
    EXPECT_EQ(offline.fetch_release(hosts).error(), "the site HTTP client is unavailable");
    EXPECT_EQ(offline.fetch_about(hosts, "en").error(), "the site HTTP client is unavailable");
    EXPECT_EQ(offline.send_report(hosts, {}).error(), "the site HTTP client is unavailable");
    EXPECT_FALSE(offline.runtime_built());

    DesktopSite site(network());
    // The messages compared below are the English ones, so the language is fixed for the rest of
    // the test.
    const i18n::ScopedLang english(i18n::Lang::En);
    EXPECT_EQ(site.fetch_release({}).error(), "no site host is reachable");
    // Blank entries are dropped, so this list counts as empty. A malformed host, by contrast, is
    // reported by name.
    EXPECT_EQ(site.fetch_about({"  ", ""}, "en").error(), "no site host is reachable");
    EXPECT_EQ(site.fetch_release({"ftp://x.test"}).error(), "invalid site host `ftp://x.test`");
    // All three calls were refused before any network work, so none of them built the runtime.
    EXPECT_FALSE(site.runtime_built());
}

TEST(DesktopSite, CarriesTheReleaseAndTheReportAsTheyAre) {
    LoopbackServer server;
    // An empty 204 is enough for the probe to count the host as reachable; other tests answer 200.
    server.route("GET", "/healthz", ScriptedReply::text(204, ""));
    // The Linux asset sits between two others, so a list that was filtered or reordered for this
    // platform would fail the checks on size and position.
    server.route("GET", "/api/v1/release.json",
                 ScriptedReply::text(200, R"({"version":"1.508.0","downloads":[)"
                                          R"({"platform":"a","file":"1","url":"https://d.test/1","size":1,"sha256":"x"},)"
                                          R"({"platform":"linux-x86_64","file":"2","url":"https://d.test/2","size":2,"sha256":"y"},)"
                                          R"({"platform":"c","file":"3","url":"https://d.test/3","size":3,"sha256":"z"}]})"));
    server.route("POST", "/api/v1/stats", ScriptedReply::text(202, ""));
    DesktopSite site(network(), 300ms, 500ms);
    const auto release = site.fetch_release({server.url()});
    ASSERT_TRUE(release) << release.error();
    ASSERT_EQ(release->downloads.size(), 3u);
    EXPECT_EQ(release->downloads[1], (kavelon_app::site::ReleaseAsset{"linux-x86_64", "2", "https://d.test/2", 2, "y"}));
    EXPECT_EQ(release->downloads[2].size, 3u);
    EXPECT_TRUE(site.runtime_built());

    kavelon_app::UsageReport report{"1.507.0", "linux", "x86_64", "ru", "0123456789abcdef0123456789abcdef", std::nullopt,
                                    1, 2, 3, 4, false, {}};
    ASSERT_TRUE(site.send_report({server.url()}, report));
    // The probe is logged before the POST, so the last request is the report itself.
    const std::string body = server.requests().back().body;
    // Values that are not set are left out of the body altogether, not sent as null or as an empty
    // list.
    EXPECT_EQ(body.find("report_id"), std::string::npos);
    EXPECT_EQ(body.find("cameras"), std::string::npos);
    EXPECT_NE(body.find(R"("installation_id":"0123456789abcdef0123456789abcdef")"), std::string::npos);
}

// Each call makes two requests, so the log must read probe, page, probe, page. Calls that
// overlapped could put both probes first.
TEST(DesktopSite, CallsStartedTogetherReachTheSiteOneAfterTheOther) {
    LoopbackServer server;
    server.route("GET", "/healthz", ScriptedReply::text(200, ""));
    ScriptedReply slow = ScriptedReply::text(200, "text");
    slow.delay_before_head = 200ms;
    server.route("GET", "/api/v1/about/en", slow);
    server.route("GET", "/api/v1/about/ru", slow);
    DesktopSite site(network(), 1s, 2s);
    // Each thread writes only its own result, and both are read after the joins, so no lock is
    // needed.
    std::expected<std::string, std::string> en, ru;
    std::thread a([&] { en = site.fetch_about({server.url()}, "en"); });
    std::thread b([&] { ru = site.fetch_about({server.url()}, "ru"); });
    a.join();
    b.join();
    ASSERT_TRUE(en && ru);
    const auto log = server.requests();
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[0].path(), "/healthz");
    EXPECT_EQ(log[2].path(), "/healthz");
    // Either thread may go first, so the language at the end of the path is left open.
    EXPECT_TRUE(log[1].path().starts_with("/api/v1/about/"));
    // The second probe only after the first call's slow answer.
    EXPECT_GE(log[2].arrived - log[1].arrived, 200ms);
}

// A site host that accepts and never answers: the update check ends at the
// probe deadline, not when the transport would give up on its own.
TEST(DesktopSite, ASilentHostEndsTheCallAtItsDeadline) {
    const i18n::ScopedLang english(i18n::Lang::En);
    LoopbackServer silent(kavelon_http_testing::Listener::Silent);
    DesktopSite site(network(), 1s, 2s);
    const auto started = std::chrono::steady_clock::now();
    const auto release = site.fetch_release({silent.url()});
    ASSERT_FALSE(release);
    EXPECT_EQ(release.error(), "no site host is reachable");
    // Well above the 1 s and 2 s limits passed in, so a slow machine does not fail the test, while
    // a call that hangs does.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
}

// Throws from the first send() and forwards the later ones, which puts an exception in the middle
// of a DesktopSite call.
class ThrowingOnce final : public kavelon_http::HttpTransport {
public:
    explicit ThrowingOnce(std::shared_ptr<const kavelon_http::HttpTransport> inner) : inner_(std::move(inner)) {}
    std::expected<kavelon_http::HttpResponse, kavelon_http::TransportError> send(kavelon_http::HttpRequest request) const override {
        // exchange returns the old value: false on the first call, which throws, and true from
        // then on. Being atomic, it lets only one of several concurrent callers throw.
        if (!thrown_.exchange(true)) throw std::runtime_error("client broke");
        return inner_->send(std::move(request));
    }
    std::expected<kavelon_http::StreamingResponse, kavelon_http::TransportError> send_stream(
        kavelon_http::HttpRequest request) const override {
        return inner_->send_stream(std::move(request));
    }

private:
    std::shared_ptr<const kavelon_http::HttpTransport> inner_;
    // Mutable because send() is const in the transport interface.
    mutable std::atomic<bool> thrown_{false};
};

// The exception must reach the caller and release the lock on its way. If the lock stayed held,
// the second call would wait forever instead of returning the page.
TEST(DesktopSite, ACallThatThrowsLeavesTheLockUsable) {
    LoopbackServer server;
    server.route("GET", "/healthz", ScriptedReply::text(200, ""));
    server.route("GET", "/api/v1/about/en", ScriptedReply::text(200, "hello"));
    DesktopSite site(std::make_shared<ThrowingOnce>(network()), 1s, 1s);
    EXPECT_THROW((void)site.fetch_about({server.url()}, "en"), std::runtime_error);
    const auto after = site.fetch_about({server.url()}, "en");
    ASSERT_TRUE(after) << after.error();
    EXPECT_EQ(*after, "hello");
}

}  // namespace
