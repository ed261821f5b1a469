// The compare view hosted by the application: opening, what its frames
// ask for, leaving, the golden walk, the single editor and stored edits.

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "gallery_support.hpp"
#include "kavelon_base/temp_dir.hpp"
#include "kavelon_edit/compare/comparison.hpp"
#include "windows/info_windows.hpp"

namespace {

using app_test::Journal;
using app_test::turned;
using kavelon_domain::AppState;
using kavelon_domain::PhotoId;
using kavelon_settings::Key;

// Four bytes for each pixel, all 128, so the buffer length matches the width and height that users
// of the image rely on.
kavelon_image::Rgba8Image small_frame() {
    kavelon_image::Rgba8Image image;
    image.width = 8;
    image.height = 6;
    image.pixels.assign(8 * 6 * 4, 128);
    return image;
}

// Runs the whole application over a gallery of four frames, with fake stores that write their
// calls to a shared journal. The tests check what the stores received as well as the state of the
// view. The fixture keeps its own shared pointers to the edits and marks, so they can still be
// read after app.reset().
class CompareHosting : public app_test::AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        app->catalogue.edits.attach_backend(edits);
        app->catalogue.marks.attach_store(marks);
        app->backends.settings.attach(std::make_unique<app_test::FakeSettings>(journal, stored_settings));
        // The files made below hold their own name as text and are not images, so decoding is
        // replaced with a fixed picture.
        app->compare.decode = [](const std::filesystem::path&) { return small_frame(); };
        frame();
        kavelon_gallery::Gallery gallery;
        for (const char* name : {"a.jpg", "b.jpg", "c.jpg", "d.jpg"}) {
            kavelon_gallery::GalleryItem item = app_test::make_item({name});
            item.media_path = folder.path() / name;
            // Real files on disk, since a frame needs a local one to be compared and the copy test
            // has to find something to copy.
            std::ofstream(*item.media_path) << name;
            gallery.items.push_back(std::move(item));
        }
        app->install_gallery(std::move(gallery));
    }
    // Replaces the selection instead of adding to it. The assertion ends this helper but not the
    // test that called it.
    void select(std::initializer_list<const char*> ids) {
        app->selection.comparison.clear();
        for (const char* id : ids) ASSERT_TRUE(app->selection.comparison.add(PhotoId(id)));
    }
    void open(std::initializer_list<const char*> ids) {
        select(ids);
        ASSERT_TRUE(app->start_comparison(ui));
        // Puts the view in a known windowed state, so that tests which use this helper do not
        // depend on how it starts. It is reached only if the comparison did open.
        app->compare.open->fullscreen = false;
    }
    // Presses one key for one frame. The modifiers are held before the press and released after
    // the frame, so they do not leak into the next key.
    void key(Key k, kavelon_settings::Modifiers mods = {}) {
        ui.hold(mods);
        ui.press(k);
        frame();
        ui.hold({});
    }
    // Counts exact matches, so the expected text has to include the id, setting name or number
    // that belongs to the entry.
    std::size_t count(const std::string& entry) const {
        const auto all = journal->entries();
        return static_cast<std::size_t>(std::ranges::count(all, entry));
    }

    kavelon_base::TempDir folder;
    std::map<std::string, std::string> stored_settings;
    std::shared_ptr<app_test::JournalEdits> edits = std::make_shared<app_test::JournalEdits>(journal);
    std::shared_ptr<app_test::JournalMarks> marks = std::make_shared<app_test::JournalMarks>(journal);
};

