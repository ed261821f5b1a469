/*
 * Tests the sign-in screen against a fake backend, from the start of a worker to what the user
 * sees. Starting a sign-in, restore or sign-out opens a session; events sent by the fake wait
 * there until poll moves them into the screen's fields. Drawing the panel returns the action the
 * user chose, and the application then carries out pending effects, such as opening the browser or
 * copying the code, and the action itself. Some tests make these steps one by one, others run
 * whole application frames that do it all.
 */
#include <gtest/gtest.h>

#include "kavelon_domain/oauth_token.hpp"
#include "kavelon_i18n/keys.hpp"
#include "fake_auth.hpp"
#include "kavelon_ui/log_buffer.hpp"
#include "locate.hpp"
#include "support.hpp"
#include "ui_probe.hpp"

namespace {

using app_test::FakeAuth;
using kavelon_app::LoginAction;
using kavelon_app::LoginScreen;
using kavelon_domain::AuthEvent;
using kavelon_domain::AuthSession;
using kavelon_domain::AuthWorkerEnds;

// The lifetime is in seconds; the default of 300 makes five minutes.
AuthEvent codes(std::uint64_t expires_in = 300, std::string url = "https://oauth.yandex.ru/device") {
    return AuthEvent{AuthEvent::Codes{"USER-1", std::move(url), expires_in}};
}
// The text is taken as it stands, with no translation key, so it reads the same in both languages.
AuthEvent failed(std::string text) { return AuthEvent{AuthEvent::Failed{i18n::Message::verbatim(std::move(text))}}; }

// Collects the messages logged for sign-in, in order. The tests expect them in Russian even while
// the panel is in English.
std::vector<std::string> auth_log() {
    std::vector<std::string> out;
    for (const auto& e : kavelon_ui::log_buffer::snapshot()) {
        if (e.target == "auth") out.push_back(e.message);
    }
    return out;
}

class SignIn : public app_test::AppFixture {
protected:
    void SetUp() override {
        // The base comes first, because the application used below belongs to it.
        AppFixture::SetUp();
        // The log buffer is shared by all tests in the process, so earlier lines are removed
        // before any are counted.
        kavelon_ui::log_buffer::clear();
        auto owned = std::make_unique<FakeAuth>();
        // The application takes ownership below. This pointer must not be used once a test resets
        // the backend.
        auth = owned.get();
        app->backends.auth = std::move(owned);
    }
    LoginScreen& screen() { return app->sign_in.screen; }
    // Draws the panel alone in a roomy window and applies what it asked,
    // as every caller must.
    void draw_panel() {
        // A set place and size keep the panel's buttons where they were from one frame to the
        // next.
        ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
        ImGui::SetNextWindowSize(ImVec2(700.0f, 500.0f));
        ImGui::Begin("panel");
        const auto action = screen().ui(ui, std::nullopt);
        // Effects come from events polled earlier, while the action comes from the panel just
        // drawn, so the two are applied separately.
        app->apply_login_effects(ui);
        app->apply_login_action(action);
        ImGui::End();
    }
    void panel_frame() { ui.frame([&] { draw_panel(); }); }
    FakeAuth* auth = nullptr;
};

TEST_F(SignIn, CodesAndFailedInOneFrameKeepTheCodeAndApplyEachEffectOnce) {
    screen().begin_login(*auth);
    auth->send(codes());
    auth->send(failed("network unavailable: the request could not be sent"));
    // One poll takes both events. The failure ends the session, but the code received before it
    // stays on screen.
    EXPECT_FALSE(screen().poll());
    EXPECT_FALSE(screen().session);
    ASSERT_TRUE(screen().codes);
    EXPECT_EQ(screen().error, "network unavailable: the request could not be sent");
    EXPECT_TRUE(screen().status.empty());
    // Drawn twice: the second frame must not open the browser or copy the code again.
    panel_frame();
    panel_frame();
    ASSERT_EQ(ui.opened_urls().size(), 1u);
    EXPECT_EQ(ui.opened_urls()[0].url, "https://oauth.yandex.ru/device");
    EXPECT_EQ(ui.copied_texts(), std::vector<std::string>{"USER-1"});
    EXPECT_EQ(auth_log(), (std::vector<std::string>{"открываю браузер для входа в Яндекс Диск",
                                                    "код авторизации скопирован в буфер обмена"}));
    const std::string shown = app_test::screen_text();
    EXPECT_NE(shown.find("USER-1"), std::string::npos);
    EXPECT_NE(shown.find("Retry"), std::string::npos);
}

TEST_F(SignIn, EventTable) {
    struct Case {
        const char* name;
        std::vector<AuthEvent> events;
        bool signed_in;
        bool codes;
        bool url;
        // Every row starts with the error "old"; it stays unless the sign-in succeeds or a new
        // failure replaces it.
        std::optional<std::string> error;
        std::string status;
        // Codes and AwaitingCode leave the worker running; Authorized, Cancelled and Failed end
        // the session.
        bool session_left;
    };
    // Whatever was shown for an unfinished sign-in goes when it ends: codes vanish after
    // Authorized or Cancelled, and the address from AwaitingCode after Failed. Just the first two
    // rows still wait for the user and keep their session.
    const Case cases[] = {
        {"codes", {codes()}, false, true, false, "old", "Waiting for confirmation…", true},
        {"awaiting_code", {AuthEvent{AuthEvent::AwaitingCode{"https://oauth.yandex.ru/authorize?x"}}}, false, false,
         true, "old", "Waiting for confirmation…", true},
        {"authorized", {codes(), AuthEvent{AuthEvent::Authorized{}}}, true, false, false, std::nullopt, "Signed in.",
         false},
        {"cancelled_keeps_the_error", {codes(), AuthEvent{AuthEvent::Cancelled{}}}, false, false, false, "old", "",
         false},
        {"failed", {AuthEvent{AuthEvent::AwaitingCode{"https://a"}}, failed("new")}, false, false, false, "new", "",
         false},
    };
    for (const auto& c : cases) {
        // A new screen also drops the session left by the row before.
        screen() = LoginScreen{};
        screen().begin_login(*auth);
        // Set after begin_login, so the old error is in place when the events arrive, whatever
        // starting does to it.
        screen().error = i18n::Message::verbatim("old");
        for (const auto& e : c.events) auth->send(e);
        // The result says whether the user is signed in, not whether an event came.
        EXPECT_EQ(screen().poll(), c.signed_in) << c.name;
        EXPECT_EQ(screen().codes.has_value(), c.codes) << c.name;
        EXPECT_EQ(screen().authorize_url.has_value(), c.url) << c.name;
        EXPECT_EQ(screen().error, c.error) << c.name;
        EXPECT_EQ(screen().status, c.status) << c.name;
        EXPECT_EQ(screen().session.has_value(), c.session_left) << c.name;
    }
}

TEST_F(SignIn, AWorkerEndingWithoutATerminalEventEndsTheSessionSilently) {
    screen().begin_restore(*auth);
    auth->end();
    EXPECT_FALSE(screen().poll());
    EXPECT_FALSE(screen().session);
    // No event means no new text: the status from the start of the restore remains.
    EXPECT_EQ(screen().status, "Checking the saved session…");
    // Without a session poll changes nothing.
    screen().signed_in = true;
    // With no session left, poll just returns the flag as it stands.
    EXPECT_TRUE(screen().poll());
}

// Part of a minute counts as a whole one: 300 seconds give 5, 301 give 6, and 0 stays 0.
TEST_F(SignIn, CodeLifetimeInWholeMinutes) {
    EXPECT_EQ(LoginScreen::lifetime_minutes(300), 5u);
    EXPECT_EQ(LoginScreen::lifetime_minutes(301), 6u);
    EXPECT_EQ(LoginScreen::lifetime_minutes(0), 0u);
    screen().begin_login(*auth);
    auth->send(codes(301));
    screen().poll();
    panel_frame();
    EXPECT_NE(app_test::screen_text().find("valid for about 6 min."), std::string::npos);
}

TEST_F(SignIn, TypedCodeIsTrimmedAndHandedOverOnce) {
    auth->code_flow = true;
    screen().begin_login(*auth);
    auth->send(AuthEvent{AuthEvent::AwaitingCode{"https://oauth.yandex.ru/authorize?q"}});
    screen().poll();
    // The window has to be drawn once before it can be found by name.
    panel_frame();
    const auto draw = [this] { draw_panel(); };
    ImGuiWindow* panel = ImGui::FindWindowByName("panel");
    ASSERT_NE(panel, nullptr);
    // Finds the button by its id within the panel's area, drawing with the same function that the
    // clicks use.
    const auto button = app_test::locate(ui, draw, panel->Rect(), app_test::item_id(panel->ID, "Continue"));
    ASSERT_TRUE(button);

    // Blanks alone are not a code: the input stays as typed, and the status shows that nothing was
    // handed over.
    screen().code_input = "   ";
    app_test::click(ui, draw, *button);
    EXPECT_EQ(screen().code_input, "   ");
    EXPECT_EQ(screen().status, "Waiting for confirmation…");

    screen().code_input = "  4242 ";
    app_test::click(ui, draw, *button);
    EXPECT_TRUE(screen().code_input.empty());
    EXPECT_EQ(screen().status, "Checking the code…");
    std::string got;
    // Reads without waiting. The first item is 4242, so the blank attempt put nothing into the
    // channel before it.
    ASSERT_EQ(auth->workers.back().code->try_recv(got), kavelon_domain::RecvStatus::Item);
    EXPECT_EQ(got, "4242");
    // The busy line still says what to do while the worker checks it.
    EXPECT_NE(app_test::screen_text().find("Enter the code shown on the confirmation page"), std::string::npos);
}

TEST_F(SignIn, AnAddressThatIsNotHttpsIsNotOpenedAndNotLogged) {
    screen().begin_login(*auth);
    auth->send(codes(300, "http://oauth.example/device?secret=1"));
    screen().poll();
    panel_frame();
    EXPECT_TRUE(ui.opened_urls().empty());
    for (const auto& line : auth_log()) EXPECT_EQ(line.find("oauth.example"), std::string::npos) << line;
    // The log was cleared in SetUp, so its first record is the warning about the refused address.
    EXPECT_EQ(kavelon_ui::log_buffer::snapshot().front().level, kavelon_ui::log_buffer::Level::Warn);
    // The code is still shown, although its page was not opened.
    EXPECT_NE(app_test::screen_text().find("USER-1"), std::string::npos);
}

TEST_F(SignIn, SignOutStopsTheSignInItReplaces) {
    screen().begin_login(*auth);
    auth->send(codes());
    screen().poll();
    screen().logout(*auth);
    // Worker 0 is the sign-in being replaced and is told to stop; worker 1 is the sign-out itself
    // and must run on.
    EXPECT_TRUE(auth->workers[0].cancel->load());
    EXPECT_FALSE(auth->workers[1].cancel->load());
    // A restore or a new sign-in drops the old session without telling it.
    screen().begin_login(*auth);
    EXPECT_FALSE(auth->workers[1].cancel->load());
}

TEST_F(SignIn, ActionsLogAndNeedTheBackend) {
    app->apply_login_action(LoginAction::SignIn);
    EXPECT_EQ(auth->calls, std::vector<std::string>{"login"});
    EXPECT_EQ(screen().status, "Requesting code…");
    app->apply_login_action(LoginAction::Cancel);
    // Cancelling sets the worker's flag and the status; the session ends when the worker reports
    // back.
    EXPECT_EQ(screen().status, "Cancelling…");
    EXPECT_TRUE(auth->workers.back().cancel->load());
    app->apply_login_action(LoginAction::SignOut);
    EXPECT_EQ(auth->calls, (std::vector<std::string>{"login", "logout"}));
    // The sign-out adds no line here, because its worker has not reported SignedOut.
    EXPECT_EQ(auth_log(), (std::vector<std::string>{"начат вход в Яндекс Диск", "вход в Яндекс Диск отменён"}));

    // From here on auth points to a destroyed object, so the checks below use just the log.
    app->backends.auth.reset();
    app->apply_login_action(LoginAction::SignIn);
    app->apply_login_action(LoginAction::SignOut);
    EXPECT_EQ(auth_log().size(), 2u);
}

TEST_F(SignIn, FirstFrameRestoresAndTheFrameFollowsSignInAndOut) {
    frame();
    ASSERT_EQ(auth->calls, std::vector<std::string>{"restore"});
    // A repaint is scheduled while the worker runs, so its answer is picked up without any input
    // from the user.
    EXPECT_FALSE(ui.recording_repainter().delays().empty());
    auth->send(AuthEvent{AuthEvent::Authorized{}});
    frame();
    EXPECT_EQ(app->chrome.central_view, kavelon_domain::AppState::Gallery);
    // The second frame did not start another restore.
    EXPECT_EQ(auth->calls.size(), 1u);

    app->apply_login_action(LoginAction::SignOut);
    auth->send(AuthEvent{AuthEvent::SignedOut{}});
    frame();
    EXPECT_EQ(app->chrome.central_view, kavelon_domain::AppState::Unauthenticated);
    const auto log = auth_log();
    EXPECT_NE(std::find(log.begin(), log.end(), "выполнен выход из Яндекс Диска"), log.end());
}

// What a sign-in worker reports, kept as keys and values, as its store
// error makes it.
AuthEvent keyring_gone() {
    // The cause goes in as a message of its own, so after a language change both the outer
    // sentence and the cause are translated.
    const auto cause = i18n::Message(i18n::keys::the_system_keyring_is_not_available);
    return AuthEvent{AuthEvent::Failed{kavelon_domain::TokenStoreError::read(cause).message()}};
}

// The restore starts before the first frame applies the language: it
// still speaks the interface's, whatever thread wrote its error.
TEST_F(SignIn, TheRestoreSpeaksTheInterfaceLanguageFromTheFirstFrame) {
    i18n::set_current_lang(i18n::Lang::Ru);  // the thread before any frame
    frame();
    EXPECT_EQ(screen().status, "Checking the saved session…");
    auth->send(keyring_gone());
    frame();
    EXPECT_EQ(screen().error, "could not read the sign-in token: the system keyring is not available");
}

// The window keeps its last error and status on screen across a change
// of language, and both read in the new one.
TEST_F(SignIn, TheShownErrorAndStatusFollowALanguageChange) {
    frame();
    auth->send(keyring_gone());
    frame();
    ASSERT_EQ(screen().error, "could not read the sign-in token: the system keyring is not available");
    // The failure has already ended the session, yet cancel still sets a status, which gives the
    // test a second text to follow into Russian.
    screen().cancel();
    app->set_language(i18n::Lang::Ru);
    frame();
    EXPECT_EQ(screen().error, "не удалось прочитать токен: системное хранилище паролей недоступно");
    EXPECT_EQ(screen().status, "Отмена…");
}

TEST_F(SignIn, WithoutABackendTheFirstFrameOnlyNotesTheRestore) {
    app->backends.auth.reset();
    frame();
    // The restore is marked as started even though no worker could be asked for one.
    EXPECT_TRUE(app->startup.restore_started);
    EXPECT_FALSE(screen().session);
}

}  // namespace
