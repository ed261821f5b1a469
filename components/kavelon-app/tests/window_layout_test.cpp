// The floating windows fit their texts in both languages: nothing runs past
// a window's right edge, long lines wrap with their addresses whole, and
// the windows stay on the screen as their contents change.

#include <gtest/gtest.h>

#include "fake_auth.hpp"
#include "kavelon_i18n/keys.hpp"
#include "share_fakes.hpp"
#include "ui_probe.hpp"

namespace {

namespace keys = i18n::keys;
using app_test::screen_text;
using kavelon_app::InternetDirection;
using kavelon_app::InternetPhase;

// Every item of the window lies within its width: what does not fit would
// be cut at the right edge.
bool fits_width(const ImGuiWindow* w) {
    // ImGui works out the ideal size from what an earlier frame laid out, so this is meaningful
    // only once the window has settled. Half a pixel is allowed for rounding: 400.4 fits in 400,
    // 401 does not.
    return w->ContentSizeIdeal.x <= w->ContentRegionRect.GetWidth() + 0.5f;
}

bool on_screen(const ImGuiWindow* w) {
    const ImVec2 screen = ImGui::GetIO().DisplaySize;
    // Touching an edge still counts as on the screen; the right and bottom edges get half a pixel
    // for rounding.
    return w->Pos.x >= 0.0f && w->Pos.y >= 0.0f && w->Pos.x + w->Size.x <= screen.x + 0.5f &&
           w->Pos.y + w->Size.y <= screen.y + 0.5f;
}

// The line of the last frame's text that holds `needle`; none when it is
// not drawn in one piece.
std::optional<std::string> line_with(const std::string& shown, std::string_view needle) {
    std::size_t start = 0;
    while (start < shown.size()) {
        // With no further newline the line runs to the end of the text, and the step past it ends
        // the loop. In "ab\ncd" the lines are 0 to 2 and 3 to 5, then start is 6.
        const std::size_t end = std::min(shown.find('\n', start), shown.size());
        const std::string line = shown.substr(start, end - start);
        if (line.find(needle) != std::string::npos) return line;
        start = end + 1;
    }
    return std::nullopt;
}

// Only the path matters here: it is long enough to test the width. The choosers pick nothing, and
// backup and restore report success without touching a file.
class LongPathDatabase final : public kavelon_ui::DatabaseBackend {
public:
    std::optional<std::filesystem::path> path() const override {
        return std::filesystem::path("/home/photographer/.local/share/kavelon/catalogue/cache.db");
    }
    std::optional<std::filesystem::path> choose_backup_path() override { return std::nullopt; }
    std::optional<std::filesystem::path> choose_restore_path() override { return std::nullopt; }
    std::expected<void, i18n::Message> backup_to(const std::filesystem::path&) override { return {}; }
    std::expected<void, i18n::Message> restore_from(const std::filesystem::path&) override { return {}; }
};

class WindowLayout : public app_test::UiProbe {
protected:
    void in(i18n::Lang lang) {
        app->chrome.language = lang;
        // text translates without being given a language, so the current one must agree with the
        // application's. Otherwise the tests would look for words that the window does not show.
        i18n::set_current_lang(lang);
    }
    ImGuiWindow* settled(std::string_view id) {
        // A change of contents reaches the window's size a frame or more later, so the window is
        // measured after four.
        for (int i = 0; i < 4; ++i) frame();
        return window_with_id(id);
    }
    // Translates into the current language, so in has to be called first.
    std::string text(i18n::Key key) { return std::string(i18n::tr(key)); }
};

TEST_F(WindowLayout, TheSignInWindowWrapsItsBusyLineAndItsError) {
    auto owned = std::make_unique<app_test::FakeAuth>();
    // Ownership moves to the application below; this pointer lets the test go on sending events
    // while the backend lives there.
    app_test::FakeAuth* auth = owned.get();
    auth->code_flow = true;
    app->backends.auth = std::move(owned);
    app->sign_in.window_open = true;
    frame();
    auth->send(app_test::AuthEvent{app_test::AuthEvent::SignedOut{}});
    // Lets the application take in the signed-out answer before the loop starts a sign-in.
    frame();
    for (const i18n::Lang lang : {i18n::Lang::En, i18n::Lang::Ru}) {
        in(lang);
        // Run once for each language: the second pass starts a new sign-in after the failure that
        // ended the first.
        app->apply_login_action(kavelon_app::LoginAction::SignIn);
        auth->send(
            app_test::AuthEvent{app_test::AuthEvent::AwaitingCode{"https://oauth.yandex.ru/authorize?x=1"}});
        const ImGuiWindow* w = settled("kavelon_login_window");
        ASSERT_NE(w, nullptr);
        EXPECT_TRUE(has(screen_text(), text(keys::enter_the_code_shown_on_the_confirmation)));
        EXPECT_TRUE(fits_width(w)) << "the busy line";
        const std::string error =
            "could not read the token: No default store has been set up for the secret service";
        // The text is passed on verbatim, so the same string is expected in both languages and its
        // length does not depend on a translation.
        auth->send(app_test::AuthEvent{app_test::AuthEvent::Failed{i18n::Message::verbatim(error)}});
        w = settled("kavelon_login_window");
        EXPECT_TRUE(has(screen_text(), error));
        EXPECT_TRUE(fits_width(w)) << "the error";
    }
}

TEST_F(WindowLayout, TheRoutingWindowFitsItsRowsAndGrowsWithItsContents) {
    in(i18n::Lang::Ru);
    app->windows.routing = true;
    app->exports.layout.mode = kavelon_settings::ExportMode::Both;
    const ImGuiWindow* w = settled("kavelon_routing_window");
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(fits_width(w)) << "\"Create and add\" and the content choice";
    // The height with both options off, which the window must exceed when they are on and return
    // to afterwards.
    const float before = w->Size.y;
    app->exports.layout.volumes = true;
    app->exports.layout.for_print = true;
    w = settled("kavelon_routing_window");
    EXPECT_GT(w->Size.y, before);
    // Without this check the window could grow too little and still pass the comparison above.
    EXPECT_FALSE(w->ScrollbarY) << "the preview and the folders without scrolling";
    EXPECT_TRUE(on_screen(w));
    EXPECT_TRUE(fits_width(w));
    app->exports.layout.volumes = false;
    app->exports.layout.for_print = false;
    // Both options are off again, so a height that could only grow would fail here.
    w = settled("kavelon_routing_window");
    EXPECT_NEAR(w->Size.y, before, 1.0f) << "and shrinks back";
}

TEST_F(WindowLayout, AboutAndStatisticsShowTheirWholeLines) {
    app->backends.database = std::make_unique<LongPathDatabase>();
    for (const i18n::Lang lang : {i18n::Lang::En, i18n::Lang::Ru}) {
        in(lang);
        app->windows.about = true;
        const ImGuiWindow* about = settled("kavelon_about_window");
        ASSERT_NE(about, nullptr);
        EXPECT_TRUE(fits_width(about)) << "the greeting";
        // Closed before the statistics open, so each window is measured alone and the text read
        // below is not mixed with this one.
        app->windows.about = false;
        app->windows.stats = true;
        const ImGuiWindow* stats = settled("kavelon_stats_window");
        ASSERT_NE(stats, nullptr);
        EXPECT_TRUE(fits_width(stats)) << "the catalogue's path";
        // The width check alone would also pass if the path were shortened; this one asks for all
        // of it.
        EXPECT_TRUE(has(screen_text(), "/home/photographer/.local/share/kavelon/catalogue/cache.db"));
        app->windows.stats = false;
    }
}

TEST_F(WindowLayout, ThePublicLinkHelpKeepsItsExampleAddressOnOneLine) {
    app->backends.share_source = std::make_shared<kavelon_app::testing::FakeShareSource>();
    for (const i18n::Lang lang : {i18n::Lang::En, i18n::Lang::Ru}) {
        in(lang);
        app->sources.share.show({}, std::nullopt);
        ASSERT_NE(settled("kavelon_share_window"), nullptr);
        const std::string shown = screen_text();
        // An address broken over two lines is not found, because line_with looks at one line at a
        // time. The whole text is printed on failure.
        EXPECT_TRUE(line_with(shown, "https://disk.yandex.ru/d/AbCdEf123456")) << shown;
        EXPECT_TRUE(fits_width(window_with_id("kavelon_share_window")));
    }
}

// The window fits its height to its contents, a frame after they change:
// an error that Open brings must not leave the buttons under it cut until
// the pointer moves.
TEST_F(WindowLayout, TheLinkWindowShowsItsButtonsWholeOnceAnErrorAppears) {
    app->backends.share_source = std::make_shared<kavelon_app::testing::FakeShareSource>();
    for (const i18n::Lang lang : {i18n::Lang::En, i18n::Lang::Ru}) {
        in(lang);
        auto& dialog = app->sources.share;
        dialog.show("https://disk.yandex.ru/i/FileKey", std::nullopt);
        // Two rounds bring the window to rest before the first check. The four frames of settled
        // are avoided here, since they could hide a height that catches up late.
        event_frames();
        event_frames();
        const ImGuiWindow* w = window_with_id("kavelon_share_window");
        ASSERT_NE(w, nullptr);
        ASSERT_TRUE(shows_all(w));
        // Called directly in place of a click on Open. It leaves the error that is read below.
        ASSERT_FALSE(dialog.parse()) << "a file link is refused as Open refuses it";
        // One round only: the error and the height that makes room for it must both be there when
        // it ends.
        event_frames();
        EXPECT_TRUE(has(screen_text(), dialog.error->str()));
        EXPECT_TRUE(shows_all(w)) << "the buttons' bottom " << w->DC.CursorMaxPos.y << ", the window's "
                                  << w->InnerRect.Max.y;
        dialog.open = false;
        // Draws the closed state, so the next language opens the window anew.
        event_frames();
    }
}

TEST_F(WindowLayout, SendToDeviceStaysOnTheScreenWithTheInternetFormUnfolded) {
    app->backends.delivery = std::make_shared<app_test::RecordingDelivery>(journal);
    app->exports.delivery.open = true;
    ImGuiWindow* w = settled("kavelon_delivery_window");
    ASSERT_NE(w, nullptr);
    ImGui::SetWindowPos(w, ImVec2(1000.0f, 300.0f));  // where the user left it
    // Unfolds the form while the window stands far to the right, so the added size has to be
    // answered by moving it back.
    ASSERT_TRUE(click(w, text(keys::send_over_the_internet), 8.0f));
    w = settled("kavelon_delivery_window");
    EXPECT_TRUE(on_screen(w));
    EXPECT_TRUE(fits_width(w));
    // Text from the form itself. If the click had unfolded nothing, the size checks above would
    // pass without testing anything.
    EXPECT_TRUE(has(screen_text(), text(keys::the_service_operator_issues_the_token_it))) << screen_text();
}

// The running view holds short lines only: the window is still as wide as
// its title.
TEST_F(WindowLayout, TheRunningInternetViewIsNeverNarrowerThanItsTitle) {
    app->backends.delivery = std::make_shared<app_test::RecordingDelivery>(journal);
    for (const i18n::Lang lang : {i18n::Lang::En, i18n::Lang::Ru}) {
        in(lang);
        app->exports.delivery.open = true;
        // The running state is set by hand, so the view can be drawn without starting a transfer.
        app->exports.delivery.internet.running = true;
        app->exports.delivery.internet.direction = InternetDirection::Send;
        app->exports.delivery.internet.progress.phase = InternetPhase::Idle;  // no status line
        const ImGuiWindow* w = settled("kavelon_delivery_window");
        ASSERT_NE(w, nullptr);
        const ImGuiStyle& style = ImGui::GetStyle();
        // The title in the current language, padding on both sides, and room for one button with
        // its gap. The bound therefore changes with the language.
        const float title = ImGui::CalcTextSize(text(keys::send_to_device).c_str()).x +
                            2.0f * style.FramePadding.x + ImGui::GetFontSize() + style.ItemInnerSpacing.x;
        EXPECT_GE(w->Size.x, title);
    }
}

}  // namespace
