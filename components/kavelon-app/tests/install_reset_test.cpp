#include <gtest/gtest.h>

#include <fstream>

#include "gallery_support.hpp"
#include "kavelon_base/temp_dir.hpp"
#include "kavelon_edit/recipes/edit_store.hpp"
#include "kavelon_ui/log_buffer.hpp"

namespace {

using app_test::make_gallery;
using app_test::photo_ids;
using kavelon_domain::PhotoId;
namespace fs = std::filesystem;

// Both target and message must match exactly, so rewording a log line makes the positive checks
// fail while the negative ones would go on passing.
bool logged(std::string_view target, std::string_view message) {
    for (const auto& entry : kavelon_ui::log_buffer::snapshot()) {
        if (entry.target == target && entry.message == message) return true;
    }
    return false;
}

class Installation : public app_test::AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        // The log buffer is shared by the whole process; entries from an earlier test would
        // otherwise satisfy logged().
        kavelon_ui::log_buffer::clear();
        app->catalogue.edits.attach_backend(edits);
        app->backends.photo_keys = keys;
        app->catalogue.marks.attach_store(marks);
    }

    // The journal belongs to the base class, which is constructed before these members, so it can
    // be handed to them here.
    std::shared_ptr<app_test::JournalEdits> edits = std::make_shared<app_test::JournalEdits>(journal);
    std::shared_ptr<app_test::JournalKeys> keys = std::make_shared<app_test::JournalKeys>(journal);
    std::shared_ptr<app_test::JournalMarks> marks = std::make_shared<app_test::JournalMarks>(journal);
};

TEST_F(Installation, StepsRunInOrderAndTheGalleryStartsAfresh) {
    // "gone" is not among the frames installed below, so its mark has to disappear while the one
    // for "b" survives.
    app->catalogue.marks.panel().queue = kavelon_domain::DeletionQueue(photo_ids({"gone", "b"}));
    // From here on the state is filled with values a fresh gallery would not have, so that a
    // missed reset shows. The threshold and the golden mode are different: they are the user's
    // choices and must carry over.
    app->gallery.golden_selections = {{{0, 1}, 40}};
    app->gallery.golden_index = 3;
    app->selection.golden = true;
    app->gallery.scroll_offset = 900.0f;
    app->gallery.columns = 6;
    app->gallery.page_frames = 30;
    app->gallery.row_step = 180.0f;
    app->gallery.similarity = 5;
    app->gallery.golden_mode = kavelon_domain::GoldenMode::Strict;
    app->selection.active = 1;  // the reset before a load clears these, not the installation
    app->selection.checked = photo_ids({"a"});

    // The times are seconds from the start of 1970: three days in is 4 January 1970, and -1 is the
    // last second of 1969. That gives the census its two years.
    auto g = make_gallery({{"a", nullptr, 86'400 * 3}, {"b", nullptr, 86'400 * 3}, {"c", nullptr, -1}});
    // The two hashes differ in a single bit, well within the threshold of 5, so frames 0 and 1
    // form a series.
    g.items[0].hash = kavelon_domain::PerceptualHash{0b1};
    g.items[1].hash = kavelon_domain::PerceptualHash{0b11};
    app->install_gallery(std::move(g));

    // Edits are loaded first, then the fingerprints, and the marks are saved last, once the new
    // frames are known. The saved queue holds one mark, "b".
    EXPECT_EQ(journal->entries(),
              (std::vector<std::string>{"edits.load_all", "keys.fingerprints", "marks.save 1"}));
    EXPECT_EQ(app->chrome.status, "Frames: 3");
    EXPECT_EQ(app->chrome.central_view, kavelon_domain::AppState::Gallery);
    ASSERT_TRUE(app->gallery.gallery);
    EXPECT_EQ(app->gallery.gallery->similarity_threshold, 5u);
    EXPECT_EQ(app->gallery.gallery->golden_mode, kavelon_domain::GoldenMode::Strict);
    ASSERT_FALSE(app->gallery.gallery->similar.empty());
    EXPECT_EQ(app->gallery.gallery->similar.front().indices, (std::vector<std::size_t>{0, 1}))
        << "series computed with the application's threshold";
    EXPECT_EQ(app->gallery.date_census.years.size(), 2u);
    EXPECT_EQ(app->gallery.date_census.years.at(1969).total, 1u);
    EXPECT_TRUE(app->gallery.golden_selections.empty());
    EXPECT_EQ(app->gallery.golden_index, 0u);
    EXPECT_FALSE(app->selection.golden);
    EXPECT_EQ(app->gallery.scroll_target, 0.0f);
    EXPECT_EQ(app->gallery.scroll_offset, 0.0f);
    EXPECT_EQ(app->gallery.columns, 1u);
    EXPECT_EQ(app->gallery.page_frames, 1u);
    EXPECT_EQ(app->gallery.row_step, 1.0f);
    EXPECT_EQ(marks->stored, photo_ids({"b"}));
    EXPECT_EQ(app->selection.active, 1u);
    EXPECT_EQ(app->selection.checked, photo_ids({"a"}));
}

