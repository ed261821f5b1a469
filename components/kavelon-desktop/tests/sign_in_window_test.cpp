// Sign-in in the real window: the connect button clicked through XTEST, the
// code typed into the panel, the token kept in a real keyring on a private
// session bus, restored at the next start and removed by signing out. The
// provider is the loopback fake behind the routing transport.

#include "kavelon_app/app.hpp"
#include "kavelon_auth_testing/oauth_server.hpp"
#include "kavelon_auth_testing/private_keyring.hpp"
#include "kavelon_desktop/desktop_auth.hpp"
#include "kavelon_desktop/native_options.hpp"
#include "kavelon_desktop/platform.hpp"
#include "kavelon_desktop/shell.hpp"
#include "kavelon_i18n/keys.hpp"
#include "scripted_app.hpp"
#include "xvfb.hpp"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3.h>
#include <GLFW/glfw3native.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <cstdlib>
#include <mutex>

namespace {

namespace keys = i18n::keys;
using kavelon_auth_testing::private_keyring_mode;

// Without a secret the sign-in goes through a code typed into the panel; the device-code run uses
// the client that has one.
const kavelon_auth::ClientCredentials CLIENT{"window-client", std::nullopt};
const kavelon_auth::ClientCredentials CLIENT_WITH_SECRET{"window-client", std::string("window-secret")};

enum class Run : std::uint8_t { TypedCode, Restore, DeviceCode };

// Addresses the program asked the browser to open.
struct Opened {
    // Guards `urls`: the opener callback appends under it while frames read through `last()`, so
    // the callback need not run on the window's thread.
    std::mutex mutex;
    std::vector<std::string> urls;
    // Returns a copy, so the caller holds no reference into a vector that may grow. Empty means
    // nothing was opened yet. The list is kept across runs, so a later run can still see an
    // earlier run's address here.
    std::string last() {
        const std::lock_guard lock(mutex);
        return urls.empty() ? std::string() : urls.back();
    }
};

// Pictures for a person to look at, when a folder for them is named.
void shot(const char* name) {
    const char* folder = std::getenv("KAVELON_SIGN_IN_SHOTS");
    if (folder == nullptr) return;
    // The result is dropped on purpose: a missing screenshot tool must not fail the test.
    const std::string command = std::string("import -window root '") + folder + "/" + name + ".png'";
    (void)std::system(command.c_str());
}

// Moves the pointer over a grid of the body until the item is hovered,
// one frame a step, then clicks it.
class Pointer {
public:
    // True once the item was clicked.
    bool seek_and_click(Display* d, Window w, ImGuiID id, ImRect area) {
        // The click goes out in the call after the one that saw the hover, with no warp between,
        // so the pointer still rests on the item. Clearing the state lets the same object search
        // for the next item.
        if (found_) {
            XTestFakeButtonEvent(d, 1, True, 0);
            XTestFakeButtonEvent(d, 1, False, 0);
            XFlush(d);
            found_ = false;
            x_ = y_ = -1;
            return true;
        }
        // A negative `x_` means this search has not moved the pointer yet, so a hover left from
        // before it does not count.
        if (x_ >= 0 && GImGui->HoveredId == id) {
            found_ = true;
            return false;
        }
        // Steps 36 across and 14 down from an inset of 8 and 6. An area of 320 by 300 is probed at
        // x offsets 8 to 296 and y offsets 6 to 300, 9 by 22 or 198 points. After the last row it
        // starts again at the top, so an item that appears late is still found.
        if (x_ < 0) {
            x_ = area.Min.x + 8;
            y_ = area.Min.y + 6;
        } else if ((x_ += 36) > area.Max.x) {
            x_ = area.Min.x + 8;
            if ((y_ += 14) > area.Max.y) y_ = area.Min.y + 6;
        }
        XWarpPointer(d, None, w, 0, 0, 0, 0, static_cast<int>(x_), static_cast<int>(y_));
        XFlush(d);
        return false;
    }

private:
    float x_ = -1, y_ = -1;
    bool found_ = false;
};

void type_text(Display* d, Window w, std::string_view text) {
    // XTEST keys go to whichever window has the focus, not to a named one, so the focus is set
    // first.
    XSetInputFocus(d, w, RevertToParent, CurrentTime);
    for (const char c : text) {
        // Latin-1 keysyms equal their character codes, so '4' maps directly. No modifier is
        // pressed, so the text must consist of characters typed without Shift.
        const KeyCode code = XKeysymToKeycode(d, static_cast<KeySym>(c));
        XTestFakeKeyEvent(d, code, True, 0);
        XTestFakeKeyEvent(d, code, False, 0);
    }
    XFlush(d);
}

// The toolkit sees a key only while it is down across a frame.
void enter_key(Display* d, bool down) {
    // Relies on the focus that `type_text` set earlier.
    XTestFakeKeyEvent(d, XKeysymToKeycode(d, XK_Return), down ? True : False, 0);
    XFlush(d);
}

// Filled in by the app while it runs and read by the test afterwards. The flags start false, so a
// run that stops early fails the checks on the stages it did not reach.
struct Outcome {
    bool restored_signed_out = false;
    bool awaited_code = false;
    bool signed_in = false;
    bool signed_out = false;
    bool code_shown = false;
    bool cancelled = false;
    std::string last_state;  // for the failure message
};

// One start of the program. `sign_in`: from signed out through the code to
// signed in; otherwise the restore must sign in alone, then Sign out.
class SignInApp final : public kavelon_test::ScriptedApp {
public:
    SignInApp(kavelon_auth_testing::OAuthServer& provider, Opened& opened, Outcome& outcome, Run run)
        : provider_(provider), opened_(opened), outcome_(outcome), run_(run) {
        kavelon_auth::login::WorkerSetup setup = kavelon_auth::login::WorkerSetup::production();
        // Just the transport is replaced; the rest of the worker setup stays as in production. The
        // provider is captured by reference and must outlive the worker.
        setup.transport =
            [&provider]() -> std::expected<std::shared_ptr<const kavelon_http::HttpTransport>, kavelon_http::TransportError> {
            return provider.transport();
        };
        app_.startup.desktop = true;
        app_.backends.auth =
            std::make_unique<kavelon_desktop::DesktopAuth>(run == Run::DeviceCode ? CLIENT_WITH_SECRET : CLIENT,
                                                           kavelon_desktop::os_secret_backend, setup);
    }

