/*
 * Tests the archive dialog from the moment an export is asked for until a backend is started, with
 * recording backends in place of real ZIP writing. `install` builds a gallery and checks its
 * frames, `export_archive` turns that selection into `exports.pending_archive`, and
 * `create_pending_archive` or `cancel_pending_archive` ends it. Tests edit the pending archive
 * directly, as the window's fields would. What the backends were asked is read from the shared
 * journal, and what the user is told from `chrome.status`. The window's wording is checked by
 * capturing the text that ImGui draws.
 */
#include "export/archive_window.hpp"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <fstream>

#include "kavelon_app/app.hpp"
#include "kavelon_base/temp_dir.hpp"
#include "locate.hpp"
#include "support.hpp"

namespace {

namespace fs = std::filesystem;
using kavelon_app::ArchiveTarget;
using kavelon_domain::PhotoId;

class ArchiveDialog : public app_test::AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        frame();
        // Symbolic links in the temporary path are resolved first, because tests compare paths
        // under `root` with the paths the application hands to the backend.
        root = fs::canonical(dir.path());
        // Several tests count on these three checked frames, for example the three entries of a
        // started archive and "Files: 3" in the window.
        install({"a", "b", "c"});
        app->backends.archive = archive;
        // With originals only, each frame gives one entry that is not marked as edited, and the
        // window has no line that splits the counts.
        app->exports.layout.mode = kavelon_settings::ExportMode::Originals;
    }
    // Local frames named after their ids; "yadisk:" ids are Disk frames.
    void install(std::initializer_list<std::string> ids) {
        kavelon_gallery::Gallery g;
        for (const auto& id : ids) {
            kavelon_gallery::GalleryItem item;
            item.id = PhotoId(id);
            item.name = id + ".jpg";
            // A Disk frame has a path that is no local file, so nothing is written for it.
            if (id.starts_with("yadisk:")) {
                item.name = "remote.jpg";
                item.media_path = fs::path("yadisk:///photos/remote.jpg");
            } else {
                item.media_path = root / item.name;
                // For a one-letter id this writes 10 bytes, 9 for "bytes of " and 1 for the id,
                // which agrees with the item's size set below.
                std::ofstream(*item.media_path) << "bytes of " << id;
            }
            item.size = 10;
            g.items.push_back(std::move(item));
        }
        app->gallery.source = kavelon_domain::LocalSource{root.string()};
        app->install_gallery(std::move(g));
        // Tests call `install` again after SetUp, so the selection is rebuilt; otherwise ids of
        // the former gallery would stay checked.
        app->selection.checked.clear();
        for (const auto& id : ids) app->selection.checked.push_back(PhotoId(id));
    }
    // Draws the view inside a window of its own and returns the text ImGui logged. The buffer must
    // be copied before `LogFinish`, which clears it. The answer is thrown away, so nothing here
    // reacts to buttons.
    std::string drawn(kavelon_app::ArchiveWindowView view) {
        std::string text;
        ui.frame([&] {
            ImGui::Begin("probe");
            ImGui::LogToBuffer();
            kavelon_app::ArchiveAnswer ignored;
            kavelon_app::render_archive_window(view, ignored);
            text = GImGui->LogBuffer.c_str();
            ImGui::LogFinish();
            ImGui::End();
        });
        return text;
    }
    // Built anew on each call, so a change to the pending archive or the sign-in shows in the next
    // view. A view kept in a variable doesn't follow such changes.
    kavelon_app::ArchiveWindowView view_of_pending() { return kavelon_app::archive_window_view(*app); }

    kavelon_base::TempDir dir;
    fs::path root;
    std::shared_ptr<app_test::RecordingArchive> archive = std::make_shared<app_test::RecordingArchive>(journal, "archive");
    // SetUp doesn't attach this one: a test that wants the Disk target assigns it to
    // `backends.disk_archive`.
    std::shared_ptr<app_test::RecordingDiskArchive> disk = std::make_shared<app_test::RecordingDiskArchive>(journal);
};