TEST_F(CompareHosting, OpensOnlyFramesWithALocalFile) {
    // Two ways of not being local: a path with a remote scheme and no path at all. Of a, b and c
    // only a remains, which is too few, so the start is refused and the central view does not
    // change.
    app->gallery.gallery->items[1].media_path = std::filesystem::path("yadisk:///photos/b.jpg");
    app->gallery.gallery->items[2].media_path.reset();
    select({"a.jpg", "b.jpg", "c.jpg"});
    EXPECT_FALSE(app->start_comparison(ui));
    EXPECT_EQ(app->chrome.status, "Comparison needs 2–4 local frames.");
    EXPECT_FALSE(app->compare.open);
    EXPECT_NE(app->chrome.central_view, AppState::Comparing);
    select({"a.jpg", "b.jpg", "c.jpg", "d.jpg"});
    ASSERT_TRUE(app->start_comparison(ui));
    // With d selected as well, two local frames are left, and the others are skipped without
    // refusing the whole comparison.
    EXPECT_EQ(app->compare.open->photo_ids(), app_test::photo_ids({"a.jpg", "d.jpg"}));
    EXPECT_EQ(app->chrome.central_view, AppState::Comparing);
    // One and not two: the refused start above does not count.
    EXPECT_EQ(app->compare.started, 1u);
    EXPECT_EQ(kavelon_app::StatsWindow::report_of(*app).comparisons, 1u) << "the statistics count what was opened";
}

TEST_F(CompareHosting, LeavingStoresTheRecipesAndShowsTheGallery) {
    open({"a.jpg", "b.jpg"});
    // Keeps the turn on frame 0; b must stay at the identity for the check of its removal below.
    app->compare.open->sync_edits = false;
    app->compare.open->set_recipe(0, turned(1));
    key(Key::Escape);
    EXPECT_EQ(app->chrome.central_view, AppState::Gallery);
    EXPECT_FALSE(app->compare.open);
    EXPECT_EQ(edits->rows.count(PhotoId("a.jpg")), 1u);
    EXPECT_EQ(edits->rows.at(PhotoId("a.jpg")).recipe.rotation_quarters, 1);
    // Frame b was not edited, so leaving removes any stored row for it instead of writing an empty
    // recipe. More than one removal is allowed.
    EXPECT_GE(count("edits.remove b.jpg"), 1u) << "the identity removes its row";
    EXPECT_TRUE(app->catalogue.edits.is_edited(PhotoId("a.jpg")));
}

TEST_F(CompareHosting, ACommittedEditIsStoredWhileTheViewStaysOpen) {
    open({"a.jpg", "b.jpg"});
    app->compare.open->sync_edits = false;
    key(Key::CloseBracket);  // the active frame turns right
    // key() has already run one frame; this gives the view another in which to store the edit
    // while it stays open.
    frame();
    ASSERT_TRUE(app->compare.open);
    ASSERT_EQ(edits->rows.count(PhotoId("a.jpg")), 1u);
    EXPECT_EQ(edits->rows.at(PhotoId("a.jpg")).recipe.rotation_quarters, 1);
}

// No frame runs between the edit and the destruction of the application, so the edit can reach the
// store only through the shutdown path.
TEST_F(CompareHosting, ShutDownStoresAnEditStillInItsGesture) {
    open({"a.jpg", "b.jpg"});
    app->compare.open->set_recipe(1, turned(3));
    app.reset();
    ASSERT_EQ(edits->rows.count(PhotoId("b.jpg")), 1u);
    EXPECT_EQ(edits->rows.at(PhotoId("b.jpg")).recipe.rotation_quarters, 3);
}

TEST_F(CompareHosting, AFrameRemovedDuringItsGestureKeepsTheEdit) {
    open({"a.jpg", "b.jpg", "c.jpg"});
    kavelon_edit::Comparison& view = *app->compare.open;
    view.sync_edits = false;
    // Backspace removes the active frame, so b must be active and not a.
    view.active = 1;
    kavelon_domain::EditRecipe contrast;
    contrast.contrast = 0.35f;
    view.set_recipe(1, contrast);
    // Marks the wheel gesture as still running at the current time. The edit is then uncommitted
    // when its frame is removed, which is the case where it could be lost.
    view.wheel_gesture_at = time_;  // the burst's pause has not passed
    key(Key::Backspace);
    ASSERT_TRUE(app->compare.open);
    ASSERT_EQ(app->compare.open->photo_ids(), app_test::photo_ids({"a.jpg", "c.jpg"}));
    frame();
    // The row is checked after another frame and the shutdown, so a later store by the remaining
    // view must not undo it either.
    app.reset();
    ASSERT_EQ(edits->rows.count(PhotoId("b.jpg")), 1u);
    EXPECT_FLOAT_EQ(edits->rows.at(PhotoId("b.jpg")).recipe.contrast, 0.35f);
}

