/*
 * Tests the window for the Disk trash with no network and no real threads: listings and restores
 * become held jobs, and the test decides when they run. A test opens the window or passes a
 * TrashAnswer to apply_trash_answer, as a click would, then calls answer() to run the jobs and
 * draw the frame that takes the result. The outcome is read from the status line, the window's
 * state, its drawn text and the log. Log lines and listing counts add up over the steps of a test.
 */
#include <gtest/gtest.h>

#include "culling_support.hpp"
#include "kavelon_domain/photo_key.hpp"
#include "kavelon_ui/log_buffer.hpp"
#include "windows/culling_windows.hpp"

namespace {

using app_test::MemoryDiskTrash;
using kavelon_app::TrashAnswer;

// Keeps the order of the snapshot, so tests can compare whole sequences without entries of other
// targets getting in the way.
std::vector<std::string> disk_log() {
    std::vector<std::string> out;
    for (const auto& entry : kavelon_ui::log_buffer::snapshot()) {
        if (entry.target == "disk") out.push_back(entry.message);
    }
    return out;
}

class DiskTrashWindow : public app_test::AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        frame();
        // The first frame has already run, so whatever startup logged cannot turn up in
        // disk_log().
        kavelon_ui::log_buffer::clear();
        // Jobs are queued in `workers` instead of running, which lets a test look at the state
        // between a request and its answer.
        app->catalogue.disk_trash.spawn = workers.spawn();
        app->backends.disk_source = disk;
    }
    // Runs the held worker and the frame that takes its answer.
    void answer() {
        workers.run_all();
        frame();
    }
    // Collects the window's text through ImGui's logging. The answer goes into a throwaway
    // variable, so drawing here never acts on the app.
    std::string drawn() {
        std::string text;
        ui.frame([&] {
            ImGui::Begin("probe");
            ImGui::LogToBuffer();
            TrashAnswer ignored;
            kavelon_app::render_trash_window(app->catalogue.disk_trash, ignored);
            // LogFinish() empties the log buffer, so the text has to be copied before it.
            text = GImGui->LogBuffer.c_str();
            ImGui::LogFinish();
            ImGui::End();
        });
        return text;
    }

    app_test::HeldJobs workers;
    std::shared_ptr<MemoryDiskTrash> disk = std::make_shared<MemoryDiskTrash>();
};

TEST_F(DiskTrashWindow, OpensOnlyWithATrashToShow) {
    disk->has_trash = false;
    app->open_disk_trash();
    EXPECT_FALSE(app->catalogue.disk_trash.open);
    EXPECT_EQ(app->chrome.status, "The Disk trash is available in the desktop version signed in to Yandex.");
    // Having no backend must read the same as a backend without a trash. The status is cleared so
    // that the first message cannot pass for the second.
    app->backends.disk_source.reset();
    app->chrome.status.clear();
    app->open_disk_trash();
    EXPECT_FALSE(app->catalogue.disk_trash.open);
    EXPECT_EQ(app->chrome.status, "The Disk trash is available in the desktop version signed in to Yandex.");
    EXPECT_TRUE(workers.jobs.empty());
}

TEST_F(DiskTrashWindow, ShowsItsOwnLoadingTextThenTheCount) {
    app->open_disk_trash();
    ASSERT_TRUE(app->catalogue.disk_trash.open);
    EXPECT_NE(drawn().find("Loading the Disk trash…"), std::string::npos);
    app->open_disk_trash();
    EXPECT_EQ(workers.jobs.size(), 1u) << "opened again while listing: no second listing";
    answer();
    EXPECT_EQ(app->chrome.status, "In the Disk trash: 3");
    const std::string shown = drawn();
    EXPECT_NE(shown.find("In the Disk trash: 3"), std::string::npos) << shown;
    EXPECT_NE(shown.find("f2.jpg"), std::string::npos) << shown;
    EXPECT_NE(shown.find("/Photos/f2.jpg"), std::string::npos) << shown;
    EXPECT_NE(shown.find("2.0 KB"), std::string::npos) << shown;
}

TEST_F(DiskTrashWindow, AListingCutAtItsLimitSaysThereIsMore) {
    disk->count = 4500;
    app->open_disk_trash();
    answer();
    EXPECT_EQ(app->chrome.status, "In the Disk trash: 4,000 shown, there are more");
    EXPECT_NE(drawn().find("In the Disk trash: 4,000 shown, there are more"), std::string::npos);
    // Exactly 4,000 entries fit the limit, so the hint that there are more must disappear.
    disk->count = 4000;
    // The fields are, in order: refresh, the item to restore, close.
    kavelon_app::apply_trash_answer(*app, TrashAnswer{true, std::nullopt, false});
    answer();
    EXPECT_EQ(app->chrome.status, "In the Disk trash: 4,000");
}

