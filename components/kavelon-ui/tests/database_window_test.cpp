/*
 * Draws the database panel without a display, against a scripted backend, and checks the text of a
 * frame, the panel's status, error and pending_restore, and the order of backend calls. A test
 * queues dialog answers in the fake, then clicks a button through the fixture or calls the panel's
 * method directly, and reads the result from the panel or from the next frame. The expected texts
 * depend on the current language, which is shared by the tests, so the fixture sets it before each
 * one and sets it again afterwards.
 */
#include "kavelon_ui/database_window.hpp"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <deque>

#include "kavelon_i18n/i18n.hpp"
#include "kavelon_i18n/keys.hpp"
#include "kavelon_ui/headless.hpp"

namespace {

namespace fs = std::filesystem;
using kavelon_ui::DatabasePanel;

// Scripted answers; records every call.
class FakeDatabase final : public kavelon_ui::DatabaseBackend {
public:
    // Resetting this makes path() report that there is no database file.
    std::optional<fs::path> live = fs::path("/data/kavelon/cache.db");
    // Each dialog takes one answer from the front of its own queue. An empty queue and a queued
    // nullopt both read as a cancelled dialog.
    std::deque<std::optional<fs::path>> backup_choices;
    std::deque<std::optional<fs::path>> restore_choices;
    // A value-initialised expected<void> means success, so a test assigns an outcome only to make
    // the call fail. The outcome is not used up: it holds for later calls until it is assigned
    // again.
    std::expected<void, i18n::Message> backup_outcome{};
    std::expected<void, i18n::Message> restore_outcome{};
    std::vector<std::string> calls;

    std::optional<fs::path> path() const override { return live; }
    std::optional<fs::path> choose_backup_path() override { return next(backup_choices, "choose_backup"); }
    std::optional<fs::path> choose_restore_path() override { return next(restore_choices, "choose_restore"); }
    std::expected<void, i18n::Message> backup_to(const fs::path& p) override {
        // Recorded before the outcome is returned, so a failing call appears in the list too.
        calls.push_back("backup " + p.string());
        return backup_outcome;
    }
    std::expected<void, i18n::Message> restore_from(const fs::path& p) override {
        calls.push_back("restore " + p.string());
        return restore_outcome;
    }

private:
    // The name is logged before the queue is looked at, so a cancelled dialog leaves its trace as
    // well. With one path queued, the first call returns it and the second returns nullopt.
    std::optional<fs::path> next(std::deque<std::optional<fs::path>>& q, const char* name) {
        calls.emplace_back(name);
        if (q.empty()) return std::nullopt;
        auto v = q.front();
        q.pop_front();
        return v;
    }
};

class DatabaseWindow : public ::testing::Test {
protected:
    void SetUp() override { i18n::set_current_lang(i18n::Lang::En); }
    void TearDown() override { i18n::set_current_lang(i18n::Lang::Ru); }

    // One frame of the body in a fixed window; returns every text it drew.
    std::string frame(kavelon_ui::DatabaseBackend* backend) {
        std::string drawn;
        ui.frame([&] {
            // Position and size are fixed because click() scans absolute coordinates, x from 4 to
            // 400 and y from 0 to 200, which must fall inside this window.
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(600, 400));
            ImGui::Begin("db_test");
            ImGui::LogToBuffer();
            kavelon_ui::database_window_body(panel, backend);
            // The copy has to be taken before LogFinish(), which empties ImGui's log buffer.
            drawn = GImGui->LogBuffer.c_str();
            ImGui::LogFinish();
            ImGui::End();
        });
        return drawn;
    }
    std::string frame() { return frame(&backend); }

    // Clicks the button with this label in the body, found by hovering.
    void click(const std::string& label) {
        // The lookup succeeds only after the window has been drawn once, so a test calls frame()
        // before its first click.
        ImGuiWindow* w = ImGui::FindWindowByName("db_test");
        ASSERT_NE(w, nullptr);
        // The ID is hashed from the whole label on top of the window's own ID, so "Restore…" and
        // "Restore" are different buttons, and one drawn under a pushed ID would not be found.
        const ImGuiID id = w->GetID(label.c_str());
        for (float y = 0; y < 200; y += 3) {
            for (float x = 4; x < 400; x += 6) {
                // The steps of 6 and 3 pixels must stay smaller than a button, or the scan could
                // jump over it.
                ui.set_mouse(ImVec2(x, y), false);
                frame();
                // HoveredId is set while the button is being drawn, so it is read after the frame.
                if (GImGui->HoveredId != id) continue;
                // Press and release need a frame each, since an ImGui button reports a click when
                // the mouse is released over the item that took the press.
                ui.set_mouse(ImVec2(x, y), true);
                frame();
                ui.set_mouse(ImVec2(x, y), false);
                frame();
                // The pointer leaves, so whatever the panel draws next in the same place is not
                // hovered.
                ui.set_mouse(ImVec2(-100, -100), false);
                return;
            }
        }
        FAIL() << "no button " << label;
    }

