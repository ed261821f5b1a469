// The internet send in the real program, inside a private network
// namespace: frames chosen, "Send to device", the internet section unfolded,
// the fake site's address and a token typed and Start pressed through XTEST,
// then Escape as Finish. And a receive from a service nobody serves, which
// must end with its reason instead of waiting for a sender.

#include <cstdlib>

#include <kavelon_http_testing/fake_site.hpp>

#include "archive_support.hpp"
#include "private_network.hpp"
#include "desktop_under_test.hpp"
#include "program.hpp"
#include "screen_user.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using kavelon_http_testing::FakeSite;

const std::string kToken = "tok-window-5d1e";

class InternetProgram : public kavelon_test::ProgramWindow {
protected:
    // xdotool on this test's display.
    int tool(const std::string& args) const {
        return std::system(("DISPLAY=" + *xvfb_->display() + " xdotool " + args + " >/dev/null 2>&1").c_str());
    }
    void shot(const std::string& name) const {
        if (const char* keep = std::getenv("KAVELON_SHOTS")) {
            (void)std::system(("DISPLAY=" + *xvfb_->display() + " import -window root " + keep + "/" + name +
                               ".png 2>/dev/null")
                                  .c_str());
        }
    }
};

TEST_F(InternetProgram, StartSendsTheTokenThenTheOfferAndEscapeEndsTheSession) {
    if (!kavelon_test::find_program("tesseract")) GTEST_SKIP() << "tesseract is not installed";
    const fs::path pics = dir_ / "pics";
    const fs::path tmp = dir_ / "tmp";
    for (const auto& d : {pics, tmp}) fs::create_directories(d);
    for (int i = 1; i <= 2; ++i) {
        fs::copy_file(fs::path(KAVELON_FIXTURES_DIR) / "images" / "scene.jpg", pics / ("IMG_" + std::to_string(i) + ".jpg"));
    }
    {
        auto store = *kavelon_storage::SqliteLocalStore::open_in(dir_ / "data");
        ASSERT_TRUE(store->set_setting("welcome_acknowledged", "1"));
        // No "What's new" window under the delivery window: its text would
        // be read along.
        ASSERT_TRUE(store->set_setting("changelog_seen_version", std::string(kavelon_app::PROGRAM_VERSION)));
        // Left by an earlier run: the first frame opens it again.
        ASSERT_TRUE(store->set_setting("last_folder", pics.string()));
    }
    EXPECT_EQ(kavelon_delivery::testing::run_in_private_network(
                  [&] {
                      ::setenv("KAVELON_STUN", std::string(FakeSite::kLoopbackStun).c_str(), 1);
                      FakeSite site;
                      site.require_token(kToken);
                      kavelon_test::SpawnedProgram program(
                          {},
                          {"DISPLAY=" + *xvfb_->display(), "KAVELON_DATA_DIR=" + (dir_ / "data").string(),
                           "HOME=" + dir_.path().string(), "TMPDIR=" + tmp.string(), "LANG=en_US.UTF-8",
                           "KAVELON_LOG=warn", "KAVELON_STUN=" + std::string(FakeSite::kLoopbackStun)});
                      ASSERT_TRUE(program.started());
                      Display* display = XOpenDisplay(xvfb_->display()->c_str());
                      ASSERT_NE(display, nullptr);
                      Window window = 0;
                      for (auto until = kavelon_test::Clock::now() + kavelon_test::kPatience;
                           window == 0 && kavelon_test::Clock::now() < until;) {
                          window = kavelon_test::find_program_window(display);
                          if (window == 0) std::this_thread::sleep_for(50ms);
                      }
                      ASSERT_NE(window, 0u);
                      // Room for the LAN view and the unfolded form together.
                      (void)tool("windowsize --sync " + std::to_string(window) + " 1280 1024");
                      kavelon_test::ScreenUser menus(display, window, dir_ / "menus.pgm",
                                                     kavelon_test::file_menu);
                      kavelon_test::ScreenUser delivery(display, window, dir_ / "delivery.pgm",
                                                        kavelon_test::topmost_floating_window);
                      // Not the weak line above the QR code: beside the code's white
                      // square, the reader loses it.
                      ASSERT_TRUE(menus.send_all_from_menu([&] { return delivery.settled("Confirmation code", 60s); }))
                          << "the delivery window did not open; the menus read:\n" << menus.shown();
                      shot("1-opened");
                      ASSERT_TRUE(delivery.unfold("Send over the internet", "Access token")) << delivery.shown();
                      shot("2-unfolded");
                      ASSERT_TRUE(delivery.fill("Service address", site.base_url()) && delivery.fill("Access token", kToken))
                          << delivery.shown();
                      shot("3-filled");
                      ASSERT_TRUE(delivery.press_until_gone("Start", "Access token")) << delivery.shown();
                      // The session is created with the token, then the offer is posted.
                      const auto& server = site.server();
                      ASSERT_TRUE(server.wait_until([](const std::vector<kavelon_http_testing::LoggedRequest>& log) {
                          return log.size() >= 2 &&
                                 std::any_of(log.begin(), log.end(), [](const auto& r) {
                                     return r.method == "POST" && r.target.ends_with("/messages?role=desktop");
                                 });
                      }, kavelon_test::kPatience));
                      const auto log = server.requests();
                      const auto create = std::find_if(log.begin(), log.end(), [](const auto& r) {
                          return r.method == "POST" && r.target == "/api/v1/signaling/sessions";
                      });
                      ASSERT_NE(create, log.end());
                      EXPECT_EQ(create->header("authorization"), "Bearer " + kToken);
                      const auto offer = std::find_if(log.begin(), log.end(), [](const auto& r) {
                          return r.method == "POST" && r.target.ends_with("/messages?role=desktop");
                      });
                      EXPECT_LT(create - log.begin(), offer - log.begin());
                      std::this_thread::sleep_for(1s);
                      shot("4-invite");

                      // Escape finishes: the run ends and the session is deleted on the site.
                      delivery.chord(0, XK_Escape);
                      EXPECT_TRUE(server.wait_until([](const std::vector<kavelon_http_testing::LoggedRequest>& log) {
                          return std::any_of(log.begin(), log.end(), [](const auto& r) { return r.method == "DELETE"; });
                      }, kavelon_test::kPatience));
                      for (auto until = kavelon_test::Clock::now() + kavelon_test::kPatience;
                           site.open_sessions() != 0 && kavelon_test::Clock::now() < until;) {
                          std::this_thread::sleep_for(20ms);
                      }
                      EXPECT_EQ(site.open_sessions(), 0u);
                      for (const auto& e : fs::directory_iterator(tmp)) {
                          EXPECT_FALSE(e.path().filename().string().starts_with("kavelon-delivery-")) << e.path();
                      }
                      XCloseDisplay(display);
                  }),
              0);
}