TEST_F(ArchiveDialog, DefaultNamesWithAndWithoutATreeFolder) {
    app->export_archive();
    ASSERT_TRUE(app->exports.pending_archive);
    EXPECT_TRUE(app->exports.archive_dialog_open);
    EXPECT_EQ(app->exports.pending_archive->name, "kavelon.zip");
    EXPECT_EQ(app->exports.pending_archive->disk_path, "/kavelon/kavelon.zip");
    EXPECT_EQ(app->exports.pending_archive->target, ArchiveTarget::LocalFile);
    app->cancel_pending_archive();
    EXPECT_FALSE(app->exports.archive_dialog_open);

    app->sources.directory_tree.emplace(root);
    // The folder isn't created on disk; the archive's name is made from the last part of this path
    // alone, with ".zip" added.
    app->sources.directory_tree->current = root / "2024-05 Wedding";
    app->export_archive();
    EXPECT_EQ(app->exports.pending_archive->name, "2024-05 Wedding.zip");
    EXPECT_EQ(app->exports.pending_archive->disk_path, "/kavelon/2024-05 Wedding.zip");
}

// Each step breaks one condition and repairs the one before it, so every status can be traced to a
// single cause: no backend, no selection, an export under way. The last check covers all three
// attempts.
TEST_F(ArchiveDialog, RefusalsBeforeTheWindowOpens) {
    app->backends.archive.reset();
    app->export_archive();
    EXPECT_EQ(app->chrome.status, "Exporting a ZIP archive is available in the desktop application only.");
    app->backends.archive = archive;
    app->selection.checked.clear();
    app->export_archive();
    EXPECT_EQ(app->chrome.status, "Select a frame or highlight frames to copy.");
    app->selection.checked = {PhotoId("a")};
    app->exports.archive = kavelon_app::RunningExport{false, nullptr};
    app->export_archive();
    EXPECT_EQ(app->chrome.status, "An export is already running…");
    EXPECT_FALSE(app->exports.pending_archive);
}

TEST_F(ArchiveDialog, CreateAsksForTheFileAndStartsTheLocalArchive) {
    archive->destination = root / "out.zip";
    app->export_archive();
    // The name reaches the file dialog as typed, which is why the journal entry below has three
    // spaces after "archive.choose": its own separator and the two leading ones.
    app->exports.pending_archive->name = "  holiday.zip ";
    // A drawn frame alone must not close the dialog or start anything.
    frame();
    EXPECT_TRUE(app->exports.archive_dialog_open) << "shown until a button ends it";
    app->create_pending_archive();
    EXPECT_FALSE(app->exports.archive_dialog_open);
    EXPECT_EQ(journal->entries(), (std::vector<std::string>{"archive.choose   holiday.zip ",
                                                          "archive.start " + (root / "out.zip").string()}));
    EXPECT_EQ(archive->folders, (std::vector<std::optional<fs::path>>{root})) << "the dialog opens in the gallery's folder";
    ASSERT_EQ(archive->started.size(), 1u);
    ASSERT_EQ(archive->started[0].size(), 3u);
    EXPECT_EQ(archive->started[0][0].source, (root / "a.jpg").string());
    EXPECT_EQ(archive->started[0][0].name, "a.jpg");
    EXPECT_FALSE(archive->started[0][0].edited);
    EXPECT_EQ(app->chrome.status, "Creating a ZIP archive…");
    ASSERT_TRUE(app->exports.archive);
    // All three frames are local files, so the run isn't marked as reading from the Disk.
    EXPECT_FALSE(app->exports.archive->reads_remote);
}