    kavelon_ui::HeadlessUi ui;
    FakeDatabase backend;
    DatabasePanel panel;
};

TEST_F(DatabaseWindow, WithoutBackendOnlyTheDesktopNotice) {
    const std::string drawn = frame(nullptr);
    EXPECT_EQ(drawn.find("Local metadata"), std::string::npos);
    EXPECT_NE(drawn.find("Database management is available in the desktop version."), std::string::npos);
    EXPECT_EQ(drawn.find("Backup"), std::string::npos);
}

TEST_F(DatabaseWindow, IdleShowsPathAndBothButtonsOrTheMissingFileText) {
    std::string drawn = frame();
    EXPECT_NE(drawn.find("Local metadata and tag cache."), std::string::npos);
    EXPECT_NE(drawn.find("/data/kavelon/cache.db"), std::string::npos);
    EXPECT_NE(drawn.find("Backup…"), std::string::npos);
    EXPECT_NE(drawn.find("Restore…"), std::string::npos);
    // The next frame already shows the other text, so the path is asked for while drawing and is
    // not remembered from the frame before.
    backend.live.reset();
    drawn = frame();
    EXPECT_NE(drawn.find("The database file is not set."), std::string::npos);
}

TEST_F(DatabaseWindow, BackupClickWritesAndShowsStatusInTheCurrentLanguage) {
    frame();
    backend.backup_choices.push_back(fs::path("/tmp/x.sqlite"));
    click("Backup…");
    EXPECT_EQ(backend.calls, (std::vector<std::string>{"choose_backup", "backup /tmp/x.sqlite"}));
    EXPECT_EQ(panel.status, "Backup created: /tmp/x.sqlite");
    EXPECT_NE(frame().find("Backup created: /tmp/x.sqlite"), std::string::npos);

    i18n::set_current_lang(i18n::Lang::Ru);
    backend.backup_choices.push_back(fs::path("/tmp/x.sqlite"));
    // Called directly, without a click: the button's label may differ in the new language, while
    // the method does not depend on it.
    panel.backup(backend);
    EXPECT_EQ(panel.status, "Резервная копия создана: /tmp/x.sqlite");
}

TEST_F(DatabaseWindow, CancelledDialogClearsTheErrorAndKeepsStatus) {
    panel.status = i18n::Message::verbatim("earlier");
    panel.error = i18n::Message::verbatim("old error");
    panel.backup(backend);  // the fake cancels
    EXPECT_EQ(panel.status, "earlier");
    EXPECT_FALSE(panel.error.has_value());
    // Set again because the cancelled backup has just cleared it; otherwise there would be nothing
    // for choose_restore() to clear.
    panel.error = i18n::Message::verbatim("old error");
    panel.choose_restore(backend);
    EXPECT_FALSE(panel.error.has_value());
    EXPECT_FALSE(panel.pending_restore.has_value());
    EXPECT_EQ(backend.calls, (std::vector<std::string>{"choose_backup", "choose_restore"}));
}

TEST_F(DatabaseWindow, RestoreAsksFirstAndCancelTouchesNothing) {
    frame();
    backend.restore_choices.push_back(fs::path("/b/old.sqlite"));
    click("Restore…");
    // Choosing a file only stores its path; restore_from() must not be called before the user
    // confirms.
    EXPECT_EQ(panel.pending_restore, fs::path("/b/old.sqlite"));
    EXPECT_EQ(backend.calls, std::vector<std::string>{"choose_restore"});
    const std::string drawn = frame();
    EXPECT_NE(drawn.find("Replace the current database with this backup?"), std::string::npos);
    EXPECT_NE(drawn.find("/b/old.sqlite"), std::string::npos);
    EXPECT_EQ(drawn.find("Backup…"), std::string::npos);

    click("Cancel");
    EXPECT_FALSE(panel.pending_restore.has_value());
    EXPECT_EQ(backend.calls, std::vector<std::string>{"choose_restore"});
    EXPECT_NE(frame().find("Backup…"), std::string::npos);
}

