/*
 * Background answers of the update check and the About text are held behind a gate in a fake site,
 * so a test decides when each one arrives. The direct tests start a checker or loader, open the
 * gate with `let`, and poll through `settle` before they read the status. The tests of the whole
 * app put the fake into `backends.site` first and then draw frames, because there the frame takes
 * the answer in. A status read before the gate opens is therefore the waiting state, and one read
 * after the loop is the final one.
 */
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>

#include "kavelon_app/app.hpp"
#include "support.hpp"

namespace {

using kavelon_app::AboutStatus;
using kavelon_app::UpdateStatus;
using kavelon_app::site::Release;

// Polls until the checker or loader settles (its thread has answered).
template <class State>
void settle(State& state) {
    // A thousand rounds of 2 ms give the thread at least two seconds. Running out of rounds is not
    // reported here: the state is simply still running, and the caller's status check fails.
    // Polling comes before the sleep, so an answer that is already there costs no wait.
    for (int i = 0; i < 1000 && state.running(); ++i) {
        state.poll();
        if (state.running()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

class SiteChecks : public app_test::AppFixture {
protected:
    // Shared, because the same object is handed to checkers, loaders or the app while the test
    // goes on changing its answers and opening its gate.
    std::shared_ptr<app_test::GatedSite> site = std::make_shared<app_test::GatedSite>();
    void TearDown() override {
        site->let(100);  // no thread stays waiting after the test
        app_test::AppFixture::TearDown();
    }
    // Draws frames while `running` holds, for up to a few seconds.
    template <class F>
    void frames_while(F running) {
        // Nothing in this loop polls. `running` can turn false only because `frame()` took the
        // answer in, so a frame that stopped doing so would show up as a wrong status afterwards.
        for (int i = 0; i < 1000 && running(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            frame();
        }
    }
};

TEST(SiteHosts, EndpointsTextGivesItsAddressLines) {
    using kavelon_app::site::default_hosts;
    // One text holds the awkward cases together: a CRLF line end, an empty line, spaces on both
    // sides of an address, a comment after leading spaces and an address with a port. The
    // addresses come out trimmed and in their order in the text.
    EXPECT_EQ(default_hosts("# comment\r\n\n  https://a.test  \r\n   # indented comment\nhttps://b.test:8443\n"),
              (std::vector<std::string>{"https://a.test", "https://b.test:8443"}));
    EXPECT_TRUE(default_hosts("# only\n\n   \n#\n").empty());
    // Test builds carry a loopback address only.
    const auto compiled = default_hosts(kavelon_app::site::endpoints_text());
    ASSERT_EQ(compiled.size(), 1u);
    EXPECT_TRUE(compiled[0].starts_with("http://127.0.0.1:")) << compiled[0];
    EXPECT_EQ(kavelon_app::KavelonApp(app_test::environment({})).site.hosts, compiled);
}

TEST(UpdateDecision, NewerOnlyWhenTheTripleIsGreater) {
    // The first two rows pin the running version to 1.507.0: an equal version is not newer, one
    // more in the last part is. 1.506.99 shows that the middle part decides before the last, 1.508
    // that a missing last part is accepted, and the "v" and "-beta" that text around the numbers
    // does not hide them. Text without numbers never announces anything.
    const std::pair<const char*, UpdateStatus> cases[] = {
        {"1.507.0", UpdateStatus::UpToDate},   {"1.507.1", UpdateStatus::NewVersion}, {"1.508", UpdateStatus::NewVersion},
        {"2.0.0", UpdateStatus::NewVersion},   {"1.506.99", UpdateStatus::UpToDate},  {"v1.508.0-beta", UpdateStatus::NewVersion},
        {"letters", UpdateStatus::UpToDate},   {"", UpdateStatus::UpToDate},
    };
    for (const auto& [version, expected] : cases) {
        // A new checker for each row, so a release kept by one row cannot satisfy the next.
        kavelon_app::UpdateChecker checker;
        checker.take_release(Release{version, {}, {}, {}}, kavelon_app::PROGRAM_VERSION);
        EXPECT_EQ(checker.status(), expected) << version;
        EXPECT_EQ(checker.release().has_value(), expected == UpdateStatus::NewVersion) << version;
    }
}

TEST_F(SiteChecks, CheckerSettlesOnEachKindOfAnswer) {
    kavelon_app::UpdateChecker checker;
    // Without a site the answer is immediate: the status is final when `start` returns, and no
    // `settle` is needed.
    checker.start(nullptr, {"https://a.test"}, nullptr);
    EXPECT_EQ(checker.status(), UpdateStatus::Unavailable);
    EXPECT_FALSE(checker.running());

    // The answer is set before `start`, while no thread of this checker can be reading it. The
    // later rounds keep the same order.
    site->release = Release{"1.508.0", {}, {}, {}};
    checker.start(site, {"https://a.test"}, nullptr);
    EXPECT_EQ(checker.status(), UpdateStatus::Checking);
    checker.poll();
    EXPECT_EQ(checker.status(), UpdateStatus::Checking) << "nothing yet: keeps waiting";
    site->let();
    settle(checker);
    EXPECT_EQ(checker.status(), UpdateStatus::NewVersion);
    EXPECT_EQ(site->last_hosts(), (std::vector<std::string>{"https://a.test"}));

    // This is the same checker that has just held 1.508.0, so the empty `release()` below also
    // shows that a failed check drops the earlier find.
    site->release = std::unexpected(std::string("site request failed: request timed out after 8s"));
    checker.start(site, {"https://a.test"}, nullptr);
    site->let();
    settle(checker);
    EXPECT_EQ(checker.status(), UpdateStatus::Unavailable);
    EXPECT_FALSE(checker.release());

    site->throws = true;  // the thread ends without an answer
    checker.start(site, {"https://a.test"}, nullptr);
    site->let();
    settle(checker);
    EXPECT_EQ(checker.status(), UpdateStatus::Unavailable);
}

TEST_F(SiteChecks, AboutOpenedTwiceWhileCheckingStartsNoSecondCheck) {
    app->backends.site = site;
    frame();
    app->refresh_site_content();
    app->refresh_site_content();
    ASSERT_TRUE(site->wait_for_calls(2));
    // One release call and one about call are expected and already in. The pause gives a surplus
    // call from the second refresh time to arrive before the list is copied.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const auto calls = site->calls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "site.release"), 1) << "one check";
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "site.about en"), 1) << "one load for the same language";
    // The gate was never opened, so both jobs are still under way, which is the state the second
    // refresh met.
    EXPECT_EQ(app->site.update_checker.status(), UpdateStatus::Checking);
    EXPECT_EQ(app->site.about_loader.status(), AboutStatus::Loading);
}

TEST_F(SiteChecks, ALoadForAnotherLanguageReplacesTheOlderOne) {
    kavelon_app::AboutTextLoader loader;
    loader.start(site, {"https://a.test"}, "ru", nullptr);
    // The "ru" load must already be inside the site when it is replaced, so that its answer really
    // does come in late.
    ASSERT_TRUE(site->wait_for_calls(1));
    loader.start(site, {"https://a.test"}, "en", nullptr);
    ASSERT_TRUE(site->wait_for_calls(2));
    site->let(2);
    // Both answers have to exist before the loader is polled. Only then does the text "about en"
    // prove that the "ru" answer was discarded, and not merely still on its way.
    ASSERT_TRUE(site->wait_for_answers(2));
    settle(loader);
    EXPECT_EQ(loader.status(), AboutStatus::Ready);
    EXPECT_EQ(loader.text(), "about en");

    site->about = [](const std::string&) { return std::expected<std::string, std::string>(std::unexpected("nope")); };
    // The loader is Ready for "en", the language asked for again below, so it is cleared first to
    // make this a new load.
    loader.reset();
    loader.start(site, {"https://a.test"}, "en", nullptr);
    site->let();
    settle(loader);
    EXPECT_EQ(loader.status(), AboutStatus::Failed);
    EXPECT_EQ(loader.text(), "");

    // The failure is immediate here too, but the requested language is still recorded.
    loader.start(nullptr, {}, "ru", nullptr);
    EXPECT_EQ(loader.status(), AboutStatus::Failed);
    EXPECT_EQ(loader.language(), "ru");
}

TEST_F(SiteChecks, TheFrameTakesTheAutomaticCheckWithAboutClosedAndAnnouncesOnce) {
    app->backends.site = site;
    site->release = Release{"1.508.0", {}, {}, {}};
    time_ = 8.0;
    frame();  // the automatic check starts
    ASSERT_TRUE(app->startup.update_check_started);
    ASSERT_FALSE(app->windows.about);
    site->let();
    ASSERT_TRUE(site->wait_for_answers(1));
    frames_while([&] { return app->site.update_checker.running(); });
    EXPECT_EQ(app->site.update_checker.status(), UpdateStatus::NewVersion);
    // Reads the notices afresh at each call and returns copies, so a result stays usable when
    // later frames change the list.
    auto announced = [&] {
        std::vector<kavelon_ui::Toasts::Entry> found;
        for (const auto& entry : app->chrome.toasts.entries()) {
            if (entry.text.str().starts_with("Kavelon ")) found.push_back(entry);
        }
        return found;
    };
    ASSERT_EQ(announced().size(), 1u);
    EXPECT_EQ(announced()[0].text, "Kavelon 1.508.0 is available");
    EXPECT_TRUE(announced()[0].sticky);
    // This build's site address is plain http on loopback: no link to open.
    EXPECT_EQ(announced()[0].payload, std::nullopt);

    // The same version found again by the About window's check: no second notice.
    app->refresh_site_content();
    site->let(2);
    // Answers are counted from the start of the test: one from the automatic check, then the
    // release and the about text of this refresh, which makes three.
    ASSERT_TRUE(site->wait_for_answers(3));
    frames_while([&] { return app->site.update_checker.running(); });
    // One more frame after the checker has settled, so that a second notice would have had its
    // chance to appear.
    frame();
    EXPECT_EQ(announced().size(), 1u);

    // A newer one is announced again.
    app->site.update_checker.take_release(Release{"1.509.0", {}, {}, {}}, kavelon_app::PROGRAM_VERSION);
    // The release was put straight into the checker, with no site call. The notice itself comes
    // from drawing a frame.
    frame();
    ASSERT_EQ(announced().size(), 2u);
    EXPECT_EQ(announced()[1].text, "Kavelon 1.509.0 is available");
    EXPECT_EQ(app->site.last_announced_version, "1.509.0");
}

TEST_F(SiteChecks, AboutDrawsTheLoadedQrPictureAndTheSiteText) {
    // The headless font atlas is texture 1: the picture must not share its id.
    const std::vector<std::uint8_t> pixel(4, 0);
    ASSERT_TRUE(ui.null_textures().create(1, 1, pixel, kavelon_ui::TextureFilter::Linear));
    app->backends.site = site;
    site->about = [](const std::string&) { return std::expected<std::string, std::string>("Kavelon sorts photographs."); };
    app->windows.about = true;
    app->refresh_site_content();
    frame();
    ASSERT_TRUE(app->windows.about_qr) << "the QR picture is loaded on first need";
    site->let(2);
    ASSERT_TRUE(site->wait_for_answers(2));
    frames_while([&] { return app->site.about_loader.running(); });
    EXPECT_EQ(app->site.about_loader.status(), AboutStatus::Ready);
    frame();
    ImGuiWindow* about = nullptr;
    for (ImGuiWindow* w : GImGui->Windows) {
        // Only the part from "###" on is compared, since the title before it is display text and
        // does not identify the window.
        if (std::string_view(w->Name).ends_with("###kavelon_about_window")) about = w;
    }
    ASSERT_NE(about, nullptr);
    const auto qr = app->windows.about_qr->imgui_id();
    bool drawn = false;
    // A command without elements draws nothing, so the texture id alone is not enough.
    for (const ImDrawCmd& cmd : about->DrawList->CmdBuffer) drawn = drawn || (cmd.TextureId == qr && cmd.ElemCount > 0);
    EXPECT_TRUE(drawn);
}

TEST_F(SiteChecks, ALongAboutTextScrollsInsideItsArea) {
    std::string text;
    for (int i = 0; text.size() < 100 * 1024; ++i) text += "Line " + std::to_string(i) + " of a long description of the program. ";
    text += "\nThe last line.";
    site->about = [text](const std::string&) { return std::expected<std::string, std::string>(text); };
    app->backends.site = site;
    app->windows.about = true;
    app->refresh_site_content();
    site->let(2);
    ASSERT_TRUE(site->wait_for_answers(2));
    frames_while([&] { return app->site.about_loader.running(); });
    ASSERT_EQ(app->site.about_loader.status(), AboutStatus::Ready);
    // The toolkit works out a window's content size from the frame before, so the first frame lays
    // the text out and the second reports its height.
    frame();
    frame();
    ImGuiWindow* area = nullptr;
    for (ImGuiWindow* w : GImGui->Windows) {
        // A child window's full name also carries its parent's name and an id, hence a search
        // inside the name.
        if (std::string_view(w->Name).find("kavelon_about_text") != std::string_view::npos) area = w;
    }
    ASSERT_NE(area, nullptr);
    EXPECT_LE(area->Size.y, 140.0f);
    EXPECT_GT(area->ContentSize.y, 140.0f * 20) << "the text is laid out whole, taller than its area";
    // A glyph takes four vertices, so 20000 leaves room for at most 5000 glyphs, while the text
    // has more than 100000 characters.
    EXPECT_LT(area->DrawList->VtxBuffer.Size, 20000) << "only the lines in view are drawn";
}

}  // namespace