// A loopback port that was free a moment ago; in a private namespace
// nothing else can take it.
std::uint16_t closed_port() {
    kavelon_http_testing::LoopbackServer probe(kavelon_http_testing::Listener::Http, 0);
    return probe.port();
}

TEST(InternetReceiveWindow, AServiceThatCannotBeReachedEndsTheReceiveWithItsReason) {
    if (::geteuid() != 0) GTEST_SKIP() << "a private network namespace needs root";
    for (const char* tool : {"Xvfb", "tesseract"}) {
        if (!kavelon_test::find_program(tool)) GTEST_SKIP() << tool << " is not installed";
    }
    kavelon_base::TempDir dir;
    const fs::path frame = fs::path(KAVELON_FIXTURES_DIR) / "images" / "scene.jpg";
    EXPECT_EQ(kavelon_delivery::testing::run_in_private_network(
                  [&] {
                      const std::string closed = "127.0.0.1:" + std::to_string(closed_port());
                      kavelon_test::DesktopUnderTest receiver(dir.path(), {frame});
                      ASSERT_TRUE(receiver.start("stun:" + closed));
                      ASSERT_TRUE(receiver.open_delivery());
                      ASSERT_TRUE(receiver.unfold("Send over the internet", "Receive") && receiver.click_on("Receive"));
                      ASSERT_TRUE(receiver.fill("Service address", "http://" + closed));
                      ASSERT_TRUE(receiver.fill("Invite code", "Kv7sQ2mZ9x"));
                      ASSERT_TRUE(receiver.fill("Receive into", (dir.path() / "inbox").string()));
                      ASSERT_TRUE(receiver.click_on("Start"));
                      EXPECT_TRUE(receiver.wait_for("The internet transfer did not finish", 90s)) << receiver.shown();
                      // The reason in the interface language, without a Russian word.
                      EXPECT_TRUE(receiver.wait_for("service is unreachable", 30s)) << receiver.shown();
                      EXPECT_TRUE(fs::is_empty(dir.path() / "inbox"));
                  },
                  900),
              0);
}

}  // namespace