TEST_F(DatabaseWindow, ConfirmedRestoreRunsAndReportsAndErrorsHideStatus) {
    frame();
    backend.restore_choices.push_back(fs::path("/b/old.sqlite"));
    click("Restore…");
    // The first click picked the file, and this one, without the ellipsis, is the confirmation.
    click("Restore");
    EXPECT_EQ(backend.calls, (std::vector<std::string>{"choose_restore", "restore /b/old.sqlite"}));
    EXPECT_EQ(panel.status, "Database restored from /b/old.sqlite");

    const std::string refusal = "ошибка SQLite: file is not a database";
    backend.restore_outcome = std::unexpected(i18n::Message::verbatim(refusal));
    // Setting the pending path by hand replaces the dialog step, so no restore choice is queued.
    panel.pending_restore = fs::path("/data/kavelon/cache.db");
    panel.confirm_restore(backend);
    EXPECT_EQ(panel.error, refusal);
    EXPECT_FALSE(panel.pending_restore.has_value());
    std::string drawn = frame();
    EXPECT_NE(drawn.find(refusal), std::string::npos);
    // An error is drawn instead of the status, so the success text of the first restore must be
    // gone.
    EXPECT_EQ(drawn.find("Database restored"), std::string::npos);
    EXPECT_NE(drawn.find("Backup…"), std::string::npos);

    // A successful backup clears the error, which lets the status show again.
    backend.backup_choices.push_back(fs::path("/tmp/y.sqlite"));
    panel.backup(backend);
    drawn = frame();
    EXPECT_EQ(drawn.find(refusal), std::string::npos);
    EXPECT_NE(drawn.find("Backup created: /tmp/y.sqlite"), std::string::npos);
}

// Status and error are separate fields: a failure fills the error and leaves the last success in
// status.
TEST_F(DatabaseWindow, FailedBackupShowsTheErrorAndKeepsTheOldStatus) {
    panel.status = i18n::Message::verbatim("earlier");
    backend.backup_outcome = std::unexpected(i18n::Message::verbatim("ошибка SQLite: disk I/O error"));
    backend.backup_choices.push_back(fs::path("/full/x.sqlite"));
    panel.backup(backend);
    EXPECT_EQ(panel.status, "earlier");
    EXPECT_EQ(panel.error, "ошибка SQLite: disk I/O error");
}

// The last message stays on screen across a change of language and reads
// in the new one, the error's own text included.
TEST_F(DatabaseWindow, TheLastMessagesFollowALanguageChange) {
    backend.backup_choices.push_back(fs::path("/tmp/x.sqlite"));
    panel.backup(backend);
    i18n::set_current_lang(i18n::Lang::Ru);
    EXPECT_NE(frame().find("Резервная копия создана: /tmp/x.sqlite"), std::string::npos);

    // The detail is passed as a message and not as finished text, so it can be translated again
    // whenever the whole error is drawn.
    backend.restore_outcome = std::unexpected(i18n::Message(
        i18n::keys::not_a_valid_backup_detail,
        {{"detail", i18n::Arg::said(i18n::Message(i18n::keys::backup_cannot_restore_from_itself))}}));
    panel.pending_restore = fs::path("/data/kavelon/cache.db");
    panel.confirm_restore(backend);
    EXPECT_NE(frame().find("нельзя восстановить базу из неё самой"), std::string::npos);
    i18n::set_current_lang(i18n::Lang::En);
    const std::string drawn = frame();
    EXPECT_NE(drawn.find("the file is not a valid backup: a database cannot be restored from itself"),
              std::string::npos)
        << drawn;
    // Had the detail been turned into text when the restore failed, Russian words would remain
    // inside the English sentence.
    EXPECT_EQ(drawn.find("нельзя"), std::string::npos);
}

TEST_F(DatabaseWindow, FrameIsTitledAndItsCloseButtonClearsTheFlag) {
    bool open = true;
    auto draw = [&] { ui.frame([&] { kavelon_ui::render_database_window(open, panel, &backend); }); };
    for (int i = 0; i < 3; ++i) draw();  // auto-fit height and centring settle
    ImGuiWindow* w = ImGui::FindWindowByName("Database###kavelon_database_window");
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->Active);
    EXPECT_FLOAT_EQ(w->SizeFull.x, 360.0f);
    // The close button sits at the right end of the title bar.
    const float y = w->Pos.y + w->TitleBarHeight() * 0.5f;
    // Walks left from the right edge in steps of 2 pixels, over at most 60, with a full hover,
    // press and release at each, and stops once the flag turns false.
    for (float x = w->Pos.x + w->Size.x - 1; x > w->Pos.x + w->Size.x - 60 && open; x -= 2) {
        ui.set_mouse(ImVec2(x, y), false);
        draw();
        ui.set_mouse(ImVec2(x, y), true);
        draw();
        ui.set_mouse(ImVec2(x, y), false);
        draw();
    }
    EXPECT_FALSE(open);
    // ImGui keeps the window object after it is no longer drawn, so w can still be read; one more
    // frame is needed for Active to drop.
    draw();
    EXPECT_FALSE(w->Active);
}

}  // namespace