TEST_F(Installation, AFrameIsEditedOnlyWhileItsFileIsTheVersionTheRecipeWasMadeOn) {
    kavelon_base::TempDir dir;
    // The temporary stream closes at the end of the statement, so the contents are on disk before
    // the version is read below.
    std::ofstream(dir / "kept.jpg") << "pixels";
    std::ofstream(dir / "changed.jpg") << "pixels";
    kavelon_domain::EditRecipe turned;
    turned.rotation_quarters = 1;
    for (const char* name : {"kept.jpg", "changed.jpg"}) {
        // The row pairs the recipe with the file's version at this moment; the installation later
        // compares it with the file as it then is.
        edits->rows[PhotoId(name)] = {turned, *kavelon_edit::edit_store::local_source_version(dir / name)};
    }
    // A recipe that changes nothing must not make its frame count as edited.
    edits->rows[PhotoId("identity.jpg")] = {{}, "1:1"};
    // The file grows from 6 bytes to 15 after its version was recorded, so the stored recipe no
    // longer belongs to it.
    std::ofstream(dir / "changed.jpg", std::ios::app) << " and more";
    auto g = make_gallery({{"kept.jpg"}, {"changed.jpg"}, {"identity.jpg"}});
    // The version is read from the file itself, so the items need real paths and not just names.
    for (auto& item : g.items) item.media_path = dir / item.name;

    app->install_gallery(std::move(g));
    EXPECT_TRUE(app->catalogue.edits.is_edited(PhotoId("kept.jpg")));
    EXPECT_EQ(app->catalogue.edits.rotation(PhotoId("kept.jpg")), 1u);
    EXPECT_FALSE(app->catalogue.edits.is_edited(PhotoId("changed.jpg")));
    EXPECT_FALSE(app->catalogue.edits.is_edited(PhotoId("identity.jpg")));
    // A mismatch keeps the recipe from being applied but does not delete it.
    EXPECT_TRUE(edits->rows.contains(PhotoId("changed.jpg"))) << "the recipe stays stored";

    edits->fail_load_all = "disk I/O error";
    app->install_gallery(make_gallery({{"kept.jpg"}}));
    // After a failed load the edits of the previous installation are dropped too, yet the gallery
    // itself is installed.
    EXPECT_FALSE(app->catalogue.edits.is_edited(PhotoId("kept.jpg")));
    ASSERT_TRUE(app->gallery.gallery);
}

TEST_F(Installation, WithoutBackendsTheGalleryStillInstalls) {
    auto bare = std::make_unique<kavelon_app::KavelonApp>(app_test::environment({}));
    bare->catalogue.marks.panel().queue = kavelon_domain::DeletionQueue(photo_ids({"x"}));
    bare->install_gallery(make_gallery({{"a"}}));
    ASSERT_TRUE(bare->gallery.gallery);
    // "x" is not in the new gallery. The pruning happens in memory and does not depend on there
    // being a store to save to.
    EXPECT_TRUE(bare->catalogue.marks.panel().queue.empty()) << "stale marks go even without a store";
}

class SourceReset : public Installation {};