    void frame(kavelon_desktop::ShellContext& ctx) override {
        // Drawn before the step, so the step looks at the windows, item ids and hover of this same
        // frame.
        app_.ui(ctx);
        Display* d = glfwGetX11Display();
        const Window w = glfwGetX11Window(ctx.native_window());
        const kavelon_app::LoginScreen& screen = app_.sign_in.screen;
        ImGuiWindow* body = ImGui::FindWindowByName("kavelon_body");
        const bool idle = !screen.session;
        // Rewritten before each step, so when a run stalls the failure message tells the stage and
        // screen it stopped at.
        outcome_.last_state = "stage " + std::to_string(stage_) + " status '" + screen.status.str() + "' error '" +
                              screen.error.value_or(i18n::Message()).str() + "' input '" + screen.code_input + "'";
        if (body != nullptr) {
            // The panel stands below the product block and the open buttons.
            const ImRect area(ImVec2(body->Pos.x, body->Pos.y + 240.0f), ImVec2(body->Pos.x + 320.0f, body->Pos.y + 540.0f));
            // One step a frame. The run is fixed for the life of the app, so the three scripts can
            // share `stage_`, `settle_` and `pointer_`.
            const bool done = run_ == Run::TypedCode ? step_sign_in(d, w, body, area, idle)
                              : run_ == Run::Restore ? step_restore(d, w, body, area, idle)
                                                     : step_device_code(d, w, body, area, idle);
            if (done) {
                ctx.request_close();
                return;
            }
        }
        next_frame(ctx);
    }

private:
    // Hashes the label with the window's id as seed, as ImGui does for an item placed directly in
    // the window. An item inside a `PushID` scope would get another id and never be found this
    // way.
    ImGuiID id_in(ImGuiWindow* window, const std::string& label) const { return ImHashStr(label.c_str(), 0, window->ID); }

    bool clicked_connect(Display* d, Window w, ImGuiWindow* body, const ImRect& area) {
        return pointer_.seek_and_click(d, w, id_in(body, std::string(i18n::tr(keys::connect_yandex_disk))), area);
    }

    // True on the fourth call in a row, once the state is on screen; takes
    // the picture then.
    bool settled(const char* name) {
        // Calls 1 to 3 answer false, the fourth takes the picture and resets the count for the
        // next stage. Callers put this last in their `||` chains, so counting starts once the
        // awaited state holds.
        if (++settle_ < 4) return false;
        settle_ = 0;
        shot(name);
        return true;
    }

