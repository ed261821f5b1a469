// The real program and the first-run question: no usage report leaves
// before Continue, one does after it, and the answer is kept.

#include <algorithm>
#include <string>

#include "kavelon_http_testing/loopback_server.hpp"
#include "program.hpp"
#include "site_port.hpp"

namespace {

using kavelon_http_testing::LoopbackServer;
using kavelon_http_testing::ScriptedReply;
using kavelon_test::ProgramWindow;

// Other window tests' programs may report to the same port: only this
// installation's reports count.
std::size_t reports_of(const std::vector<kavelon_http_testing::LoggedRequest>& log, const std::string& installation) {
    return static_cast<std::size_t>(std::count_if(log.begin(), log.end(), [&](const auto& r) {
        return r.path() == "/api/v1/stats" && r.body.find("\"" + installation + "\"") != std::string::npos;
    }));
}

class ProgramUsage : public ProgramWindow {
protected:
    void store_pending() {
        auto store = *kavelon_storage::SqliteLocalStore::open_in(dir_ / "data");
        ASSERT_TRUE(store->set_setting("pending_stats", "0,0,1,0"));  // a frame viewed in an earlier run
        ASSERT_TRUE(store->set_setting("installation_id", installation));
    }
    const std::string installation = "00112233445566778899aabbccddeeff";
    kavelon_test::SpawnedProgram start() {
        return kavelon_test::SpawnedProgram({}, {"DISPLAY=" + *xvfb_->display(), "KAVELON_DATA_DIR=" + (dir_ / "data").string(),
                                                 "HOME=" + dir_.path().string(), "LANG=en_US.UTF-8", "KAVELON_LOG=warn"});
    }
};

TEST_F(ProgramUsage, NoReportBeforeTheWelcomeWindowIsAnswered) {
    const auto port = kavelon_test::loopback_site_port();
    if (!port) GTEST_SKIP() << "this build's site address is not a loopback one";
    const auto server = kavelon_test::fake_site_on(*port);
    ASSERT_TRUE(server) << "the site port stayed taken";
    LoopbackServer& site = *server;
    site.route("GET", "/healthz", ScriptedReply::text(204, ""));
    site.route("POST", "/api/v1/stats", ScriptedReply::text(202, ""));
    store_pending();
    {
        auto program = start();
        ASSERT_TRUE(program.started());
        const Window window = await_window();
        ASSERT_NE(window, 0u);
        const auto ours = [&](const auto& log) { return reports_of(log, installation) > 0; };
        EXPECT_FALSE(site.wait_until(ours, std::chrono::seconds(5))) << "a report left with the question open";
        // Continue, below the centred window's consents; clicked again only
        // while it is still there.
        XWindowAttributes attributes{};
        XGetWindowAttributes(display_, window, &attributes);
        const int x = attributes.width / 2 - 218, y = attributes.height / 2 + 91;
        const auto deadline = kavelon_test::Clock::now() + kavelon_test::kPatience;
        while (!ours(site.requests()) && kavelon_test::Clock::now() < deadline) {
            const auto s = kavelon_test::Screen::grab(display_, window);
            if (s && s->count(y, x - 20, x + 20, [](kavelon_test::Rgb p) { return p.b >= 100 && p.b - p.r >= 60; }) > 10) {
                click(window, x, y);
            }
            site.wait_until(ours, std::chrono::seconds(5));
        }
        EXPECT_TRUE(ours(site.requests())) << "no report after Continue";
        EXPECT_EQ(press_until_exit(program, window, XK_q), 0);
    }
    EXPECT_EQ(setting("welcome_acknowledged"), "1");

    // The next start asks nothing: what is pending leaves on its own.
    const auto before = reports_of(site.requests(), installation);
    store_pending();
    auto program = start();
    ASSERT_TRUE(program.started());
    const Window window = await_window();
    ASSERT_NE(window, 0u);
    EXPECT_TRUE(site.wait_until([&](const auto& log) { return reports_of(log, installation) > before; },
                                kavelon_test::kPatience));
    EXPECT_EQ(press_until_exit(program, window, XK_q), 0);
}

}  // namespace
