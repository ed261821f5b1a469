// The internet part of "Send to device", headless, against a recording
// delivery backend.
#include <gtest/gtest.h>

#include <kavelon_base/temp_dir.hpp>

#include "export/delivery_window.hpp"
#include "ui_probe.hpp"

namespace {

using kavelon_app::DeliveryAnswer;
using kavelon_app::DeliveryWindowView;
using kavelon_app::InternetDirection;
using kavelon_app::InternetPhase;
using kavelon_app::InternetProgress;

// Sets the panel's state directly, draws frames and reads the drawn text, or applies a prepared
// answer. Calls to the backend are checked through the shared journal.
class DeliveryInternetWindow : public app_test::UiProbe {
protected:
    void SetUp() override {
        // The base set-up comes first, since the backend can only be installed on an app that
        // exists.
        UiProbe::SetUp();
        app->backends.delivery = backend;
    }

    kavelon_app::DeliveryPanel& panel() { return app->exports.delivery; }

    // Stands in for what a drawn frame does with the user's input: view carries the edited fields
    // and answer the buttons pressed.
    void apply(const DeliveryWindowView& view, const DeliveryAnswer& answer) {
        kavelon_app::apply_delivery_answer(*app, view, answer);
    }

    // The panel with a transfer started and reporting `report`.
    void running(InternetDirection direction, InternetProgress report) {
        // Marks the transfer as running without a start request, so the journal holds only the
        // calls a test is interested in.
        panel().open = true;
        panel().internet.running = true;
        panel().internet.direction = direction;
        // Set before the frame is drawn, because the panel asks the backend for its report in that
        // frame.
        backend->internet_report = report;
        frame();
    }

    ImGuiWindow* window() { return window_with_id("kavelon_delivery_window"); }

    std::size_t count_of(const std::string& entry) {
        // Compares whole entries, so counting "delivery.stop" does not pick up
        // "delivery.stop_internet".
        const auto e = journal->entries();
        return static_cast<std::size_t>(std::count(e.begin(), e.end(), entry));
    }

