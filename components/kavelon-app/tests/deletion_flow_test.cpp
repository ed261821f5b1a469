#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <thread>

#include "culling_support.hpp"
#include "deletion/trash_run.hpp"
#include "gallery_support.hpp"
#include "kavelon_base/temp_dir.hpp"
#include "kavelon_preview/media_source.hpp"
#include "kavelon_preview/thumbnails.hpp"
#include "viewer_support.hpp"
#include "windows/culling_windows.hpp"

namespace {

namespace fs = std::filesystem;
using app_test::photo_ids;
using kavelon_domain::PhotoId;

constexpr std::int64_t DAY = 86'400;
// Days since 1970 times seconds per day: 19,783 * 86,400 = 1,709,251,200, midnight UTC. The May
// value lies 61 days later, the 31 days of March plus the 30 of April.
constexpr std::int64_t MARCH_2024 = 19'783 * DAY;  // 2024-03-01
constexpr std::int64_t MAY_2024 = 19'844 * DAY;    // 2024-05-01

// Copies the ids into a vector so that a failed comparison with photo_ids also shows a wrong
// order.
std::vector<PhotoId> queue_of(const kavelon_app::KavelonApp& app) {
    const auto ids = app.catalogue.marks.panel().queue.ids();
    return {ids.begin(), ids.end()};
}

std::vector<std::string> gallery_ids(const kavelon_app::KavelonApp& app) {
    std::vector<std::string> out;
    for (const auto& item : app.gallery.gallery->items) out.push_back(item.id.text());
    return out;
}

// Three one-line files, a, b and c, stand behind a three-item gallery. The panel's jobs are held
// in runs, so a test decides when the worker's part happens and can look at the state before and
// after it.
class Culling : public app_test::AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        frame();  // the first frame's read of the stored state is over
        // The resolved path is used for the source, the media paths and the folder tree alike, so
        // comparisons between them cannot fail on a symbolic link in the temporary folder's name.
        root = fs::canonical(dir.path());
        kavelon_gallery::Gallery g;
        // a is alone in March while b and c share May. Removing a empties its month, but removing
        // b leaves May with a frame; the period test relies on this split.
        const std::pair<const char*, std::int64_t> frames[] = {{"a", MARCH_2024}, {"b", MAY_2024}, {"c", MAY_2024}};
        for (const auto& [id, taken] : frames) {
            const fs::path file = root / (std::string(id) + ".jpg");
            // The stream is a temporary, so it is flushed and closed at the end of this statement
            // and the file_size call below sees all 13 bytes. The id in the text gives each file
            // different content.
            std::ofstream(file) << "frame " << id << " bytes";
            kavelon_gallery::GalleryItem item;
            item.id = PhotoId(id);
            item.name = file.filename().string();
            item.media_path = file;
            item.size = fs::file_size(file);
            item.taken_at.timestamp = kavelon_domain::Timestamp(taken);
            g.items.push_back(std::move(item));
        }
        app->gallery.source = kavelon_domain::LocalSource{root.string()};
        app->install_gallery(std::move(g));
        app->catalogue.marks.attach_store(marks);
        // Replaces the panel's way of starting work: a confirmed run waits in runs.jobs until
        // run_all is called, which keeps the state before the outcome observable without timing.
        app->catalogue.marks.panel().spawn = runs.spawn();
        app->backends.deletion = trash;
    }

    // The review opens once its files are captured on their worker.
    void open_review() {
        app->request_deletion_review();
        // Waits at most 500 rounds of 2 ms, drawing a frame in each so the app can pick up the
        // finished captures. The condition is tested first, so a review that opens at once costs
        // no frame.
        for (int i = 0; i < 500 && !app->catalogue.marks.panel().review_open; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            frame();
        }
        ASSERT_TRUE(app->catalogue.marks.panel().review_open);
    }
    // The run started by the review: its worker, then the frame that
    // applies its outcome.
    void finish_run() {
        // Exactly one job must be waiting, so a double start fails here. Tests that call this
        // twice also need run_all to leave the list empty.
        ASSERT_EQ(runs.jobs.size(), 1u);
        runs.run_all();
        frame();
    }

    // Declared before trash because members are initialised in order of declaration, and trash
    // builds its path from dir.
    kavelon_base::TempDir dir;
    fs::path root;
    std::shared_ptr<app_test::JournalMarks> marks = std::make_shared<app_test::JournalMarks>(journal);
    app_test::HeldJobs runs;
    std::shared_ptr<app_test::FolderTrash> trash = std::make_shared<app_test::FolderTrash>(dir / "bin");
};

