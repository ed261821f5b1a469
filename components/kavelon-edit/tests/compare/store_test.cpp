/*
 * Follows edits from the views to the store at shutdown and back at the next opening.
 * RecordingEdits keeps rows in memory and logs writes in order, so the tests can check both what
 * is stored and which calls were made. The fixture writes real files because a record carries the
 * version of its source file. The last test covers take_unsaved_edits, the flag that tells when a
 * step is ready to be stored.
 */
#include "kavelon_edit/compare/store.hpp"

#include <gtest/gtest.h>

#include <map>

#include "kavelon_base/temp_dir.hpp"
#include "kavelon_edit/compare/open.hpp"
#include "support/compare_fixture.hpp"

namespace kavelon_edit {
namespace {

using kavelon_domain::EditRecipe;
using kavelon_domain::EditRecipeRecord;
using kavelon_domain::PhotoId;
using test::exposure;
using test::ProbedView;

// Only save and remove are logged; loads leave no trace in `calls`.
class RecordingEdits final : public edit_store::EditBackend {
public:
    std::expected<std::optional<EditRecipeRecord>, std::string> load(const PhotoId& photo) override {
        const auto found = rows.find(photo);
        // A photo without a row is a successful load of nothing, not an error.
        if (found == rows.end()) return std::optional<EditRecipeRecord>();
        return found->second;
    }
    std::expected<std::vector<std::pair<PhotoId, EditRecipeRecord>>, std::string> load_all() override {
        return std::vector<std::pair<PhotoId, EditRecipeRecord>>(rows.begin(), rows.end());
    }
    std::expected<void, std::string> save(const PhotoId& photo, const EditRecipeRecord& record) override {
        calls.push_back("save " + photo.text());
        rows.insert_or_assign(photo, record);
        return {};
    }
    std::expected<void, std::string> remove(const PhotoId& photo) override {
        calls.push_back("remove " + photo.text());
        rows.erase(photo);
        return {};
    }

    std::map<PhotoId, EditRecipeRecord> rows;
    std::vector<std::string> calls;
};

class ShutDownStore : public ::testing::Test {
protected:
    ShutDownStore() {
        for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) {
            test::write_file(dir / name, {1, 2, 3});
            shown.push_back({PhotoId(std::string("local:x/") + name), name, dir / name});
        }
        // Photo b starts with a record whose version does not match its file. It gives a shutdown
        // something to remove and an opening something to ignore.
        backend->rows[shown[1].id] = EditRecipeRecord{exposure(0.9f), "stale"};
    }

    std::vector<CompareFrame> pick(std::initializer_list<std::size_t> which) const {
        std::vector<CompareFrame> out;
        for (std::size_t i : which) out.push_back(shown[i]);
        return out;
    }