// No destination is set on the backend, so choosing one gives nothing, as when the user cancels.
// The journal shows that a name of spaces was replaced by the default, and that no start followed.
TEST_F(ArchiveDialog, ABlankNameFallsBackAndACancelledDialogSaysNothing) {
    app->export_archive();
    app->exports.pending_archive->name = "   ";
    app->chrome.status = i18n::Message::verbatim("before");
    app->create_pending_archive();
    EXPECT_EQ(journal->entries(), (std::vector<std::string>{"archive.choose kavelon.zip"}));
    EXPECT_EQ(app->chrome.status, "before");
    EXPECT_FALSE(app->exports.archive);
    EXPECT_FALSE(app->exports.pending_archive);
}

// The backend's own error text is appended unchanged to the translated opening, so a Russian
// reason stands after English words here.
TEST_F(ArchiveDialog, AFailedStartSaysWhyAndLeavesNothingRunning) {
    archive->destination = root / "out.zip";
    archive->start_error = "экспорт уже выполняется";
    app->export_archive();
    app->create_pending_archive();
    EXPECT_EQ(app->chrome.status, "Could not create the archive: экспорт уже выполняется");
    EXPECT_FALSE(app->exports.archive);
}

TEST_F(ArchiveDialog, ARefusedExportRootStartsNothing) {
    app->exports.layout.by_tags = true;
    app->exports.layout.root = "../outside";
    // With a destination ready, an empty `started` list can't be explained by a cancelled file
    // dialog: the refused root is the cause.
    archive->destination = root / "out.zip";
    app->export_archive();
    app->create_pending_archive();
    EXPECT_NE(app->chrome.status.str().find("../outside"), std::string::npos) << app->chrome.status;
    EXPECT_TRUE(archive->started.empty());
}

TEST_F(ArchiveDialog, DiskFramesMarkTheRunAsReadingRemote) {
    // One Disk frame among local ones is enough to mark the whole run.
    install({"a", "yadisk:1"});
    archive->destination = root / "out.zip";
    app->export_archive();
    app->create_pending_archive();
    ASSERT_TRUE(app->exports.archive);
    EXPECT_TRUE(app->exports.archive->reads_remote);
}

// With no local backend the pending archive starts on the Disk target. Creating it then depends on
// two things, checked one at a time: being signed in and having a path that isn't blank.
TEST_F(ArchiveDialog, OnlyTheDiskBackendOpensOnTheDiskTarget) {
    app->backends.archive.reset();
    app->backends.disk_archive = disk;
    app->export_archive();
    ASSERT_TRUE(app->exports.pending_archive);
    EXPECT_EQ(app->exports.pending_archive->target, ArchiveTarget::Disk);
    const std::string shown = drawn(view_of_pending());
    EXPECT_NE(shown.find("Destination"), std::string::npos) << shown;
    EXPECT_NE(shown.find("Sign in to Yandex to save to Disk."), std::string::npos) << shown;
    EXPECT_FALSE(kavelon_app::archive_create_enabled(view_of_pending()));

    // The sign-in's own state, as the login screen keeps it.
    app->sign_in.screen.signed_in = true;
    EXPECT_TRUE(kavelon_app::archive_create_enabled(view_of_pending()));
    EXPECT_NE(drawn(view_of_pending()).find("Path on Disk"), std::string::npos);
    app->exports.pending_archive->disk_path = "  ";
    EXPECT_FALSE(kavelon_app::archive_create_enabled(view_of_pending()));
    // The path is trimmed and given a leading slash, so " photos/out.zip " is sent as
    // "/photos/out.zip". The journal holds one entry, since the Disk target asks for no local
    // file.
    app->exports.pending_archive->disk_path = " photos/out.zip ";
    app->create_pending_archive();
    EXPECT_EQ(journal->entries(), (std::vector<std::string>{"disk_archive.start /photos/out.zip"}));
    EXPECT_EQ(app->chrome.status, "Uploading the archive to Yandex Disk…");
}