// Three frames less one still make a comparison, and the removed frame also leaves the selection.
// Removing another leaves one, which closes the view and shows the gallery.
TEST_F(CompareHosting, RemovingFramesDownToOneLeaves) {
    open({"a.jpg", "b.jpg", "c.jpg"});
    key(Key::Backspace);  // frame 0 is active
    ASSERT_TRUE(app->compare.open);
    EXPECT_EQ(app->chrome.status, "Comparing: 2 frame(s)");
    EXPECT_FALSE(app->selection.comparison.contains(PhotoId("a.jpg")));
    // Makes the active index explicit, so the second removal does not depend on where the first
    // one left it.
    app->compare.open->active = 0;
    key(Key::Backspace);
    EXPECT_FALSE(app->compare.open);
    EXPECT_EQ(app->chrome.central_view, AppState::Gallery);
    EXPECT_EQ(app->chrome.status, "Fewer than 2 frames left — leaving comparison.");
}

TEST_F(CompareHosting, ComparisonStateIsWrittenOnlyWhenItChanges) {
    select({"a.jpg", "b.jpg"});
    // Started directly and not through open(), which changes the view after it has started; here
    // nothing may differ from what was read until the key is pressed.
    ASSERT_TRUE(app->start_comparison(ui));
    frame();
    frame();
    EXPECT_EQ(count("settings.set compare_ui"), 0u) << "as read when it opened";
    key(Key::V);
    frame();
    frame();
    // One write for the change, although more frames follow it: the state is compared with the
    // stored one, not written each frame.
    EXPECT_EQ(count("settings.set compare_ui"), 1u);
    EXPECT_FALSE(app->compare.stored_ui->view);
}

TEST_F(CompareHosting, DeletionMarksGoToTheQueueWhichIsStored) {
    open({"a.jpg", "b.jpg"});
    key(Key::Delete);
    EXPECT_TRUE(app->catalogue.marks.is_marked(PhotoId("a.jpg")));
    // The number in the journal is the size of the queue that was saved: 1 after marking and 0
    // after the same key unmarks the frame.
    EXPECT_EQ(count("marks.save 1"), 1u);
    EXPECT_EQ(app->chrome.status, "In the trash queue: 1");
    key(Key::Delete);
    EXPECT_FALSE(app->catalogue.marks.is_marked(PhotoId("a.jpg")));
    EXPECT_EQ(count("marks.save 0"), 1u);
}

TEST_F(CompareHosting, OverlayChangeIsStoredAsTheGridSetting) {
    open({"a.jpg", "b.jpg"});
    key(Key::G);
    EXPECT_TRUE(app->viewer.overlay.visible);
    EXPECT_EQ(count("settings.set overlay"), 1u);
}

TEST_F(CompareHosting, GoldenWalkCarriesTheSwitchesAndEndsAfterTheLast) {
    // The numbers 2 and 3 are gallery positions, counted from 0: frames c and d.
    app->gallery.golden_selections = {kavelon_domain::GoldenSelection{{2, 3}, 0}};
    app->gallery.golden_index = 0;
    app->selection.golden = true;
    open({"a.jpg", "b.jpg"});
    ASSERT_TRUE(app->compare.open->golden_mode);
    // A switch is changed by hand so that its carrying over to the next pair can be seen.
    app->compare.open->sync_view = false;
    app->compare.open->set_recipe(0, turned(2));
    // The first press opens c and d as a new comparison; the second finds no further selection and
    // ends the walk.
    key(Key::Space, {true, false, false, true});
    ASSERT_TRUE(app->compare.open);
    EXPECT_EQ(app->compare.open->photo_ids(), app_test::photo_ids({"c.jpg", "d.jpg"}));
    EXPECT_FALSE(app->compare.open->sync_view) << "the old view's switches";
    EXPECT_FALSE(app->compare.open->fullscreen);
    // The recipe belongs to the pair that was left, so it has to be stored before that view is
    // replaced.
    EXPECT_EQ(edits->rows.at(PhotoId("a.jpg")).recipe.rotation_quarters, 2) << "stored before moving on";
    key(Key::Space, {true, false, false, true});
    EXPECT_FALSE(app->compare.open);
    EXPECT_EQ(app->chrome.status, "Golden ratio: that was the last selection");
    EXPECT_EQ(app->chrome.central_view, AppState::Gallery);
    EXPECT_FALSE(app->selection.golden);
}