    std::shared_ptr<app_test::RecordingDelivery> backend = std::make_shared<app_test::RecordingDelivery>(journal);
};

// Pins what each phase shows on either side. The sending line belongs to the sender in all listed
// phases, the code field to the confirm phase on both sides, and the start form must be gone
// throughout.
TEST_F(DeliveryInternetWindow, TheRunningViewPerPhaseAndDirection) {
    struct Case {
        InternetDirection direction;
        InternetPhase phase;
        bool sending_line;
        bool code_field;
        const char* status;
    };
    const std::vector<Case> cases = {
        {InternetDirection::Send, InternetPhase::Opening, true, false, "Preparing the frames"},
        {InternetDirection::Send, InternetPhase::Invite, true, false, "sess-1_9e37"},
        {InternetDirection::Send, InternetPhase::Confirm, true, true, "482913"},
        {InternetDirection::Send, InternetPhase::Transferring, true, false, "2 of 3"},
        {InternetDirection::Receive, InternetPhase::Invite, false, false, "Waiting for the sender"},
        {InternetDirection::Receive, InternetPhase::Confirm, false, true, "482913"},
        {InternetDirection::Receive, InternetPhase::Transferring, false, false, "Frames received: 2"},
        {InternetDirection::Receive, InternetPhase::Done, false, false, "Done: 2"},
    };
    for (const auto& c : cases) {
        InternetProgress report;
        report.phase = c.phase;
        // Every row gets the same counts, 2 of 3. The sender's line shows both numbers, while the
        // receiver's lines show just the 2 done.
        report.files_total = 3;
        report.files_done = 2;
        // Only the sender's report carries an invite code. In the same phase the receiver is shown
        // as waiting instead.
        if (c.direction == InternetDirection::Send) report.invite_code = "sess-1_9e37";
        if (c.phase == InternetPhase::Confirm) report.confirmation_code = "482913";
        running(c.direction, report);
        const std::string shown = drawn();
        const std::string where = std::to_string(static_cast<int>(c.phase)) +
                                  (c.direction == InternetDirection::Send ? " send" : " receive");
        EXPECT_EQ(has(shown, "Sending frames: 3"), c.sending_line) << where << "\n" << shown;
        EXPECT_EQ(has(shown, "Code from the other screen"), c.code_field) << where;
        EXPECT_EQ(has(shown, "Confirm"), c.code_field) << where;
        EXPECT_TRUE(has(shown, c.status)) << where << "\n" << shown;
        EXPECT_TRUE(has(shown, "Finish")) << where;
        EXPECT_FALSE(has(shown, "Send over the internet")) << where;  // the form is gone while running
    }
}

// The reason alone would not say that the transfer is over.
TEST_F(DeliveryInternetWindow, AFailedTransferShowsTheFailureLineAndItsReason) {
    // The reason is Russian while the window is in English: text from the backend has to appear
    // exactly as it was delivered, beneath a translated failure line.
    const std::string reason = "сервис сигналинга недоступен: проверьте адрес и сеть";
    for (const auto direction : {InternetDirection::Send, InternetDirection::Receive}) {
        InternetProgress report;
        report.phase = InternetPhase::Failed;
        report.error = reason;
        running(direction, report);
        const std::string shown = drawn();
        EXPECT_TRUE(has(shown, "The internet transfer did not finish")) << shown;
        EXPECT_TRUE(has(shown, reason)) << shown;
        // A missing reason would give npos, the largest value, and pass this comparison, so the
        // two checks above are needed to prove that both texts are there.
        EXPECT_LT(shown.find("did not finish"), shown.find(reason)) << shown;
    }
}

TEST_F(DeliveryInternetWindow, TheFormUnfoldsWithAMaskedTokenAndTheReceiveFields) {
    panel().open = true;
    // The token contains a word that occurs nowhere else in the window, so finding it in the drawn
    // text would mean the field is not masked.
    panel().internet.token = "tok-SECRET-41";
    frame();
    ASSERT_NE(window(), nullptr);
    EXPECT_FALSE(has(drawn(), "Service address"));  // folded by default
    ASSERT_TRUE(click(window(), "Send over the internet", 8.0f));
    std::string shown = drawn();
    EXPECT_TRUE(has(shown, "Service address")) << shown;
    EXPECT_TRUE(has(shown, "https://kavelon.example")) << shown;
    EXPECT_TRUE(has(shown, "Access token")) << shown;
    EXPECT_TRUE(has(shown, "Start")) << shown;
    EXPECT_FALSE(has(shown, "SECRET")) << shown;
    EXPECT_FALSE(has(shown, "Invite code")) << shown;

    // Changing the direction swaps the fields: the invite code and the receive folder appear, and
    // the access token, which only the sending form shows, goes away.
    ASSERT_TRUE(click(window(), "Receive", 8.0f));
    EXPECT_EQ(panel().internet.direction, InternetDirection::Receive);
    shown = drawn();
    EXPECT_TRUE(has(shown, "Invite code")) << shown;
    EXPECT_TRUE(has(shown, "Receive into")) << shown;
    EXPECT_FALSE(has(shown, "Access token")) << shown;

    // Choose folder opens the browser for the receive folder; its choice fills the field.
    kavelon_base::TempDir chosen;
    app->startup.desktop = true;
    // The padding checks that the browser opens at the trimmed path; with the spaces kept it would
    // name another folder.
    panel().internet.receive_dir = "  " + chosen.path().string() + " ";
    ASSERT_TRUE(click(window(), "Choose folder…", 8.0f));
    ASSERT_TRUE(app->sources.folder_browser.has_value());
    EXPECT_EQ(app->sources.browser_purpose, kavelon_app::BrowserPurpose::ReceiveFolder);
    EXPECT_EQ(app->sources.folder_browser->path, chosen.path());
    // Only the browser is dropped here. browser_purpose still says ReceiveFolder, so the folder
    // passed in next is expected to land in the receive field.
    app->sources.folder_browser.reset();
    ui.frame([&] { app->use_chosen_folder(ui, chosen.path()); });
    EXPECT_EQ(panel().internet.receive_dir, kavelon_domain::source::display_path(chosen.path()));
}

TEST_F(DeliveryInternetWindow, StartsWithTrimmedTextsAndTheRelayConsent) {
    app->chrome.general.relay = true;
    panel().open = true;
    panel().internet.direction = InternetDirection::Receive;
    panel().internet.service_url = "  http://127.0.0.1:8080 ";
    panel().internet.invite_code = "\tsess-1_9e37 ";
    panel().internet.token = " t ";
    panel().internet.receive_dir = " /home/me/in ";
    DeliveryAnswer answer;
    answer.start = true;
    DeliveryWindowView view;
    // The form is copied into the view because the request is built from the view's texts. The
    // panel's padded texts thus reach the backend trimmed at both ends, tabs included.
    view.internet = panel().internet;
    apply(view, answer);
    ASSERT_EQ(backend->requests.size(), 1u);
    const auto& r = backend->requests.back();
    EXPECT_EQ(r.service_url, "http://127.0.0.1:8080");
    EXPECT_EQ(r.invite_code, "sess-1_9e37");
    EXPECT_EQ(r.token, "t");
    EXPECT_EQ(r.receive_dir, std::filesystem::path("/home/me/in"));
    EXPECT_EQ(r.peer_wait_secs, 300u);
    EXPECT_EQ(r.direction, InternetDirection::Receive);
    // Consent comes from the general settings, not from the form, which is why it was set on the
    // app above.
    EXPECT_TRUE(r.relay_consent);
    EXPECT_TRUE(panel().internet.running);

    // A folder of spaces is none.
    auto form = panel().internet;
    // Three spaces trim to nothing, and that must become no folder at all, not an empty path.
    form.receive_dir = "   ";
    EXPECT_EQ(kavelon_app::internet_request(form, {}, false).receive_dir, std::nullopt);
    EXPECT_FALSE(kavelon_app::internet_request(form, {}, false).relay_consent);
}

TEST_F(DeliveryInternetWindow, FinishWinsOverStartInOneFrame) {
    panel().open = true;
    DeliveryWindowView view;
    // Only the view gets the new direction, code and folder. The panel keeps its old values until
    // the answer is applied, so finding them there afterwards proves the copy back.
    view.internet = panel().internet;
    view.internet.direction = InternetDirection::Receive;
    view.internet.invite_code = "sess-1";
    view.internet.receive_dir = "/home/me/in";
    DeliveryAnswer answer;
    // All three buttons are set at once. Finishing must win, or a transfer would start behind a
    // window that has just closed.
    answer.finish = true;
    answer.start = true;
    answer.confirm = true;
    apply(view, answer);
    EXPECT_EQ(count_of("delivery.start_internet"), 0u);
    EXPECT_FALSE(panel().open);
    // The typed texts went back to the panel all the same.
    EXPECT_EQ(panel().internet.invite_code, "sess-1");
    EXPECT_EQ(panel().internet.direction, InternetDirection::Receive);
}

TEST_F(DeliveryInternetWindow, ConfirmHandsTheTypedCodeOver) {
    InternetProgress report;
    report.phase = InternetPhase::Confirm;
    report.confirmation_code = "482913";
    running(InternetDirection::Send, report);
    DeliveryWindowView view;
    view.internet = panel().internet;
    // Differs from the report's 482913 on purpose: what goes to the backend is the code typed from
    // the other screen, trimmed, not the one shown on this side.
    view.internet.typed_code = " 123456 ";
    DeliveryAnswer answer;
    answer.confirm = true;
    apply(view, answer);
    EXPECT_EQ(count_of("delivery.confirm_internet 123456"), 1u);
    // The view still holds the typed text, so the field must be cleared after the view's texts are
    // copied back, or the old code would return.
    EXPECT_EQ(panel().internet.typed_code, "");
}

TEST_F(DeliveryInternetWindow, ClosingDuringATransferStopsOnlyTheTransfer) {
    InternetProgress report;
    report.phase = InternetPhase::Transferring;
    running(InternetDirection::Send, report);
    panel().open = false;  // the title bar's close button
    DeliveryWindowView view;
    view.internet = panel().internet;
    // The answer is empty. A closed panel with a running transfer is enough to make the app stop
    // it, and the LAN session, which was not started, gets no stop call.
    apply(view, {});
    EXPECT_EQ(count_of("delivery.stop_internet"), 1u);
    EXPECT_EQ(count_of("delivery.stop"), 0u);
    EXPECT_FALSE(panel().internet.running);
}

}  // namespace
