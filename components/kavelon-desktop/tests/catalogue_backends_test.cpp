/*
 * Joins the tag, edit and mark logic to a real SQLite catalogue through make_catalogue_backends
 * and checks what survives a restart. A typical test opens the file, makes changes through
 * TagOperations, StoredEdits or RejectMarks, lets those objects go and opens the file again, so
 * the new ones can learn only from the database. Where the stored form itself matters, single
 * values are read over a second, read-only connection that goes around the store. Backends are
 * also built from a catalogue that failed to open, and must then answer with that error.
 */
#include "kavelon_desktop/catalogue_backends.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <fstream>

#include "kavelon_base/temp_dir.hpp"
#include "kavelon_edit/recipes/stored_edits.hpp"
#include "kavelon_i18n/i18n.hpp"
#include "kavelon_tags/name_key.hpp"
#include "kavelon_tags/reject_marks.hpp"
#include "kavelon_tags/tag_operations.hpp"

namespace {

namespace fs = std::filesystem;
using kavelon_desktop::CatalogueBackends;
using kavelon_desktop::SharedCatalogue;
using kavelon_domain::PhotoId;
using kavelon_domain::Tag;
using kavelon_domain::TagId;
using kavelon_storage::SqliteLocalStore;
using kavelon_tags::TagOperations;

constexpr kavelon_domain::TagColor kRed{229, 57, 53};

// Receives what TagOperations reports. Only the latest status text is kept, and the calls about
// photo keys and deleted tags do nothing here. It lives in the fixture, so it outlasts the
// operations that report to it.
class Host final : public kavelon_tags::TagHost {
public:
    void set_status(i18n::Message text) override { status = text.str(); }
    void remember_photo_keys(std::span<const PhotoId>) override {}
    void forget_unused_photo_keys(std::span<const PhotoId>) override {}
    void tag_deleted(const TagId&) override {}
    std::string status;
};

// One column of one row, read beside the store.
std::string cell(const fs::path& db, const std::string& sql) {
    sqlite3* raw = nullptr;
    // Stays as it is when the file does not open, the SQL is wrong or no row matches, so a failed
    // read shows up as this text and not as an empty value.
    std::string out = "<no row>";
    if (sqlite3_open_v2(db.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(raw, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK &&
            sqlite3_step(stmt) == SQLITE_ROW) {
            // SQL NULL comes as a null pointer, from which no string may be built. The text
            // belongs to the statement, so it is copied before the statement is finalized.
            const auto* text = sqlite3_column_text(stmt, 0);
            out = text ? reinterpret_cast<const char*>(text) : "NULL";
        }
        sqlite3_finalize(stmt);
    }
    // Needed after a failed open too, because SQLite usually hands out a handle even then.
    sqlite3_close_v2(raw);
    return out;
}

// A catalogue file that each "run" opens anew, as the program does at start.
class CatalogueRuns : public ::testing::Test {
protected:
    // Status and error texts are compared in English. The language belongs to the whole process,
    // so TearDown sets Russian again.
    void SetUp() override { i18n::set_current_lang(i18n::Lang::En); }
    void TearDown() override { i18n::set_current_lang(i18n::Lang::Ru); }

    // A failure is passed on and not asserted, because a SharedCatalogue holds either the store or
    // the error of opening it, and the backends accept both.
    SharedCatalogue open() {
        auto opened = SqliteLocalStore::open_once(file);
        if (!opened) return std::unexpected(opened.error());
        return *opened;
    }
    // A new run: the store opened again and the tags loaded from it.
    std::unique_ptr<TagOperations> run(SharedCatalogue catalogue) {
        // With run(open()) the test keeps no handle of its own: the backends attached here hold
        // the store, and it is let go together with the operations. A failed load is told to
        // `host`.
        auto ops = std::make_unique<TagOperations>(host);
        ops->attach_backend(kavelon_desktop::make_catalogue_backends(catalogue).tags);
        return ops;
    }

    kavelon_base::TempDir dir;
    fs::path file = dir / "cache.db";
    Host host;
};

TEST_F(CatalogueRuns, EveryTagChangeComesBackAtTheNextStart) {
    {
        auto ops = run(open());
        const Tag a = *ops->create_tag("Travel/Italy", kRed);
        const Tag b = *ops->create_tag("Семья", kRed);
        const Tag c = *ops->create_tag("Work", kRed);
        // Neither photo has the tag yet, so toggling the selection sets it on both.
        ops->toggle_tag_on_selection(a.id, std::vector{PhotoId("local:/x/1.jpg"), PhotoId("local:/x/2.jpg")});
        ops->toggle_tag_on(PhotoId("local:/x/1.jpg"), b.id);
        ASSERT_TRUE(ops->rename_tag(a.id, "Travel/ITALIA").has_value());
        ops->recolor_tag(b.id, {1, 2, 3});
        ops->set_tag_exported(c.id, false);
        ops->move_tag_to(c.id, 0);
        ops->toggle_tag_on(PhotoId("local:/x/2.jpg"), a.id);  // cleared again
        EXPECT_EQ(host.status, "Tag cleared from the frame.");
    }
    auto later = run(open());
    const auto& catalog = later->catalog();
    std::vector<std::string> order;
    for (const Tag& t : catalog.tags_by_order())
        order.push_back(t.name.text() + "#" + std::to_string(t.sort_order));
    // The tags were created in places 0, 1 and 2. Moving "Work" to 0 pushes the other two down by
    // one, and the renamed tag keeps its place among them.
    EXPECT_EQ(order, (std::vector<std::string>{"Work#0", "Travel/ITALIA#1", "Семья#2"}));
    // The lookup ignores case beyond ASCII as well: "семья" finds "Семья".
    EXPECT_EQ(catalog.find_by_name("семья")->color, (kavelon_domain::TagColor{1, 2, 3}));
    EXPECT_FALSE(catalog.find_by_name("work")->exported);
    // The first photo has the renamed tag and "Семья"; the second had only the former, which was
    // toggled off again.
    EXPECT_EQ(catalog.tags_for(PhotoId("local:/x/1.jpg")).size(), 2u);
    EXPECT_TRUE(catalog.tags_for(PhotoId("local:/x/2.jpg")).empty());
}

TEST_F(CatalogueRuns, TheStoredNormalisedNameIsTheCataloguesNameKey) {
    auto catalogue = open();
    auto ops = run(catalogue);
    for (const char* name : {"ΟΔΟΣ/Straße", "İstanbul", "Été/ÀÉ"}) {
        const Tag t = *ops->create_tag(name, kRed);
        EXPECT_EQ(cell(file, "SELECT name_normalized FROM tags WHERE id = '" + t.id.text() + "'"),
                  kavelon_tags::name_key(name))
            << name;
    }
}

TEST_F(CatalogueRuns, RenamingKeepsTheCreationTime) {
    auto ops = run(open());
    const Tag t = *ops->create_tag("Old", kRed);
    const std::string created = cell(file, "SELECT created_at FROM tags WHERE id = 'tag-1'");
    // Twenty characters is the length of a stamp like 2019-06-01T12:00:00Z. The check also rules
    // out "NULL" and "<no row>", which would equal themselves in the last comparison and let it
    // pass with no time read.
    ASSERT_EQ(created.size(), 20u) << created;
    ASSERT_TRUE(ops->rename_tag(t.id, "NEW").has_value());
    EXPECT_EQ(cell(file, "SELECT name || '|' || name_normalized FROM tags WHERE id = 'tag-1'"), "NEW|new");
    EXPECT_EQ(cell(file, "SELECT created_at FROM tags WHERE id = 'tag-1'"), created);
}

TEST_F(CatalogueRuns, ADeletedIdIsNeverIssuedAgainAfterARestart) {
    {
        auto ops = run(open());
        ops->create_tag("One", kRed);
        // The second tag gets tag-2, the highest number so far, and is then deleted.
        const Tag two = *ops->create_tag("Two", kRed);
        ops->toggle_tag_on(PhotoId("p"), two.id);
        ops->delete_tag(two.id);
    }
    // Deleting the tag took its link to the photo along.
    EXPECT_EQ(cell(file, "SELECT COUNT(*) FROM photo_tags"), "0");
    auto ops = run(open());
    // Only tag-1 is left in the table, so counting on from the rows would issue tag-2 again. The
    // highest number ever issued has to be remembered apart from them.
    EXPECT_EQ(ops->create_tag("Three", kRed)->id.text(), "tag-3");
    ops->delete_tag(TagId("tag-1"));  // a lower number leaves the mark alone
    auto again = run(open());
    EXPECT_EQ(again->create_tag("Four", kRed)->id.text(), "tag-4");
}

TEST_F(CatalogueRuns, TagsOfARestoredBackupAreNeverOverwritten) {
    auto catalogue = open();
    auto ops = run(catalogue);
    // A fresh catalogue numbers these tag-1 to tag-5, so "e" is tag-5.
    for (const char* n : {"a", "b", "c", "d", "e"}) ops->create_tag(n, kRed);
    ops->toggle_tag_on(PhotoId("p"), TagId("tag-5"));
    ASSERT_TRUE((*catalogue)->backup_to(dir / "backup.sqlite").has_value());

    // Another run on a fresh catalogue restores that backup from the
    // database window, which tells nobody.
    fs::remove(file);
    // SQLite's write-ahead log and its index have to go with the database; left behind, they would
    // be taken for those of the new file with the same name.
    fs::remove(fs::path(file.string() + "-wal"));
    fs::remove(fs::path(file.string() + "-shm"));
    auto fresh = open();
    auto current = run(fresh);
    current->create_tag("mine", kRed);
    ASSERT_TRUE((*fresh)->restore_from(dir / "backup.sqlite").has_value());
    // `current` has issued only tag-1 and was not told of the restore, while the file now holds
    // tag-1 to tag-5. Had it counted on by itself, it would have written over tag-2; the number
    // must take the database into account at the moment of creation.
    EXPECT_EQ(current->create_tag("after", kRed)->id.text(), "tag-6");
    EXPECT_EQ(cell(file, "SELECT name FROM tags WHERE id = 'tag-5'"), "e");
    EXPECT_EQ(cell(file, "SELECT tag_id FROM photo_tags WHERE photo_id = 'p'"), "tag-5");
}

TEST_F(CatalogueRuns, AnUnopenedCatalogueAnswersItsOpenErrorEverywhere) {
    const SharedCatalogue missing = std::unexpected(kavelon_storage::StorageError::no_data_dir());
    const std::string open_error = "the kavelon data folder could not be determined";
    const CatalogueBackends backends = kavelon_desktop::make_catalogue_backends(missing);
    auto ops = run(missing);
    EXPECT_EQ(host.status, "Failed to load tags: " + open_error);
    // The value is well formed, so the only thing that can fail is the absent store.
    EXPECT_EQ(
        backends.tags->upsert_tag(Tag{TagId("tag-1"), *kavelon_domain::TagName::parse("x"), {}, 0, true})
            .error(),
        open_error);
    EXPECT_EQ(backends.tags->highest_tag_number().error(), open_error);
    EXPECT_EQ(backends.edits->load(PhotoId("p")).error(), open_error);
    EXPECT_EQ(backends.edits->save(PhotoId("p"), {}).error(), open_error);
    EXPECT_EQ(backends.marks->load().error(), open_error);
    kavelon_edit::StoredEdits edits(backends.edits);
    // The photo has to exist, so that the failure reported is the catalogue's and not one of
    // reading the file.
    std::ofstream(dir / "f.jpg") << "x";
    const auto status = edits.persist_recipes(std::vector{kavelon_edit::FrameRecipe{
        PhotoId("p"), dir / "f.jpg", std::nullopt, kavelon_domain::EditRecipe{.brightness = 0.5f}}});
    EXPECT_EQ(status, "Failed to save the edits: " + open_error);
}

TEST_F(CatalogueRuns, TheMarksSurviveARestartUnderTheDeletionQueueSetting) {
    struct Status final : kavelon_tags::StatusLine {
        void set_status(i18n::Message text) override { last = text.str(); }
        std::string last;
    } status;
    {
        kavelon_tags::RejectMarks marks(status, kavelon_desktop::make_catalogue_backends(open()).marks);
        // b and a are marked together, then c, and b is toggled a second time, which takes its
        // mark away: a and c remain.
        marks.toggle_reject_all(std::vector{PhotoId("local:/b.jpg"), PhotoId("local:/a.jpg")});
        marks.toggle_reject(PhotoId("local:/c.jpg"));
        marks.toggle_reject(PhotoId("local:/b.jpg"));
    }
    // The whole queue is one JSON array under a single settings key. The text is compared exactly,
    // so a change of the stored format shows up here.
    EXPECT_EQ(cell(file, "SELECT value FROM app_settings WHERE key = 'deletion_queue'"),
              R"(["local:/a.jpg","local:/c.jpg"])");
    kavelon_tags::RejectMarks later(status, kavelon_desktop::make_catalogue_backends(open()).marks);
    // Attaching the backend does not bring the marks in; this call reads them.
    later.load_stored();
    const auto ids = later.panel().queue.ids();
    EXPECT_EQ(std::vector<PhotoId>(ids.begin(), ids.end()),
              (std::vector{PhotoId("local:/a.jpg"), PhotoId("local:/c.jpg")}));
}

TEST_F(CatalogueRuns, StoredEditsFollowTheFileVersion) {
    const fs::path photo = dir / "p.jpg";
    std::ofstream(photo) << "pixels";
    kavelon_domain::EditRecipe recipe;
    recipe.contrast = 0.25f;
    {
        kavelon_edit::StoredEdits edits(kavelon_desktop::make_catalogue_backends(open()).edits);
        // No value means success, since persist_recipes returns a text only when something failed.
        ASSERT_EQ(edits.persist_recipes(
                      std::vector{kavelon_edit::FrameRecipe{PhotoId("p"), photo, std::nullopt, recipe}}),
                  std::nullopt);
        // Saving the same recipe again must replace the row and not add another, as the count of 1
        // below shows.
        ASSERT_EQ(edits.persist_recipes(
                      std::vector{kavelon_edit::FrameRecipe{PhotoId("p"), photo, std::nullopt, recipe}}),
                  std::nullopt);
    }
    EXPECT_EQ(cell(file, "SELECT COUNT(*) FROM photo_edits"), "1");
    EXPECT_EQ(cell(file, "SELECT source_version FROM photo_edits"),
              *kavelon_edit::edit_store::local_source_version(photo));
    kavelon_edit::StoredEdits edits(kavelon_desktop::make_catalogue_backends(open()).edits);
    EXPECT_EQ(edits.stored_recipe(PhotoId("p"), photo, std::nullopt), recipe);
    // Appending changes the file's size and its modification time, so the version saved with the
    // recipe no longer fits.
    std::ofstream(photo, std::ios::app) << "more";  // the file changed outside the program
    EXPECT_EQ(edits.stored_recipe(PhotoId("p"), photo, std::nullopt), std::nullopt);
    EXPECT_EQ(cell(file, "SELECT COUNT(*) FROM photo_edits"), "1") << "reading removed the stale row";
    // Saving an empty recipe removes the photo's row, even though that row was stored for the
    // earlier version of the file.
    ASSERT_EQ(
        edits.persist_recipes(std::vector{kavelon_edit::FrameRecipe{PhotoId("p"), photo, std::nullopt, {}}}),
        std::nullopt);
    EXPECT_EQ(cell(file, "SELECT COUNT(*) FROM photo_edits"), "0");
}

}  // namespace