TEST_F(SourceReset, ForgetsThePreviousSourceAndStopsOnlyRemoteBoundWork) {
    app->backends.archive = std::make_shared<app_test::RecordingArchive>(journal, "archive");
    app->backends.disk_archive = std::make_shared<app_test::RecordingDiskArchive>(journal);
    app->install_gallery(make_gallery({{"a"}, {"b"}}));
    // The test keeps its own share of each stop flag, so it can still read the flag after the
    // application has forgotten the export.
    const auto remote_copy = std::make_shared<std::atomic<bool>>(false);
    const auto local_images = std::make_shared<std::atomic<bool>>(false);
    // The first field tells whether the export reads from the remote source. The archive export
    // has no flag of its own and is stopped by shutting down its backend.
    app->exports.archive = kavelon_app::RunningExport{true, nullptr};
    app->exports.routing_copy = kavelon_app::RunningExport{true, remote_copy};
    app->exports.disc_images = kavelon_app::RunningExport{false, local_images};
    app->selection.active = 1;
    app->viewer.open_index = 0;
    app->viewer.opened_from_comparison = true;
    // One pixel takes four bytes. The handle is moved into the map, so clearing the map is what
    // gives the texture back.
    app->gallery.thumbnails[PhotoId("a")] = *ui.textures().create(1, 1, std::vector<std::uint8_t>(4), {});
    app->gallery.thumbnail_errors[PhotoId("b")] = "broken";
    app->gallery.thumbnail_keys[PhotoId("a")] = 7;
    app->gallery.preview_keys[PhotoId("a")] = {8};
    app->site.session_cameras.counts["X"] = 1;
    app->site.pending_cameras.counts["X"] = 1;
    (void)app->selection.comparison.add(PhotoId("a"));
    app->toggle_checked(PhotoId("b"));
    app->selection.mark_anchor = 1;
    app->gallery.disk_folder = kavelon_domain::RemotePath::root();
    const kavelon_tags::MoveCandidate candidate{PhotoId("disk:/a"), PhotoId("disk:/b"), false};
    app->catalogue.cloud_moves.defer(std::span(&candidate, 1));
    app->catalogue.marks.panel().queue = kavelon_domain::DeletionQueue(photo_ids({"a"}));
    // The installation above has already written to the journal; the count lets the check look
    // only at what the reset adds.
    const std::size_t before = journal->entries().size();

    app->reset_gallery_state(ui);

    const auto entries = journal->entries();
    EXPECT_EQ(std::vector<std::string>(entries.begin() + static_cast<std::ptrdiff_t>(before), entries.end()),
              (std::vector<std::string>{"archive.shutdown", "disk_archive.shutdown"}));
    // Remembers that the change of source ended the archive export, as opposed to the export
    // ending by itself.
    EXPECT_TRUE(app->exports.archive_stopped_by_source);
    EXPECT_TRUE(remote_copy->load());
    EXPECT_FALSE(app->exports.routing_copy) << "the remote copy is forgotten";
    EXPECT_FALSE(local_images->load());
    EXPECT_TRUE(app->exports.disc_images) << "the local images run on";
    EXPECT_TRUE(logged("export", "экспорт остановлен: открыт другой источник"));
    EXPECT_TRUE(logged("export", "копирование остановлено: открыт другой источник"));
    // The export of local images runs on, so nothing may claim in the log that it was stopped.
    EXPECT_FALSE(logged("export", "запись образов остановлена: открыт другой источник"));

    EXPECT_FALSE(app->gallery.gallery);
    EXPECT_TRUE(app->gallery.date_census.empty());
    EXPECT_FALSE(app->selection.active || app->viewer.open_index || app->viewer.opened_from_comparison);
    EXPECT_TRUE(app->gallery.thumbnails.empty() && app->gallery.thumbnail_errors.empty() &&
                app->gallery.thumbnail_keys.empty() && app->gallery.preview_keys.empty());
    EXPECT_EQ(ui.null_textures().live(), 0u) << "thumbnail textures are released";
    EXPECT_TRUE(app->site.session_cameras.counts.empty());
    // The session's camera counts start anew with the source, but those still to be reported would
    // be lost for good if they were cleared here.
    EXPECT_FALSE(app->site.pending_cameras.counts.empty()) << "what waits for the report stays";
    EXPECT_TRUE(app->selection.comparison.empty() && app->selection.checked.empty() &&
                app->selection.checked_set.empty());
    EXPECT_FALSE(app->selection.mark_anchor || app->gallery.disk_folder);
    EXPECT_TRUE(app->catalogue.cloud_moves.pending().empty());
    // The mark for "a" remains although its gallery is gone; the next installation decides which
    // marks still have a frame.
    EXPECT_EQ(app->catalogue.marks.panel().queue.len(), 1u) << "the reset never touches the marks";
}

TEST_F(SourceReset, ExportsOfLocalFramesAloneKeepRunning) {
    app->backends.archive = std::make_shared<app_test::RecordingArchive>(journal, "archive");
    const auto local_copy = std::make_shared<std::atomic<bool>>(false);
    app->exports.archive = kavelon_app::RunningExport{false, nullptr};
    app->exports.routing_copy = kavelon_app::RunningExport{false, local_copy};
    app->reset_gallery_state(ui);
    // No shutdown is recorded: an archive export of local frames alone must not lose its backend
    // when the source changes.
    EXPECT_TRUE(journal->entries().empty());
    EXPECT_FALSE(app->exports.archive_stopped_by_source);
    EXPECT_FALSE(local_copy->load());
    EXPECT_TRUE(app->exports.routing_copy && app->exports.archive);
    EXPECT_FALSE(logged("export", "копирование остановлено: открыт другой источник"));
}

TEST_F(SourceReset, TheLoadSessionIsStoppedAndDropped) {
    auto [tx, rx] = kavelon_base::bounded_channel<kavelon_preview::LoadMessage>(4);
    auto [rtx, rrx] = kavelon_base::bounded_channel<kavelon_preview::ThumbnailRequest>(4);
    const auto cancel = std::make_shared<std::atomic<bool>>(false);
    // The session receives one end of both channels, while the test keeps tx to see whether anyone
    // still listens. The worker is empty, so no thread runs behind it.
    app->gallery.load_session.emplace(std::move(rx), std::move(rtx), cancel, kavelon_base::Worker{}, false);
    app->reset_gallery_state(ui);
    EXPECT_FALSE(app->gallery.load_session);
    // Dropping the session is not enough by itself: the flag tells a loader that is still busy to
    // stop. With the receiving end gone, a late send fails.
    EXPECT_TRUE(cancel->load());
    // A gallery the old session still sends goes nowhere.
    EXPECT_FALSE(tx.send(kavelon_preview::LoadMessage{kavelon_preview::LoadMessage::Done{}}).has_value());
}

}  // namespace
