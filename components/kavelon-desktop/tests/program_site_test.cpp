// The real program against a fake site on the loopback address compiled into
// test builds: the automatic release check, its notification, and the
// About window's about text, all through the real window.

#include <string_view>

#include "kavelon_http_testing/loopback_server.hpp"
#include "program.hpp"
#include "site_port.hpp"

namespace {

using kavelon_http_testing::LoggedRequest;
using kavelon_http_testing::LoopbackServer;
using kavelon_http_testing::ScriptedReply;
using kavelon_test::ProgramWindow;

bool has_in_order(const std::vector<LoggedRequest>& log, std::vector<std::string> paths) {
    std::size_t next = 0;
    for (const auto& request : log) {
        if (next < paths.size() && request.path() == paths[next]) ++next;
    }
    return next == paths.size();
}

class ProgramSite : public ProgramWindow {};

TEST_F(ProgramSite, ChecksTheReleaseOnItsOwnAndLoadsTheAboutText) {
    const auto port = kavelon_test::loopback_site_port();
    if (!port) GTEST_SKIP() << "this build's site address is not a loopback one";
    const auto server = kavelon_test::fake_site_on(*port);
    ASSERT_TRUE(server) << "the site port stayed taken";
    LoopbackServer& site = *server;
    site.route("GET", "/healthz", ScriptedReply::text(200, ""));
    site.route("GET", "/api/v1/release.json",
               ScriptedReply::text(200, R"({"version":"1.508.0","downloads":[{"platform":"linux-x86_64",)"
                                        R"("file":"k.tar.gz","url":"https://kavelon.example/k.tar.gz","size":1,"sha256":""}]})"));
    site.route("GET", "/api/v1/about/en", ScriptedReply::text(200, "About Kavelon, in English."));
    site.route("GET", "/api/v1/about/ru", ScriptedReply::text(200, "О программе."));

    kavelon_test::SpawnedProgram program({}, {"DISPLAY=" + *xvfb_->display(), "KAVELON_DATA_DIR=" + (dir_ / "data").string(),
                                              "HOME=" + dir_.path().string(), "LANG=en_US.UTF-8", "KAVELON_LOG=warn"});
    ASSERT_TRUE(program.started());
    const Window window = await_window();
    ASSERT_NE(window, 0u);
    // No gallery: the check starts about 8 s after the window opens, with
    // no input to wake the window.
    EXPECT_TRUE(site.wait_until([](const auto& log) { return has_in_order(log, {"/healthz", "/api/v1/release.json"}); },
                                kavelon_test::kPatience));

    // The logo mark of the toolbar opens About, which loads the about text.
    click(window, 19, 13);
    EXPECT_TRUE(site.wait_until(
        [](const auto& log) {
            return std::any_of(log.begin(), log.end(), [](const auto& r) { return r.path().starts_with("/api/v1/about/"); });
        },
        kavelon_test::kPatience));
    EXPECT_EQ(press_until_exit(program, window, XK_q), 0);
}

}  // namespace