// Covers a mixed outcome: a is moved and b refused, so a leaves the gallery and the queue while b
// stays in both.
TEST_F(Culling, AConfirmedRunMovesTheMarkedFramesAndKeepsTheRefusedOnesMarked) {
    trash->refuse = {"b"};
    app->catalogue.marks.toggle_reject_all(photo_ids({"a", "b"}));
    // Both values are positions in the gallery, not ids. Removing a shifts the later items, so
    // position 2 would no longer mean c; the checks after the run expect both to be cleared.
    app->selection.active = 0;
    app->viewer.open_index = 2;
    open_review();
    ASSERT_TRUE(app_test::click_button(ui, [&] { frame(); }, "kavelon_deletion_window", "To trash"));
    EXPECT_FALSE(app->catalogue.marks.panel().review_open);
    // The job is still held, so the count is 0 of the 2 queued frames and the gallery must be
    // whole.
    EXPECT_EQ(app->chrome.status, "Moving to trash: 0 of 2");
    EXPECT_EQ(runs.jobs.size(), 1u) << "one run for one confirmation";
    EXPECT_EQ(gallery_ids(*app), (std::vector<std::string>{"a", "b", "c"})) << "nothing leaves before the outcome";

    finish_run();
    // The refused frame is in the list too: a refusal is the backend's answer for b, and does not
    // keep b from being asked about.
    EXPECT_EQ(trash->calls, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(gallery_ids(*app), (std::vector<std::string>{"b", "c"}));
    EXPECT_EQ(queue_of(*app), photo_ids({"b"}));
    EXPECT_EQ(marks->stored, photo_ids({"b"}));
    EXPECT_TRUE(fs::exists(dir / "bin" / "a.jpg"));
    EXPECT_TRUE(fs::exists(root / "b.jpg"));
    EXPECT_EQ(app->chrome.status, "Moved to trash: 1 of 2; failed: 1");
    ASSERT_EQ(app->chrome.toasts.entries().size(), 1u);
    EXPECT_EQ(app->chrome.toasts.entries()[0].text, app->chrome.status);
    EXPECT_EQ(app->chrome.toasts.entries()[0].kind, kavelon_ui::ToastKind::Warning);
    EXPECT_FALSE(app->selection.active);
    EXPECT_FALSE(app->viewer.open_index);
    EXPECT_EQ(app->catalogue.marks.panel().deleted_count, 1u);
    // The size is read from the copy in the bin, since the original path is gone by now.
    EXPECT_EQ(app->catalogue.marks.panel().freed_bytes, fs::file_size(dir / "bin" / "a.jpg"));
    EXPECT_EQ(app->site.session_counters.photos_deleted, 1u) << "the statistics' \"Deleted this session\"";
    EXPECT_EQ(app->site.session_counters.bytes_deleted, fs::file_size(dir / "bin" / "a.jpg"));

    // b is still marked, so a second review can open without a new mark and has the earlier
    // failure to report.
    open_review();
    std::string drawn;
    // Draws the review's contents into a window of its own and logs them as text. The buffer has
    // to be copied before LogFinish, which clears it. The answer is dropped, so this drawing
    // confirms nothing.
    ui.frame([&] {
        ImGui::Begin("probe");
        ImGui::LogToBuffer();
        kavelon_app::DeletionAnswer answer;
        kavelon_app::render_deletion_window(app->catalogue.marks.panel(), answer);
        drawn = GImGui->LogBuffer.c_str();
        ImGui::LogFinish();
        ImGui::End();
    });
    EXPECT_NE(drawn.find("These frames will be moved to trash after confirmation:"), std::string::npos) << drawn;
    EXPECT_NE(drawn.find("Delete marked: 1"), std::string::npos) << drawn;
    EXPECT_NE(drawn.find("Failed to delete earlier: 1"), std::string::npos) << drawn;
}

// The parent folder's listing holds a count of 3 for the gallery's folder and 5 for a neighbour.
// Two of three frames move, so the first becomes 3 - 2 = 1 and the neighbour keeps its 5.
TEST_F(Culling, TheFolderTreeCountsOnlyWhatStaysInTheFolder) {
    const fs::path above = root.parent_path();
    auto& tree = app->sources.directory_tree.emplace(above);
    tree.expanded.insert(above);
    tree.children[above] = kavelon_app::tree::Loaded{{{root, 3, false}, {above / "other", 5, false}}};
    trash->refuse = {"c"};
    app->catalogue.marks.toggle_reject_all(photo_ids({"a", "b", "c"}));
    open_review();
    ASSERT_TRUE(app_test::click_button(ui, [&] { frame(); }, "kavelon_deletion_window", "To trash"));
    finish_run();
    const auto* listed = tree.loaded_children(above);
    ASSERT_TRUE(listed);
    EXPECT_EQ((*listed)[0].photo_count, 1u) << "the refused frame stays";
    EXPECT_EQ((*listed)[1].photo_count, 5u);
}

// With the only marked frame refused, no gallery position shifts, so the open viewer and the
// active selection must survive, unlike after a run that moved something.
TEST_F(Culling, ARunThatMovesNothingOnlyStoresTheQueue) {
    trash->refuse = {"a"};
    app->catalogue.marks.toggle_reject(PhotoId("a"));
    app->viewer.open_index = 1;
    app->selection.active = 1;
    // The viewer shows its frame first: a review whose captures are done
    // at once opens without a frame, and the viewer's first load would
    // then speak over the run's outcome.
    frame();
    open_review();
    // Counted after marking and opening the review, so that their own journal entries stay out of
    // the comparison. The trash keeps a separate call list and adds nothing here.
    const auto saves = journal->entries().size();
    // Applies the answer directly, with the same effect as clicking "To trash": the run is started
    // and waits in runs.
    kavelon_app::apply_deletion_answer(*app, {true, false});
    finish_run();
    EXPECT_EQ(journal->entries().size(), saves + 1) << "the queue, written once";
    EXPECT_EQ(app->viewer.open_index, 1u);
    EXPECT_EQ(app->selection.active, 1u);
    EXPECT_EQ(gallery_ids(*app).size(), 3u);
    EXPECT_EQ(app->chrome.status, "Moved to trash: 0 of 1; failed: 1");
}

TEST_F(Culling, EmptyingTheChosenPeriodRemovesItsFilter) {
    // Settings that write to the journal are attached so the test can see that dropping the filter
    // is also stored, not just changed in memory.
    app->backends.settings.attach(std::make_unique<app_test::FakeSettings>(journal, std::map<std::string, std::string>{}));
    app->gallery.ui.period = kavelon_domain::DatePeriod::month_period(2024, 3);
    app->catalogue.marks.toggle_reject(PhotoId("a"));
    open_review();
    kavelon_app::apply_deletion_answer(*app, {true, false});
    finish_run();
    EXPECT_FALSE(app->gallery.ui.period);
    const auto entries = journal->entries();
    EXPECT_NE(std::find(entries.begin(), entries.end(), "settings.set gallery_ui"), entries.end());
    // The date census must follow the removal as well: b and c are the 2 frames left in May.
    EXPECT_EQ(app->gallery.date_census.frames_in(*kavelon_domain::DatePeriod::month_period(2024, 5)), 2u);

    // The opposite case: May holds b and c, so moving b leaves one frame and the chosen period has
    // to stay.
    app->gallery.ui.period = kavelon_domain::DatePeriod::month_period(2024, 5);
    app->catalogue.marks.toggle_reject(PhotoId("b"));
    open_review();
    kavelon_app::apply_deletion_answer(*app, {true, false});
    finish_run();
    EXPECT_EQ(app->gallery.ui.period, kavelon_domain::DatePeriod::month_period(2024, 5)) << "c is still in May";
}

TEST_F(Culling, TheStatusFollowsTheRunsProgress) {
    app->catalogue.marks.panel().spawn = {};  // a real thread
    std::promise<void> release;
    std::shared_future<void> gate = release.get_future().share();
    // Answers a at once and blocks on b, which holds the run between its first and second frame.
    // Progress counts handled frames, not moved ones: a fails, yet the status reads 1 of 3.
    struct Slow final : kavelon_tags::DeletionBackend {
        std::shared_future<void> gate;
        std::vector<kavelon_tags::TrashOutcome> move_to_trash(const std::optional<kavelon_domain::PhotoSource>&,
                                                              std::span<const kavelon_tags::RejectTarget> t) override {
            if (t[0].id == PhotoId("b")) gate.wait();
            return {kavelon_tags::TrashOutcome::failed(kavelon_tags::TrashFailure(kavelon_tags::TrashFailure::Case::CloudChanged))};
        }
    };
    auto slow = std::make_shared<Slow>();
    slow->gate = gate;
    app->backends.deletion = slow;
    app->catalogue.marks.toggle_reject_all(photo_ids({"a", "b", "c"}));
    open_review();
    kavelon_app::apply_deletion_answer(*app, {true, false});
    // The worker is a real thread here, so the status is polled for a bounded time, with a frame
    // in each round to bring the progress over.
    for (int i = 0; i < 500 && app->chrome.status != "Moving to trash: 1 of 3"; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        frame();
    }
    EXPECT_EQ(app->chrome.status, "Moving to trash: 1 of 3");
    // The gate has to open before the next loop, or the worker would stay blocked on b and the
    // panel would go on running. The check above is an EXPECT, so a wrong status still reaches
    // this line.
    release.set_value();
    for (int i = 0; i < 500 && app->catalogue.marks.panel().running(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        frame();
    }
    EXPECT_EQ(app->chrome.status, "Moved to trash: 0 of 3; failed: 3");
}

TEST_F(Culling, RefusalsOfTheConfirmationCloseTheReviewAndKeepTheMarks) {
    struct Case {
        std::optional<kavelon_domain::PhotoSource> source;
        bool backend;
        const char* status;
    };
    // One case has a backend but a source that cannot be changed, the other a local source but no
    // backend. Each must give its own status text.
    const Case cases[] = {
        {kavelon_domain::ShareLinkSource{}, true, "A public-link source is read-only"},
        {kavelon_domain::LocalSource{"/x"}, false, "Moving to trash is available in the desktop version."},
    };
    for (const Case& c : cases) {
        // Undoes what the previous case changed, so each review opens under the same working
        // conditions.
        app->gallery.source = kavelon_domain::LocalSource{root.string()};
        app->backends.deletion = trash;
        app->catalogue.marks.toggle_reject(PhotoId("a"));
        open_review();
        // Changed only after the review is open, so the refusal must come from the confirmation
        // itself and not from the request to review.
        app->gallery.source = c.source;
        if (!c.backend) app->backends.deletion.reset();
        kavelon_app::apply_deletion_answer(*app, {true, false});
        EXPECT_EQ(app->chrome.status, c.status);
        EXPECT_FALSE(app->catalogue.marks.panel().review_open);
        EXPECT_TRUE(runs.jobs.empty());
        EXPECT_EQ(queue_of(*app), photo_ids({"a"}));
        // toggle_reject flips the mark. Without this second call, the next round's toggle would
        // remove a's mark and leave nothing to review.
        app->catalogue.marks.toggle_reject(PhotoId("a"));
    }
}

TEST_F(Culling, TheReviewClosesWithItsLastMarkByCancelOrByEscape) {
    app->catalogue.marks.toggle_reject(PhotoId("a"));
    open_review();
    app->catalogue.marks.toggle_reject(PhotoId("a"));
    frame();
    EXPECT_FALSE(app->catalogue.marks.panel().review_open) << "no mark left";

    app->catalogue.marks.toggle_reject(PhotoId("a"));
    open_review();
    ASSERT_TRUE(app_test::click_button(ui, [&] { frame(); }, "kavelon_deletion_window", "Cancel"));
    EXPECT_FALSE(app->catalogue.marks.panel().review_open);
    EXPECT_TRUE(runs.jobs.empty());

    // Cancel left a marked, so the review opens again without another toggle. Closing it as the
    // topmost window must also keep the mark.
    open_review();
    EXPECT_TRUE(app->close_topmost_window());
    EXPECT_FALSE(app->catalogue.marks.panel().review_open);
    EXPECT_EQ(queue_of(*app), photo_ids({"a"}));
}

TEST_F(Culling, AReviewClosedByItsTitleBarCapturesAfreshWhenReopened) {
    app->catalogue.marks.toggle_reject(PhotoId("a"));
    open_review();
    app->catalogue.marks.panel().review_open = false;  // what the close button does
    // Gives the app a frame in which to see that the review was closed, before the file changes.
    frame();
    // The file grows from 13 to 27 bytes, so what the first review captured no longer describes
    // it. The move is expected to succeed, which needs a new capture.
    std::ofstream(root / "a.jpg") << "edited after the first look";
    open_review();
    kavelon_app::apply_deletion_answer(*app, {true, false});
    finish_run();
    EXPECT_EQ(gallery_ids(*app), (std::vector<std::string>{"b", "c"})) << "moved with a fresh capture";
}

// A thumbnail's key depends on the file's content, so it must be computed while the file is still
// in place. The returned callable does this for frames without a recorded key.
TEST_F(Culling, KeysNeverRecordedAreTakenFromTheFileBeforeItGoes) {
    auto store = std::make_shared<app_test::RecordingPreviewStore>(journal);
    app->backends.preview_store = std::make_shared<kavelon_preview::SuppressingCache>(store);
    app->gallery.thumbnail_keys[PhotoId("b")] = 77;
    app->chrome.general.hash = kavelon_domain::HashAlgorithm::PointSample;
    const auto targets = kavelon_tags::reject_targets(photo_ids({"a", "b"}), *app->gallery.gallery);
    const auto key = kavelon_app::deletion::thumbnail_keys_before_move(*app, targets);
    ASSERT_TRUE(key);
    // The key is the content hash XORed with a salt for the chosen algorithm, so the setting on
    // the app and the one passed here have to agree.
    const auto expected = *kavelon_preview::media_source::content_hash(root / "a.jpg") ^
                          kavelon_preview::cache_salt(kavelon_domain::HashAlgorithm::PointSample);
    EXPECT_EQ(key(targets[0]), expected);
    EXPECT_EQ(key(targets[1]), std::nullopt) << "b's recorded key is used instead";

    // The callable converts to false when there is no preview store, which spares a run from
    // hashing files for a purge that cannot happen.
    app->backends.preview_store.reset();
    EXPECT_FALSE(kavelon_app::deletion::thumbnail_keys_before_move(*app, targets)) << "nothing to purge";
}

TEST_F(Culling, EachMovedFrameCarriesTheKeyTakenBeforeItsMove) {
    auto store = std::make_shared<app_test::RecordingPreviewStore>(journal);
    app->backends.preview_store = std::make_shared<kavelon_preview::SuppressingCache>(store);
    app->gallery.thumbnail_keys[PhotoId("c")] = 5;
    // Computed before the run for the same reason the run has to do so: afterwards a.jpg is no
    // longer at this path.
    const auto a_key = *kavelon_preview::media_source::content_hash(root / "a.jpg") ^
                       kavelon_preview::cache_salt(app->chrome.general.hash);
    app->catalogue.marks.toggle_reject_all(photo_ids({"a", "c"}));
    open_review();
    kavelon_app::apply_deletion_answer(*app, {true, false});
    runs.run_all();
    ASSERT_FALSE(fs::exists(root / "a.jpg")) << "the file is gone; its key can no longer be computed";
    // Only the worker's part has run. No frame is drawn in between, because it would take the
    // result to apply it and leave nothing for this poll.
    const auto result = app->catalogue.marks.panel().poll();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->moved, photo_ids({"a", "c"}));
    // c moved too but is absent from the map: its key 5 was already recorded, so none was taken
    // from its file.
    EXPECT_EQ(result->keys_before_move, (std::unordered_map<PhotoId, std::uint64_t>{{PhotoId("a"), a_key}}));
}

TEST_F(Culling, AFinishedRunPurgesWhatTheMovedFramesLeftBehind) {
    auto store = std::make_shared<viewer_test::RemovalStore>();
    app->backends.preview_store = std::make_shared<kavelon_preview::SuppressingCache>(store);
    const std::vector<std::uint8_t> px(4, 0);
    // Taken before the thumbnail is created, so a return to this number shows that its texture was
    // released.
    const std::size_t textures = ui.null_textures().live();
    app->gallery.thumbnails[PhotoId("a")] = *ui.null_textures().create(1, 1, px, kavelon_ui::TextureFilter::Linear);
    app->gallery.preview_keys[PhotoId("a")] = {9};
    app->gallery.thumbnail_keys[PhotoId("c")] = 5;
    for (const char* id : {"a", "b", "c"}) (void)app->selection.comparison.add(PhotoId(id));
    const auto a_key = *kavelon_app::thumbnail_key_of(root / "a.jpg", app->chrome.general.hash);
    app->catalogue.marks.toggle_reject_all(photo_ids({"a", "c"}));
    open_review();
    kavelon_app::apply_deletion_answer(*app, {true, false});
    finish_run();

    // a's thumbnail was never recorded: its key was taken before the move.
    std::vector<std::pair<std::uint64_t, int>> purged;
    // The order matters because the whole removal list is compared. The set sorts a's two keys in
    // ascending order, each with tiers 0 to 3, and c's key 5 follows: 3 keys * 4 tiers = 12
    // removals.
    for (const std::uint64_t key : std::set<std::uint64_t>{9, a_key}) {
        for (int tier = 0; tier < 4; ++tier) purged.emplace_back(key, tier);
    }
    for (int tier = 0; tier < 4; ++tier) purged.emplace_back(5, tier);
    EXPECT_EQ(store->removed, purged);
    EXPECT_FALSE(app->gallery.thumbnails.contains(PhotoId("a")));
    EXPECT_EQ(ui.null_textures().live(), textures) << "the thumbnail's texture is freed";
    EXPECT_FALSE(app->gallery.preview_keys.contains(PhotoId("a")));
    EXPECT_FALSE(app->gallery.thumbnail_keys.contains(PhotoId("c")));
    // All three frames were put up for comparison, and the moved ones must drop out there as well
    // as from the gallery.
    EXPECT_EQ(std::vector<PhotoId>(app->selection.comparison.ids().begin(), app->selection.comparison.ids().end()),
              photo_ids({"b"}));
    EXPECT_EQ(gallery_ids(*app), std::vector<std::string>{"b"});
}

}  // namespace
