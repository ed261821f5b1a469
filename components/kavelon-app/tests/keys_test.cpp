/*
 * Feeds key presses and pasted text to a headless UI and checks what the next frame does with
 * them. A test sets up windows, flags and fake backends on app, queues its input, calls frame()
 * and then looks at the window flags, the close requests and the journal. The fake backends share
 * that journal, so calls to different backends can be compared as one ordered list. The paste
 * tests go a step further and let the opening finish, so that the gallery's source shows whether
 * the link was taken.
 */
#include <gtest/gtest.h>

#include "kavelon_preview/media_source.hpp"
#include "link_texts.hpp"
#include "share_fakes.hpp"
#include "support.hpp"

namespace {

using kavelon_settings::Key;
using kavelon_settings::Modifiers;

constexpr Modifiers NONE{};
// Both Ctrl sets raise the last flag along with the first; CTRL_SHIFT differs from CTRL in the
// second flag alone.
constexpr Modifiers CTRL{true, false, false, true};
constexpr Modifiers CTRL_SHIFT{true, true, false, true};

class GlobalKeys : public app_test::AppFixture {
protected:
    // Only queues the chord; it takes effect in the next frame(). The modifiers are not put back
    // afterwards, so pass NONE for a bare key.
    void press(Modifiers mods, Key key) {
        ui.hold(mods);
        ui.press(key);
    }
    void attach_all() {
        app->backends.delivery = std::make_shared<app_test::RecordingDelivery>(journal);
        app->backends.archive = std::make_shared<app_test::RecordingArchive>(journal, "archive");
        app->backends.disk_archive = std::make_shared<app_test::RecordingDiskArchive>(journal);
    }
};

TEST_F(GlobalKeys, ExitStopsDeliveryAndExportsThenClosesTheWindow) {
    attach_all();
    app->exports.delivery.open = true;
    // Only the internet session is marked running, so the journal gets delivery.stop_internet and
    // no plain delivery.stop.
    app->exports.delivery.internet.running = true;
    press(CTRL, Key::Q);
    frame();
    EXPECT_EQ(journal->entries(),
              (std::vector<std::string>{"delivery.stop_internet", "archive.shutdown", "disk_archive.shutdown"}));
    EXPECT_EQ(ui.close_requests(), 1);
    EXPECT_FALSE(app->exports.delivery.open);
}

TEST_F(GlobalKeys, ExitWithoutBackendsStillCloses) {
    press(CTRL, Key::Q);
    frame();
    EXPECT_EQ(ui.close_requests(), 1);
    press(NONE, Key::Q);  // the chord needs Ctrl exactly
    frame();
    press(CTRL_SHIFT, Key::Q);
    frame();
    // The count adds up over the whole test: still 1 means that neither the bare Q nor
    // Ctrl+Shift+Q asked to close.
    EXPECT_EQ(ui.close_requests(), 1);
}

// One Escape closes one window: with both open, the database goes and the golden help stays. With
// nothing open the key is left unconsumed.
TEST_F(GlobalKeys, CloseKeyTakesTheTopmostWindowAndIsConsumedOnlyThen) {
    press(NONE, Key::Escape);
    frame();
    EXPECT_FALSE(app->chrome.key_consumed);
    app->windows.golden_help = true;
    app->windows.database = true;
    press(NONE, Key::Escape);
    frame();
    EXPECT_TRUE(app->chrome.key_consumed);
    EXPECT_FALSE(app->windows.database);
    EXPECT_TRUE(app->windows.golden_help);
    frame();
    EXPECT_FALSE(app->chrome.key_consumed);  // cleared every frame
}

TEST_F(GlobalKeys, WhileTypingOnlyClosingAndExitWork) {
    app->windows.golden_help = true;
    ui.mutable_input().text_field_active = true;
    press(NONE, Key::O);
    press(NONE, Key::Escape);
    frame();
    EXPECT_FALSE(app->windows.routing);
    EXPECT_FALSE(app->windows.golden_help);
    // Set anew so that the second frame counts as typing whatever the first one left in the input.
    ui.mutable_input().text_field_active = true;
    press(CTRL, Key::Q);
    frame();
    EXPECT_EQ(ui.close_requests(), 1);
}

TEST_F(GlobalKeys, SeveralActionsOfOneFrameAllRun) {
    app->startup.desktop = true;
    press(NONE, Key::F1);
    press(NONE, Key::O);
    frame();
    EXPECT_TRUE(app->windows.shortcuts.open);
    EXPECT_TRUE(app->windows.routing);
    app->windows.shortcuts.close();  // its search field would take the keys that follow
    press(CTRL, Key::D);
    press(CTRL, Key::E);
    frame();
    EXPECT_TRUE(app->sources.folder_browser);
    EXPECT_EQ(app->sources.browser_purpose, kavelon_app::BrowserPurpose::DemoTourFolder);
    EXPECT_TRUE(app->exports.delivery.open);
    // The program is a desktop one here, so it is the missing delivery backend that brings up this
    // text. With a backend attached below, the same chord gets as far as asking for a selection.
    EXPECT_EQ(app->exports.delivery.error, "Sending to a device is available in the desktop version.");

    app->backends.delivery = std::make_shared<app_test::RecordingDelivery>(journal);
    press(CTRL, Key::E);
    frame();
    EXPECT_EQ(app->exports.delivery.error, "Select frames to send.");
}

// Every input queued here has something it could act on: an open window, attached backends, a
// share source. Unchanged state therefore shows that the recording slot held it back.
TEST_F(GlobalKeys, RecordingAChordSilencesEveryKeyAndPaste) {
    attach_all();
    app->backends.share_source = std::make_shared<kavelon_app::testing::FakeShareSource>();
    app->windows.golden_help = true;
    app->windows.shortcuts.open = true;
    app->windows.shortcuts.recording = kavelon_app::RecordingSlot{kavelon_settings::Action::GlobalExit, 0};
    press(NONE, Key::Escape);
    press(CTRL, Key::Q);
    press(NONE, Key::O);
    ui.paste("https://disk.yandex.ru/d/AbCdEf");
    frame();
    EXPECT_TRUE(app->windows.golden_help);
    EXPECT_FALSE(app->windows.routing);
    EXPECT_EQ(ui.close_requests(), 0);
    EXPECT_TRUE(journal->entries().empty());
    EXPECT_FALSE(app->sources.opening || app->gallery.source);
}

TEST_F(GlobalKeys, PastedTextOpensFolderLinksAndExplainsRefusedDiskLinks) {
    for (const app_test::LinkText& c : app_test::LINK_TEXTS) {
        SCOPED_TRACE(c.text);
        app = std::make_unique<kavelon_app::KavelonApp>(app_test::environment({{"LANG", "en_US.UTF-8"}}));
        app->backends.share_source = std::make_shared<kavelon_app::testing::FakeShareSource>();
        ui.paste(c.text);
        frame();
        // A paste opens when the text names a Disk host and has no error. "DSC_0001" has no error
        // but no host either, so neither the gallery nor the link window opens; a /i/ link has a
        // host and an error, so the window opens with the text and the reason.
        const bool opens = c.disk_host && *c.error == '\0';
        EXPECT_EQ(app->sources.share.open, c.disk_host && !opens);
        if (app->sources.share.open) {
            EXPECT_EQ(app->sources.share.text, c.text);
            EXPECT_EQ(app->sources.share.error.value_or(i18n::Message()), c.error);
        }
        settle_opening();
        EXPECT_EQ(app->gallery.source.has_value(), opens);
    }
    // The remote source is set through a free function and not through app, so replacing app does
    // not clear it; it is reset for the tests that follow.
    kavelon_preview::media_source::switch_remote_source(nullptr);
}

// Takes the obstacles one after another, and the last paste, with none left, opens the gallery.
// Without that final step the earlier checks would also pass if pasting never worked.
TEST_F(GlobalKeys, PasteIsIgnoredWithoutBackendWhileTypingOrWithTheLinkWindowOpen) {
    ui.paste("https://disk.yandex.ru/d/AbCdEf");
    frame();
    EXPECT_FALSE(app->sources.opening || app->gallery.source);
    app->backends.share_source = std::make_shared<kavelon_app::testing::FakeShareSource>();
    ui.mutable_input().text_field_active = true;
    ui.paste("https://disk.yandex.ru/d/AbCdEf");
    frame();
    EXPECT_FALSE(app->sources.opening || app->gallery.source);
    app->sources.share.open = true;
    ui.paste("https://disk.yandex.ru/d/AbCdEf");
    frame();
    EXPECT_FALSE(app->sources.opening || app->gallery.source);
    app->sources.share.open = false;
    ui.paste("https://disk.yandex.ru/d/AbCdEf");
    ui.paste("https://disk.yandex.ru/i/second");  // only the first counts
    frame();
    settle_opening();
    ASSERT_TRUE(app->gallery.source);
    EXPECT_EQ(app->chrome.central_view, kavelon_domain::AppState::Gallery);
    kavelon_preview::media_source::switch_remote_source(nullptr);
}

}  // namespace