TEST_F(DiskTrashWindow, AFailedListingOffersRetry) {
    disk->list_error = "HTTP 401";
    app->open_disk_trash();
    answer();
    EXPECT_EQ(app->chrome.status, "Could not read the Disk trash: HTTP 401");
    const std::string shown = drawn();
    EXPECT_NE(shown.find("Could not read the Disk trash: HTTP 401"), std::string::npos);
    EXPECT_NE(shown.find("Retry"), std::string::npos);
    disk->list_error.reset();
    frame();
    ASSERT_TRUE(app_test::click_button(ui, [&] { frame(); }, "kavelon_disk_trash_window", "Retry"));
    answer();
    EXPECT_EQ(app->chrome.status, "In the Disk trash: 3");
    // The failed listing counts too: one from opening, one from Retry.
    EXPECT_EQ(disk->listings, 2);
}

TEST_F(DiskTrashWindow, ARestoreWinsOverRefreshAndACloseDropsIt) {
    app->open_disk_trash();
    answer();
    const auto item = MemoryDiskTrash::item(1);
    kavelon_app::apply_trash_answer(*app, TrashAnswer{true, item, true});
    EXPECT_FALSE(app->catalogue.disk_trash.open);
    EXPECT_TRUE(workers.jobs.empty()) << "closing drops the restore";

    // Set directly rather than through open_disk_trash(), so that no new listing can disturb the
    // job and listing counts below.
    app->catalogue.disk_trash.open = true;
    kavelon_app::apply_trash_answer(*app, TrashAnswer{true, item, false});
    EXPECT_EQ(app->chrome.status, "Restoring «f1.jpg»…");
    EXPECT_EQ(app->catalogue.disk_trash.restoring, item.path);
    kavelon_app::apply_trash_answer(*app, TrashAnswer{true, std::nullopt, false});
    EXPECT_EQ(workers.jobs.size(), 1u) << "no listing while the restore runs";
    answer();
    EXPECT_EQ(disk->restored, std::vector<std::string>{"/trash/f1.jpg"});
    // Still the one listing from opening: the restored item is taken out of the list already held,
    // which leaves items 0 and 2.
    EXPECT_EQ(disk->listings, 1);
    EXPECT_EQ(app->catalogue.disk_trash.items, (std::vector{MemoryDiskTrash::item(0), MemoryDiskTrash::item(2)}));
}

TEST_F(DiskTrashWindow, RestoreResultsReachTheStatusAndTheLog) {
    app->open_disk_trash();
    answer();
    // Errors are keyed by the path inside the trash, not by the folder the file came from.
    disk->restore_errors["/trash/f0.jpg"] = "DiskResourceAlreadyExistsError";
    kavelon_app::apply_trash_answer(*app, TrashAnswer{false, MemoryDiskTrash::item(0), false});
    app->catalogue.disk_trash.open = false;  // a result arrives with the window closed as well
    answer();
    EXPECT_EQ(app->chrome.status, "Could not restore «f0.jpg»: DiskResourceAlreadyExistsError");
    // A failed restore keeps its item in the list, so it can be tried again.
    EXPECT_EQ(app->catalogue.disk_trash.items.size(), 3u);
    EXPECT_TRUE(disk_log().empty());

    app->catalogue.disk_trash.open = true;
    app->gallery.source = kavelon_domain::YandexDiskSource{};
    // The files came from /Photos, so with /Elsewhere open a restore is logged but reloads
    // nothing.
    app->gallery.disk_folder = *kavelon_domain::RemotePath::parse("/Elsewhere");
    kavelon_app::apply_trash_answer(*app, TrashAnswer{false, MemoryDiskTrash::item(2), false});
    answer();
    EXPECT_EQ(app->chrome.status, "Restored: f2.jpg");
    EXPECT_EQ(disk_log(), std::vector<std::string>{"вернул кадр из корзины: f2.jpg"}) << "another folder is open";

    // Now f1.jpg returns to the folder on screen, which also starts a reload. The log is not
    // cleared between steps, so the f2.jpg line still comes first.
    app->gallery.disk_folder = *kavelon_domain::RemotePath::parse("/Photos");
    kavelon_app::apply_trash_answer(*app, TrashAnswer{false, MemoryDiskTrash::item(1), false});
    answer();
    // The reload opens the folder again, which names it by its token.
    EXPECT_EQ(disk_log(), (std::vector<std::string>{"вернул кадр из корзины: f2.jpg", "вернул кадр из корзины: f1.jpg",
                                                    "кадр «f1.jpg» вернулся в открытую папку, перечитываю её",
                                                    "открываю папку на Диске: " +
                                                        kavelon_domain::photo_key::path_token(std::string_view("/Photos"))}));
    EXPECT_TRUE(app->sources.opening) << "the open folder is read again";
}

TEST_F(DiskTrashWindow, EscapeClosesItAfterTheReview) {
    app->open_disk_trash();
    app->catalogue.marks.panel().review_open = true;
    // Each call closes one window: the review goes first, and the trash stays open until the
    // second call.
    EXPECT_TRUE(app->close_topmost_window());
    EXPECT_TRUE(app->catalogue.disk_trash.open);
    EXPECT_TRUE(app->close_topmost_window());
    EXPECT_FALSE(app->catalogue.disk_trash.open);
}

}  // namespace