    bool step_sign_in(Display* d, Window w, ImGuiWindow* body, const ImRect& area, bool idle) {
        const kavelon_app::LoginScreen& screen = app_.sign_in.screen;
        switch (stage_) {
            case 0:
                if (!idle || !settled("start-signed-out")) return false;
                // The keyring of the first run is still empty, so the restore at start must leave
                // the program signed out.
                outcome_.restored_signed_out = !screen.signed_in;
                stage_ = 1;
                return false;
            case 1:
                if (clicked_connect(d, w, body, area)) stage_ = 2;
                return false;
            case 2:
                // Both are needed: the screen must be waiting for the code, and the challenge for
                // the fake is read from the address that was opened.
                if (!screen.authorize_url || opened_.last().empty()) return false;
                outcome_.awaited_code = true;
                // Ties the code to this sign-in's challenge before it is typed; the fake has to
                // know it by the time Enter submits it.
                provider_.fake.expect_code("4242", kavelon_auth_testing::challenge_in(opened_.last()));
                stage_ = 3;
                return false;
            case 3:
                // The click gives the input the keyboard focus inside ImGui; X focus on the window
                // alone would not direct the text there.
                if (pointer_.seek_and_click(d, w, id_in(body, "##kavelon_login_code"), area)) stage_ = 4;
                return false;
            case 4:
                if (!settled("start-awaiting-code")) return false;
                type_text(d, w, "4242");
                stage_ = 5;
                return false;
            case 5:
                // Press and release are two stages so that a whole frame sees the key down.
                enter_key(d, true);
                stage_ = 6;
                return false;
            case 6:
                enter_key(d, false);
                stage_ = 7;
                return false;
            case 7:
                // Waits for the session to end as well as for the signed-in state, since the test
                // reads the keyring as soon as this run closes.
                if (!screen.signed_in || !idle || !settled("start-signed-in")) return false;
                outcome_.signed_in = true;
                return true;
        }
        return true;
    }

    bool step_restore(Display* d, Window w, ImGuiWindow* body, const ImRect& area, bool idle) {
        kavelon_app::LoginScreen& screen = app_.sign_in.screen;
        switch (stage_) {
            case 0:
                // Busy frames are not counted, because `||` stops before the increment. Idle
                // frames take `waited_` to 1, 2 and 3, and the third goes on.
                if (!idle || ++waited_ < 3) return false;
                outcome_.signed_in = screen.signed_in;
                // A failed restore ends the run here with both flags false; there is nothing to
                // sign out of.
                if (!screen.signed_in) return true;
                // A restored session shows the gallery's place, not the
                // start screen: the sign-in window offers the sign-out.
                app_.sign_in.window_open = true;
                stage_ = 1;
                waited_ = 0;
                return false;
            case 1: {
                // From here `waited_` is a flag, which is why stage 0 reset it. Once the picture
                // is taken it stays 1; otherwise `settled` would hold the pointer back for three
                // frames of every four and take the picture again and again.
                if (waited_ == 0 && !settled("login-window-signed-in")) return false;
                waited_ = 1;
                // ImGui hashes a name from its "###" on, so the window is found whatever the
                // language of its title.
                ImGuiWindow* window = ImGui::FindWindowByName(
                    (std::string(i18n::tr(keys::yandex_disk)) + "###kavelon_login_window").c_str());
                if (window == nullptr) return false;
                // Searches the whole sign-in window rather than the body's panel area, as the
                // button stands in that window.
                if (pointer_.seek_and_click(d, w, id_in(window, std::string(i18n::tr(keys::sign_out))), window->Rect())) {
                    stage_ = 2;
                }
                return false;
            }
            case 2:
                if (screen.signed_in || !idle || !settled("login-window-signed-out")) return false;
                outcome_.signed_out = true;
                return true;
        }
        (void)body;
        (void)area;
        return true;
    }

    bool step_device_code(Display* d, Window w, ImGuiWindow* body, const ImRect& area, bool idle) {
        const kavelon_app::LoginScreen& screen = app_.sign_in.screen;
        switch (stage_) {
            case 0:
                if (idle) stage_ = 1;
                return false;
            case 1:
                if (clicked_connect(d, w, body, area)) stage_ = 2;
                return false;
            case 2:
                if (!screen.codes || !settled("start-device-code")) return false;
                // Earlier addresses are still in the list, so comparing with this run's page shows
                // that the page itself was opened, not merely that some address was.
                outcome_.code_shown = screen.codes->user_code == "USER-1" && opened_.last() == screen.codes->verification_url;
                stage_ = 3;
                return false;
            case 3:
                if (pointer_.seek_and_click(d, w, id_in(body, std::string(i18n::tr(keys::cancel))), area)) stage_ = 4;
                return false;
            case 4:
                if (!idle || !settled("start-device-code-cancelled")) return false;
                // Cancelling must both take the codes off the screen and leave the program signed
                // out.
                outcome_.cancelled = !screen.codes && !screen.signed_in;
                return true;
        }
        return true;
    }