    kavelon_base::TempDir dir;
    std::vector<CompareFrame> shown;
    std::shared_ptr<RecordingEdits> backend = std::make_shared<RecordingEdits>();
    // Shares the backend with the fixture, so tests see the writes directly. It must be declared
    // after `backend`, as members are initialised in that order.
    StoredEdits edits{backend};
};

// Quitting with the view open keeps the session's edits, as closing it
// would: normalised with the file's version, the identity as no row.
TEST_F(ShutDownStore, KeepsTheEditsOfTheOpenView) {
    ProbedView view(pick({0, 1}));
    // With syncing on, the edit would spread to b, and b would be saved instead of removed.
    view->sync_edits = false;
    EditRecipe edited = exposure(0.4f);
    edited.straighten = 0.004f;
    view->set_recipe(0, edited);  // still being dragged when the window closes
    EXPECT_EQ(store_at_shutdown(edits, &*view, nullptr), std::nullopt);
    // b still has the identity recipe, so its old row is removed. The calls follow the frame
    // order.
    EXPECT_EQ(backend->calls, (std::vector<std::string>{"save local:x/a.jpg", "remove local:x/b.jpg"}));
    const EditRecipeRecord& stored = backend->rows.at(shown[0].id);
    EXPECT_EQ(stored.recipe, edited.normalized());
    EXPECT_EQ(stored.source_version, edit_store::local_source_version(shown[0].path));
    EXPECT_FALSE(backend->rows.contains(shown[1].id));
}

// Photo a is open in both views with different exposures, 0.6 in the editor and 0.2 in the parked
// comparison. It is written once, with 0.6. Photos b and c are in the parked view alone and are
// stored from there: b as a removal, c with 0.3.
TEST_F(ShutDownStore, TheSingleEditorsRecipeWinsOverTheParkedComparison) {
    ProbedView parked(pick({0, 1, 2}));
    parked->sync_edits = false;
    parked->set_recipe(0, exposure(0.2f));
    parked->set_recipe(2, exposure(0.3f));
    ProbedView editor(pick({0}));
    editor->set_recipe(0, exposure(0.6f));
    (void)store_at_shutdown(edits, &*editor, &*parked);
    EXPECT_EQ(backend->calls,
              (std::vector<std::string>{"save local:x/a.jpg", "remove local:x/b.jpg", "save local:x/c.jpg"}));
    EXPECT_EQ(backend->rows.at(shown[0].id).recipe, exposure(0.6f));
    EXPECT_EQ(backend->rows.at(shown[2].id).recipe, exposure(0.3f));
}

TEST_F(ShutDownStore, NoViewStoresNothing) {
    EXPECT_EQ(store_at_shutdown(edits, nullptr, nullptr), std::nullopt);
    EXPECT_TRUE(backend->calls.empty());
}

TEST_F(ShutDownStore, AMissingFileIsReportedNotStored) {
    i18n::set_current_lang(i18n::Lang::En);
    ProbedView view(pick({0, 2}));
    // Syncing is on by default, so c gets this edit as well and would have to be saved.
    view->set_recipe(0, exposure(0.5f));
    // Without the file there is no version to record for c. Its name must appear in the status,
    // while a is stored all the same.
    std::filesystem::remove(shown[2].path);
    const auto status = store_at_shutdown(edits, &*view, nullptr);
    // Set back before the assertions, since a failing ASSERT_TRUE would leave the test with
    // English still on.
    i18n::set_current_lang(i18n::Lang::Ru);
    ASSERT_TRUE(status);
    EXPECT_NE(status->str().find("c.jpg"), std::string::npos) << *status;
    EXPECT_EQ(backend->calls, (std::vector<std::string>{"save local:x/a.jpg"}));
}

TEST_F(ShutDownStore, OpeningSeedsOnlyRecipesMadeOnTheFilesVersion) {
    // The version is read from the file itself, so this record matches, unlike the one the fixture
    // gave b.
    backend->rows[shown[0].id] =
        EditRecipeRecord{exposure(3.0f), *edit_store::local_source_version(shown[0].path)};
    const RecipePairs pairs = stored_recipes(edits, pick({0, 1, 2}));
    ASSERT_EQ(pairs.size(), 1u);  // b's record was made on another version, c has none
    EXPECT_EQ(pairs[0].first, shown[0].id);
    EXPECT_EQ(pairs[0].second.exposure, 3.0f);  // as stored
}

// Each recorded, undone or redone step is a moment to store, once.
TEST(UnsavedEdits, ReportedOncePerCommittedStep) {
    ProbedView view(2);
    EXPECT_FALSE(view->take_unsaved_edits());
    view->set_recipe(0, exposure(0.1f));
    EXPECT_FALSE(view->take_unsaved_edits());  // the gesture is still open
    view->commit_edit();
    EXPECT_TRUE(view->take_unsaved_edits());
    // Asking clears the flag, so a caller that gets true has to store the edits then.
    EXPECT_FALSE(view->take_unsaved_edits());
    // Equal to the current recipe, so no gesture opens and the commit has nothing to record.
    view->set_recipe(0, exposure(0.1f));
    view->commit_edit();  // nothing changed
    EXPECT_FALSE(view->take_unsaved_edits());
    view->undo();
    EXPECT_TRUE(view->take_unsaved_edits());
    view->redo();
    EXPECT_TRUE(view->take_unsaved_edits());
    // Seeded recipes come from the store, so they do not ask to be written back.
    view->seed_recipes(std::vector<std::pair<PhotoId, EditRecipe>>{{view.ids[1], exposure(0.7f)}});
    EXPECT_FALSE(view->take_unsaved_edits());
}

}  // namespace
}  // namespace kavelon_edit
