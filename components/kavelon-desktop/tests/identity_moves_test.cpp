// Photo identity across moves over the real catalogue: tags follow a photo
// moved inside its root, never a copy of it, and come back after a restart.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>

#include "kavelon_base/temp_dir.hpp"
#include "kavelon_desktop/build_app.hpp"
#include "kavelon_domain/photo_key.hpp"
#include "kavelon_gallery/exif_metadata.hpp"
#include "kavelon_local/scan.hpp"
#include "kavelon_ui/headless.hpp"

namespace {

namespace fs = std::filesystem;
using kavelon_domain::PhotoId;
using kavelon_domain::PhotoKey;

// Reads the database file through its own read-only connection, so it sees what was written to
// disk and not what the app holds in memory. Any failure leaves -1, which cannot pass for an
// expected count of 0. The table name is spliced in because SQL cannot bind identifiers; callers
// pass literals.
int rows_of(const fs::path& db, const std::string& table, const PhotoId& photo) {
    sqlite3* raw = nullptr;
    int count = -1;
    if (sqlite3_open_v2(db.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* stmt = nullptr;
        const std::string sql = "SELECT COUNT(*) FROM " + table + " WHERE photo_id = ?1";
        if (sqlite3_prepare_v2(raw, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK) {
            // SQLITE_TRANSIENT makes SQLite copy the text, so the binding does not depend on how
            // long the result of text() lives.
            sqlite3_bind_text(stmt, 1, photo.text().c_str(), -1, SQLITE_TRANSIENT);
            if (sqlite3_step(stmt) == SQLITE_ROW) count = sqlite3_column_int(stmt, 0);
        }
        sqlite3_finalize(stmt);
    }
    // Closed even when opening failed, since SQLite may hand out a handle along with the error; a
    // null one is ignored.
    sqlite3_close_v2(raw);
    return count;
}

class IdentityMoves : public ::testing::Test {
protected:
    // The language is global state. English is set because a test compares the status line with
    // English text, and TearDown sets Russian again for the tests that follow.
    void SetUp() override {
        i18n::set_current_lang(i18n::Lang::En);
        for (const char* folder : {"A", "B", "C"}) fs::create_directories(root / folder);
        // The temporary stream closes at the end of this statement, so the bytes are on disk
        // before any scan.
        std::ofstream(root / "A/p.jpg") << "not really a jpeg, but it has a size";
        start();
    }
    void TearDown() override { i18n::set_current_lang(i18n::Lang::Ru); }

    // A run of the program on the data folder.
    void start() {
        // The old app goes first, so two never hold the same data folder at once.
        app.reset();
        // The lambda finds no value for any name, so the tester's own environment does not come in
        // through it.
        const kavelon_desktop::StartupInputs inputs{
            args, [](const char*) -> std::optional<std::string> { return std::nullopt; }, data.path(),
            data.path(), nullptr};
        app = kavelon_desktop::build_app(inputs).app;
    }
    // The folder shown with the root's keys, as the directory tree opens it.
    void show(const char* folder) {
        app->reset_gallery_state(ui);
        // The source and the keys use the root while only the folder is scanned; that gives a
        // photo the same id here as id() computes. A failed ASSERT below leaves show() but not the
        // calling test.
        app->gallery.source = kavelon_domain::LocalSource{root.string()};
        auto photos =
            kavelon_local::scan::scan_directory(root / folder, kavelon_local::ScanOptions::defaults());
        ASSERT_TRUE(photos);
        auto built = kavelon_gallery::build_local_gallery_progress(
            root, std::move(*photos), {}, {}, {}, kavelon_gallery::ExifMetadata::read_from_local);
        ASSERT_TRUE(built);
        app->install_gallery(std::move(*built));
    }
    // Also asked for paths whose file has already been moved away.
    PhotoId id(const char* rel) const { return PhotoKey::local(root, root / rel).to_photo_id(); }
    bool tagged(const PhotoId& photo) const { return !app->catalogue.tags.catalog().tags_for(photo).empty(); }
    fs::path db() const { return data / "cache.db"; }

    kavelon_base::TempDir data;
    kavelon_base::TempDir dir;
    // Members are initialised in order of declaration, so dir must stay above root.
    fs::path root = fs::canonical(dir.path());
    std::vector<std::string> args{"kavelon"};
    kavelon_ui::HeadlessUi ui;
    // Declared last and so destroyed first, while the folders it uses still exist.
    std::unique_ptr<kavelon_app::KavelonApp> app;
};

TEST_F(IdentityMoves, AMovedPhotoKeepsItsTagInMemoryInTheCatalogueAndAfterARestart) {
    show("A");
    app->catalogue.tags.create_tag_on_frame(id("A/p.jpg"), "Keep", {1, 2, 3});
    ASSERT_EQ(app->chrome.status, "Tag assigned to the frame.");
    EXPECT_EQ(rows_of(db(), "photo_fingerprint", id("A/p.jpg")), 1) << "a tagged frame is remembered";

    fs::rename(root / "A/p.jpg", root / "B/p.jpg");
    // Showing the new folder is the only step between the rename and the checks, so this is where
    // the tag has to follow the photo.
    show("B");
    EXPECT_TRUE(tagged(id("B/p.jpg")));
    EXPECT_FALSE(tagged(id("A/p.jpg")));
    EXPECT_EQ(rows_of(db(), "photo_tags", id("B/p.jpg")), 1);
    EXPECT_EQ(rows_of(db(), "photo_tags", id("A/p.jpg")), 0);
    EXPECT_EQ(rows_of(db(), "photo_fingerprint", id("B/p.jpg")), 1);

    // No folder is shown after the restart, so the tag can only come from what was stored.
    start();
    EXPECT_TRUE(tagged(id("B/p.jpg")));
}

TEST_F(IdentityMoves, ACopyDoesNotTakeTheTagOfItsOriginal) {
    show("A");
    app->catalogue.tags.create_tag_on_frame(id("A/p.jpg"), "Keep", {1, 2, 3});
    fs::copy_file(root / "A/p.jpg", root / "C/p.jpg");
    // With equal size, content and time, the copy differs from the original only by its path and
    // by the original still being there.
    fs::last_write_time(root / "C/p.jpg", fs::last_write_time(root / "A/p.jpg"));
    show("C");
    EXPECT_FALSE(tagged(id("C/p.jpg")));
    EXPECT_TRUE(tagged(id("A/p.jpg")));
    EXPECT_EQ(rows_of(db(), "photo_tags", id("C/p.jpg")), 0);
    EXPECT_EQ(rows_of(db(), "photo_tags", id("A/p.jpg")), 1);

    // Once the original is gone the copy is the photo, and it takes the tag.
    fs::remove(root / "A/p.jpg");
    // The same folder is shown again, so the earlier refusal must not have been final.
    show("C");
    EXPECT_TRUE(tagged(id("C/p.jpg")));
}

TEST_F(IdentityMoves, UntaggingForgetsTheFingerprint) {
    show("A");
    app->catalogue.tags.create_tag_on_frame(id("A/p.jpg"), "Keep", {1, 2, 3});
    const auto tag = app->catalogue.tags.catalog().find_by_name("Keep");
    ASSERT_TRUE(tag);
    // Toggling a tag that is set removes it, and it was the photo's only one.
    app->catalogue.tags.toggle_tag_on(id("A/p.jpg"), tag->id);
    EXPECT_EQ(rows_of(db(), "photo_fingerprint", id("A/p.jpg")), 0);
}

}  // namespace