    kavelon_auth_testing::OAuthServer& provider_;
    Opened& opened_;
    // Refers to a local of `run_once`, so the app must not outlive that call.
    Outcome& outcome_;
    Run run_;
    Pointer pointer_;
    int stage_ = 0;
    int waited_ = 0;
    int settle_ = 0;
};

Outcome run_once(kavelon_auth_testing::OAuthServer& provider, Opened& opened, Run run) {
    Outcome outcome;
    const auto result = kavelon_desktop::run_native(
        "Kavelon", kavelon_desktop::native_options(kavelon_desktop::Renderer::OpenGl, std::nullopt),
        [&](kavelon_desktop::ShellContext&) { return std::make_unique<SignInApp>(provider, opened, outcome, run); });
    // A fatal ASSERT does not compile in a function that returns a value, so a failed start is
    // recorded and the outcome, still at its defaults, is returned.
    EXPECT_TRUE(result) << result.error().message;
    return outcome;
}

TEST(SignInWindow, CodeTypedInThePanelSignsInAndTheNextStartRestoresIt) {
    if (!kavelon_test::find_program("Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
    // The inner test runs as a separate command inside the private session; its failure comes back
    // as a non-zero status.
    EXPECT_EQ(kavelon_auth_testing::run_in_private_keyring(
                  kavelon_auth_testing::self_with_filter("SignInWindow.InsidePrivateKeyring")),
              0);
}

TEST(SignInWindow, InsidePrivateKeyring) {
    // Stands before any keyring use, so a plain run of the whole binary leaves the user's own
    // keyring alone.
    if (private_keyring_mode() != "1") GTEST_SKIP() << "runs inside the private keyring session";
    const kavelon_test::ShellDisplay display;
    ASSERT_TRUE(display.started()) << "Xvfb did not start";
    kavelon_auth_testing::OAuthServer provider(CLIENT);
    Opened opened;
    kavelon_desktop::set_url_opener([&opened](std::string_view url) {
        const std::lock_guard lock(opened.mutex);
        opened.urls.emplace_back(url);
    });
    kavelon_auth::OsSecretBackend keyring("kavelon");

    const Outcome first = run_once(provider, opened, Run::TypedCode);
    EXPECT_TRUE(first.restored_signed_out);
    EXPECT_TRUE(first.awaited_code);
    // Fatal, because the stored token and the restore below depend on this sign-in.
    ASSERT_TRUE(first.signed_in) << first.last_state;
    const auto stored = keyring.get("yandex-disk");
    // Two checks in one: the keyring could be read, and it holds an entry.
    ASSERT_TRUE(stored && *stored);
    EXPECT_EQ(kavelon_domain::OAuthToken::from_json(**stored).value().access_token, "access-1");
    // Taken before the second start, so that any request made by the restore or the sign-out would
    // show as a difference.
    const std::size_t requests = provider.fake.requests().size();

    const Outcome second = run_once(provider, opened, Run::Restore);
    EXPECT_TRUE(second.signed_in) << "the next start did not restore the session: " << second.last_state;
    EXPECT_TRUE(second.signed_out) << second.last_state;
    EXPECT_EQ(provider.fake.requests().size(), requests) << "a valid token needs no request";
    // `value()` rejects a failed read, so this shows the entry is gone rather than unreadable. The
    // device id below must survive the sign-out.
    EXPECT_EQ(keyring.get("yandex-disk").value(), std::nullopt);
    EXPECT_TRUE(keyring.get("device-id").value().has_value());
    EXPECT_EQ(provider.fake.problems(), std::vector<std::string>());

    // With a client secret the device code is shown and its page opened;
    // Cancel ends the sign-in before anything is stored.
    provider.fake.set_registration(CLIENT_WITH_SECRET);
    // The poll is answered as still pending, so the code stays on screen for Cancel instead of
    // turning into a sign-in.
    provider.fake.script_polls("device-1", {{400, R"({"error":"authorization_pending"})"}});
    const Outcome third = run_once(provider, opened, Run::DeviceCode);
    EXPECT_TRUE(third.code_shown) << third.last_state;
    EXPECT_TRUE(third.cancelled) << third.last_state;
    EXPECT_EQ(keyring.get("yandex-disk").value(), std::nullopt);
    // The opener holds a reference to `opened`, so it is replaced before that local goes out of
    // scope.
    kavelon_desktop::set_url_opener({});
    EXPECT_EQ(provider.fake.problems(), std::vector<std::string>());
}

}  // namespace