TEST_F(CompareHosting, DoubleClickOpensTheViewerWithTheComparisonBehindIt) {
    select({"a.jpg", "b.jpg"});
    ASSERT_TRUE(app->start_comparison(ui));
    app->compare.open->sync_edits = false;
    app->compare.open->set_recipe(1, turned(1));
    // Lays the view out once, so the clicks below have a frame to land on.
    frame();
    for (int i = 0; i < 2; ++i) {  // twice on the right-hand frame
        // Press and release each need a frame of their own, because the UI sees the mouse state
        // once a frame; set together, the press would be lost.
        ui.set_mouse(ImVec2(950, 300), true);
        frame();
        ui.set_mouse(ImVec2(950, 300), false);
        frame();
    }
    EXPECT_EQ(app->chrome.central_view, AppState::Gallery);
    EXPECT_EQ(app->viewer.open_index, 1u);
    EXPECT_TRUE(app->viewer.opened_from_comparison);
    // Here the comparison survives although the central view is the gallery: it waits behind the
    // viewer, and the viewer takes the recipe of b from it. Frame d is not part of it, so there is
    // no recipe for it.
    ASSERT_TRUE(app->compare.open);
    EXPECT_EQ(app->compare_recipe_for(PhotoId("b.jpg"))->rotation_quarters, 1) << "what the viewer shows";
    EXPECT_FALSE(app->compare_recipe_for(PhotoId("d.jpg")));
}

TEST_F(CompareHosting, SingleEditorReturnsToTheViewerAndTheKeptComparison) {
    open({"a.jpg", "b.jpg"});
    // Sets up by hand the state that a double click leaves: the viewer on b, with the comparison
    // behind it.
    app->chrome.central_view = AppState::Gallery;
    app->viewer.open_index = 1;
    app->viewer.opened_from_comparison = true;
    ASSERT_TRUE(app->start_single_editor(ui, turned(1)));
    // The editor takes the place of the open comparison, which is set aside and comes back when
    // the editor closes.
    EXPECT_TRUE(app->compare.suspended);
    EXPECT_TRUE(app->compare.open->single_editor);
    EXPECT_EQ(app->compare.open->entries[0].recipe.rotation_quarters, 1) << "the viewer's recipe";
    EXPECT_EQ(app->compare.open->edit_panel, kavelon_settings::EditPanelMode::Shown);
    EXPECT_EQ(app->compare.editor_return, PhotoId("b.jpg"));
    app->compare.open->set_recipe(0, turned(2));
    key(Key::Escape);
    EXPECT_EQ(app->viewer.open_index, 1u);
    EXPECT_EQ(app->chrome.central_view, AppState::Gallery);
    ASSERT_TRUE(app->compare.open) << "the comparison is back behind the viewer";
    EXPECT_FALSE(app->compare.open->single_editor);
    EXPECT_TRUE(app->viewer.opened_from_comparison);
    // The editor had b as its one entry, index 0; in the comparison b is index 1. Its recipe there
    // must be the edited one, or the old comparison would show and could later store a stale turn.
    EXPECT_EQ(app->compare.open->entries[1].recipe.rotation_quarters, 2) << "seeded with the edit";
    EXPECT_EQ(edits->rows.at(PhotoId("b.jpg")).recipe.rotation_quarters, 2);
    // Cleared after use, so that closing another view does not jump back to b.
    EXPECT_FALSE(app->compare.editor_return);
}

TEST_F(CompareHosting, SingleEditorNeedsALocalFile) {
    // Without a path there is nothing to edit: the start is refused with a message and no view is
    // left behind.
    app->gallery.gallery->items[0].media_path.reset();
    app->viewer.open_index = 0;
    EXPECT_FALSE(app->start_single_editor(ui, {}));
    EXPECT_EQ(app->chrome.status, "Editing needs the frame's local file");
    EXPECT_FALSE(app->compare.open);
}

