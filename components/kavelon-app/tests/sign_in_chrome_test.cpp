/*
 * Follows the ways into the sign-in window, from the File menu and the toolbar's disk button, and
 * the ways out of it. Each test sets the application's state, clicks controls by their visible
 * text and then checks which windows are open. Worker results come from a fake backend, whose
 * events take effect in the next frame.
 */
#include "fake_auth.hpp"
#include "share_fakes.hpp"
#include "ui_probe.hpp"

namespace {

class SignInChrome : public app_test::UiProbe {
protected:
    // The application owns the backend; the returned pointer is for sending events and reading
    // calls, and is valid while that backend stays in place.
    app_test::FakeAuth* attach_auth() {
        auto owned = std::make_unique<app_test::FakeAuth>();
        app_test::FakeAuth* raw = owned.get();
        app->backends.auth = std::move(owned);
        return raw;
    }
    ImGuiWindow* login_window() { return window_with_id("kavelon_login_window"); }
};

TEST_F(SignInChrome, AccountItemOpensTheSignInWindowAndFollowsTheState) {
    attach_auth();
    app->startup.desktop = true;
    ASSERT_TRUE(choose("File", "Sign in to Yandex Disk"));
    EXPECT_TRUE(app->sign_in.window_open);
    // Closed by hand, so that the second menu choice has to open it again.
    app->sign_in.window_open = false;
    app->sign_in.screen.signed_in = true;
    ASSERT_TRUE(choose("File", "Yandex Disk account…"));
    EXPECT_TRUE(app->sign_in.window_open);
}

TEST_F(SignInChrome, DiskButtonLeadsToTheSignInWithABackend) {
    attach_auth();
    frame();
    frame();
    ASSERT_TRUE(click(toolbar(), "Connect Yandex Disk", 12.0f));
    EXPECT_TRUE(app->sign_in.window_open);
    EXPECT_TRUE(has(drawn(), "Sign in to work with Yandex Disk. Local folders are available without signing in."));
}

TEST_F(SignInChrome, WindowShowsThePanelAndItsButtonsCloseIt) {
    app_test::FakeAuth* auth = attach_auth();
    app->backends.share_source = std::make_shared<kavelon_app::testing::FakeShareSource>();
    app->sign_in.window_open = true;
    frame();
    // While the first frame's restore runs the panel shows it.
    EXPECT_TRUE(has(drawn(), "Checking the saved session…"));
    // Ends the restore as signed out, after which the panel offers its buttons.
    auth->send(app_test::AuthEvent{app_test::AuthEvent::SignedOut{}});
    frame();
    ASSERT_NE(login_window(), nullptr);
    const std::string shown = drawn();
    EXPECT_TRUE(has(shown, "Connect Yandex Disk"));
    EXPECT_TRUE(has(shown, "Open a public link…"));
    EXPECT_FALSE(has(shown, "Open a folder on Yandex Disk…")) << "not signed in";

    // The panel's connect button starts a sign-in and leaves the window open.
    ASSERT_TRUE(click(login_window(), "Connect Yandex Disk", 12.0f));
    EXPECT_EQ(auth->calls.back(), "login");
    EXPECT_TRUE(app->sign_in.window_open);

    // Leftover text that the link button must clear when it opens the dialog.
    app->sources.share.text = "old";
    ASSERT_TRUE(click(login_window(), "Open a public link…", 12.0f));
    EXPECT_FALSE(app->sign_in.window_open);
    EXPECT_TRUE(app->sources.share.open);
    EXPECT_TRUE(app->sources.share.text.empty());

    app->sources.share.open = false;  // it would lie over the sign-in window
    app->sign_in.window_open = true;
    frame();
    frame();
    ASSERT_TRUE(click(login_window(), "Close", 12.0f));
    EXPECT_FALSE(app->sign_in.window_open);
}

TEST_F(SignInChrome, CloseKeyClosesTheSignInWindowBeforeThePublicLink) {
    // With both windows open, one call closes one window, and the sign-in window comes first.
    app->sign_in.window_open = true;
    app->sources.share.open = true;
    EXPECT_TRUE(app->close_topmost_window());
    EXPECT_FALSE(app->sign_in.window_open);
    EXPECT_TRUE(app->sources.share.open);
}

}  // namespace
