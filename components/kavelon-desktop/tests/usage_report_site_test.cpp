// A usage report from the application object through the real site backend
// to a fake site on loopback, whose stats endpoint keeps the bodies.

#include <gtest/gtest.h>

#include <thread>

#include "kavelon_app/app.hpp"
#include "kavelon_desktop/desktop_site.hpp"
#include "kavelon_http/network_transport.hpp"
#include "kavelon_http_testing/loopback_server.hpp"
#include "kavelon_ui/headless.hpp"

namespace {

using kavelon_http_testing::LoopbackServer;
using kavelon_http_testing::ScriptedReply;
using namespace std::chrono_literals;

// Matching on the path alone keeps other requests, such as those to /healthz, out of the count.
std::size_t stats_posts(const LoopbackServer& server) {
    std::size_t n = 0;
    for (const auto& r : server.requests()) n += r.path() == "/api/v1/stats" ? 1 : 0;
    return n;
}

TEST(UsageReportSite, TheSealedReportReachesTheSiteAndA400KeepsIt) {
    LoopbackServer server;
    server.route("GET", "/healthz", ScriptedReply::text(204, ""));
    server.route("POST", "/api/v1/stats", ScriptedReply::text(400, "bad"));
    auto transport = kavelon_http::NetworkTransport::create();
    ASSERT_TRUE(transport);

    kavelon_app::KavelonApp app([](const char* name) -> std::optional<std::string> {
        if (std::string_view(name) == "LANG") return "en_US.UTF-8";
        return std::nullopt;
    });
    app.backends.site = std::make_shared<kavelon_desktop::DesktopSite>(*transport, 300ms, 2s);
    app.site.hosts = {server.url()};
    // The application reads this time through app.site.now, so only the test moves it. It starts
    // an hour past the clock's epoch and stays there until the step of 20 s below.
    auto clock = std::chrono::steady_clock::time_point(std::chrono::hours(1));
    app.site.now = [&] { return clock; };
    kavelon_ui::HeadlessUi ui;
    double time = 0.0;
    const auto frame = [&] {
        time += 1.0 / 60.0;
        ui.set_time(time);
        ui.frame([&] { app.ui(ui); });
    };
    // The request ends outside the frame, so each round sleeps 1 ms and then draws a frame to let
    // the application take up the result. The loop gives up after 5000 rounds, and the assertion
    // then reports a request that never came back.
    const auto settle = [&] {
        for (int i = 0; i < 5000 && app.site.report_inflight; ++i) {
            std::this_thread::sleep_for(1ms);
            frame();
        }
        ASSERT_FALSE(app.site.report_inflight);
    };

    frame();  // the first frame makes a session's installation id
    // In the order of the report's fields: one photo deleted, 2048 bytes deleted, three viewed,
    // none exported.
    app.site.session_counters = {1, 2048, 3, 0};
    // Two records of one model become a single entry with count 2 in the body.
    app.site.pending_cameras.record("Canon EOS R5");
    app.site.pending_cameras.record("Canon EOS R5");
    frame();
    settle();
    ASSERT_EQ(stats_posts(server), 1u);
    EXPECT_EQ(app.site.report_outcome, kavelon_app::ReportOutcome::Failed);
    ASSERT_TRUE(app.site.sealed_report);
    const std::string id = app.site.sealed_report->report_id;
    // The two ids are made at run time and are read back from the application; the rest is
    // literal. The whole body is compared as text, so field order and spacing count too.
    const std::string expected =
        R"({"app_version":"1.507.0","os":"linux","arch":"x86_64","lang":"en","installation_id":")" +
        app.site.installation_id + R"(","report_id":")" + id +
        R"(","photos_deleted":1,"bytes_deleted":2048,"photos_viewed":3,"photos_exported":0,"exif_allowed":true,)"
        R"("cameras":[{"model":"Canon EOS R5","count":2}]})";
    EXPECT_EQ(server.requests().back().body, expected);

    server.route("POST", "/api/v1/stats", ScriptedReply::text(202, ""));
    // The sealed report already says 3 viewed. The second post must still say 3, which shows that
    // the sealed body is sent again and not built anew.
    app.site.session_counters.photos_viewed = 9;
    clock += 20s;
    frame();
    settle();
    ASSERT_EQ(stats_posts(server), 2u);
    EXPECT_EQ(server.requests().back().body, expected) << "the same report after the 400";
    EXPECT_EQ(app.site.report_outcome, kavelon_app::ReportOutcome::Sent);
    // Of the 9 photos viewed, 3 went out with the sealed report, so 9 - 3 = 6 wait for the next
    // one.
    EXPECT_EQ(app.site.pending_counters, (kavelon_settings::UsageCounters{0, 0, 6, 0}));
    EXPECT_TRUE(app.site.pending_cameras.counts.empty());
    app.site.session_counters = app.site.flushed_counters;  // the object's end sends nothing more
    app.site.pending_counters = {};
}

}  // namespace