TEST_F(CompareHosting, ANewComparisonStoresTheEditsOfTheOneItReplaces) {
    open({"a.jpg", "b.jpg"});
    app->compare.open->set_recipe(0, turned(3));
    // Opens over the running comparison without leaving it first, so replacing the view is the one
    // chance to store the turn on a.
    open({"c.jpg", "d.jpg"});
    ASSERT_EQ(edits->rows.count(PhotoId("a.jpg")), 1u);
    EXPECT_EQ(edits->rows.at(PhotoId("a.jpg")).recipe.rotation_quarters, 3);
}

TEST_F(CompareHosting, ANewSourceDropsTheViewsWithTheirEditsStored) {
    open({"a.jpg", "b.jpg"});
    app->compare.open->set_recipe(0, turned(1));
    // Drops the view together with the gallery it belonged to; the edit must reach the store
    // before that.
    app->reset_gallery_state(ui);
    EXPECT_FALSE(app->compare.open);
    EXPECT_EQ(app->chrome.central_view, AppState::Gallery);
    EXPECT_EQ(edits->rows.count(PhotoId("a.jpg")), 1u);
}

}  // namespace

namespace {

TEST_F(CompareHosting, TheCopyKeySendsTheActiveFrameAlone) {
    const std::filesystem::path out = folder / "out";
    app->exports.routing = {{out.string()}, 0};
    open({"a.jpg", "b.jpg", "c.jpg"});
    // Moves from a to b, so a copy of the first frame or of the whole comparison would be noticed.
    app->compare.open->move_active(1);
    key(Key::C);
    // The copy goes on over several frames, so frames are run until the session ends. The limit of
    // 2000 rounds, at 2 ms of sleep each, keeps a stuck copy from hanging the test.
    for (int i = 0; i < 2000 && app->exports.routing_session; ++i) {
        frame();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_TRUE(std::filesystem::exists(out / "b.jpg"));
    EXPECT_FALSE(std::filesystem::exists(out / "a.jpg") || std::filesystem::exists(out / "c.jpg"));
    EXPECT_TRUE(app->compare.open) << "the view stays";
}

// Banners over the toolbars would hide their buttons and take their clicks;
// the full-screen view's button would lie over the application's toolbar.
TEST_F(CompareHosting, BannersAndThePanelsButtonStandBelowTheToolbars) {
    app->chrome.toasts.hint(ui, i18n::Message::verbatim("Copied 2 files"));
    // A few frames let the windows appear and settle at their final size before their positions
    // are read.
    for (int i = 0; i < 3; ++i) frame();
    const ImGuiWindow* toolbar = ImGui::FindWindowByName("kavelon_toolbar");
    const ImGuiWindow* banners = ImGui::FindWindowByName("kavelon_toasts");
    ASSERT_NE(toolbar, nullptr);
    ASSERT_NE(banners, nullptr);
    // One row height is added to the toolbar's bottom edge, which is the room the sort bar takes.
    EXPECT_GE(banners->Pos.y, toolbar->Pos.y + toolbar->Size.y + ImGui::GetFrameHeightWithSpacing())
        << "below the gallery's sort bar too";

    open({"a.jpg", "b.jpg"});
    for (int i = 0; i < 3; ++i) frame();
    const ImGuiWindow* view = ImGui::FindWindowByName("kavelon_compare");
    ASSERT_NE(view, nullptr);
    EXPECT_GE(banners->Pos.y, view->Pos.y + ImGui::GetFrameHeightWithSpacing())
        << "below the view's first row";

    app->compare.open->fullscreen = true;
    for (int i = 0; i < 3; ++i) frame();
    const ImGuiWindow* panels = ImGui::FindWindowByName("compare_fullscreen_exit");
    ASSERT_NE(panels, nullptr);
    // A window that is no longer drawn keeps its last position, so the comparisons below mean
    // something only if the toolbar is still active.
    ASSERT_TRUE(toolbar->Active) << "the application's toolbar stays in the view's full screen";
    EXPECT_GE(panels->Pos.y, toolbar->Pos.y + toolbar->Size.y);
    // From top to bottom the order is toolbar, exit button, banners, each starting no higher than
    // the end of the one before.
    EXPECT_GE(banners->Pos.y, panels->Pos.y + panels->Size.y);
}

}  // namespace