TEST_F(ArchiveDialog, TheWindowShowsTheCountsAndWhileRunningRefusesCreate) {
    app->export_archive();
    auto view = view_of_pending();
    const std::string shown = drawn(view);
    EXPECT_NE(shown.find("Files: 3 · Total:"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("Originals: "), std::string::npos) << "originals only: no split line";
    EXPECT_EQ(shown.find("Destination"), std::string::npos) << "no Disk backend: no destination choice";
    EXPECT_TRUE(kavelon_app::archive_create_enabled(view));
    // The view is changed rather than the application, which shows that the text and the button's
    // state depend on the view alone.
    view.running = true;
    EXPECT_NE(drawn(view).find("An export is already running…"), std::string::npos);
    EXPECT_FALSE(kavelon_app::archive_create_enabled(view));
    // Cleared again, so that the refusal below comes from the empty figures and not from a running
    // export.
    view.running = false;
    view.edit.figures = {};
    EXPECT_NE(drawn(view).find("No local frames to archive."), std::string::npos);
    EXPECT_FALSE(kavelon_app::archive_create_enabled(view));
}

// Counting the files isn't repeated per frame: figures stay as planned until the mode differs.
// Here the gallery shrinks from three frames to one, yet the count stays 3 until the mode changes,
// and then drops to 1.
TEST_F(ArchiveDialog, PlannedOnOpeningAndOnAModeChangeOnly) {
    app->export_archive();
    EXPECT_EQ(app->exports.pending_archive->figures.files, 3u);
    // Frames that go away do not change the counts frame by frame…
    install({"a"});
    app->selection.checked = {PhotoId("a")};
    for (int i = 0; i < 3; ++i) frame();
    ASSERT_TRUE(app->exports.pending_archive);
    EXPECT_EQ(app->exports.pending_archive->figures.files, 3u);
    // …a new mode plans again.
    app->exports.pending_archive->mode = kavelon_settings::ExportMode::Both;
    frame();
    EXPECT_EQ(app->exports.pending_archive->figures.files, 1u);
    // The single file counted is an original, so the mode that takes both adds nothing for a frame
    // without edits.
    EXPECT_EQ(app->exports.pending_archive->figures.originals, 1u);
}

TEST_F(ArchiveDialog, TheCloseKeyDropsThePendingArchive) {
    app->export_archive();
    // The window is drawn once before the close key acts on it.
    frame();
    EXPECT_TRUE(app->close_topmost_window());
    EXPECT_FALSE(app->exports.pending_archive);
    EXPECT_FALSE(app->exports.archive_dialog_open);
}

// The destination's radio buttons stay under the pointer: choosing the Disk
// changes the rows below them, not where the window stands.
TEST_F(ArchiveDialog, ChoosingTheDiskKeepsTheWindowsPlaceAndWidth) {
    app->backends.disk_archive = disk;
    app->export_archive();
    ASSERT_TRUE(app->exports.pending_archive);
    // ImGui fits a window to its contents over more than one frame, so the place and width are
    // measured after they have settled.
    for (int i = 0; i < 3; ++i) frame();
    // ImGui keeps window objects from frame to frame, so this pointer can be read again after
    // later frames.
    const ImGuiWindow* w = app_test::window_by_id("kavelon_archive_dialog");
    ASSERT_NE(w, nullptr);
    const ImVec2 at = w->Pos;
    const float width = w->Size.x;
    // Goes there, back and there again, so a drift that shows on the way back is caught too. The
    // position must match exactly, while the width may grow but not fall below the first one.
    for (const ArchiveTarget target : {ArchiveTarget::Disk, ArchiveTarget::LocalFile, ArchiveTarget::Disk}) {
        app->exports.pending_archive->target = target;
        for (int i = 0; i < 3; ++i) frame();
        EXPECT_EQ(w->Pos.x, at.x);
        EXPECT_EQ(w->Pos.y, at.y);
        EXPECT_GE(w->Size.x, width);
    }
}

}  // namespace
