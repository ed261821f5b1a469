/*
 * Covers how edit recipes are stored per photo, bound to one version of the source file, and
 * turned into the gallery's edited markers. A version is either a remote revision key or a local
 * stamp of size and modification time, so the tests set file times by hand to get known stamps.
 * StoredEdits is driven over an in-memory backend whose rows and call log can be read directly.
 * Saving, reading back and refreshing markers all compare the same kind of version text.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <map>

#include "kavelon_base/temp_dir.hpp"
#include "kavelon_edit/recipes/stored_edits.hpp"
#include "kavelon_i18n/i18n.hpp"

namespace {

namespace fs = std::filesystem;
using kavelon_domain::EditRecipe;
using kavelon_domain::EditRecipeRecord;
using kavelon_domain::PhotoId;
using kavelon_domain::ResourceVersion;
using kavelon_edit::FrameRecipe;
using kavelon_edit::StoredEdits;
namespace edit_store = kavelon_edit::edit_store;

void write_file(const fs::path& path, std::size_t bytes) {
    std::ofstream(path, std::ios::binary) << std::string(bytes, 'x');
}

// Sets the modification time to `seconds` and `nanos` after the epoch.
void set_mtime(const fs::path& path, std::int64_t seconds, long nanos) {
    // utimensat takes the access time first and the modification time second; both get the same
    // value.
    const struct timespec times[2] = {{seconds, nanos}, {seconds, nanos}};
    // A failed ASSERT in a helper leaves the helper but not the test that called it.
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

TEST(SourceVersion, LocalStampIsSizeAndNanosecondsSinceTheEpoch) {
    kavelon_base::TempDir dir;
    const fs::path file = dir / "a.jpg";
    write_file(file, 1234);
    struct Case {
        std::int64_t seconds;
        long nanos;
        std::optional<std::string> stamp;
    };
    // The stamp is "size:nanoseconds", so 1 s and 7 ns on a 1234-byte file give 1234:1000000007.
    // The time in the year 2100 still fits a signed 64-bit count, while a time before the epoch
    // gives no stamp.
    const Case cases[] = {
        {0, 7, "1234:7"},
        {1, 7, "1234:1000000007"},
        {1767225600, 123456789, "1234:1767225600123456789"},
        {4102444800, 5, "1234:4102444800000000005"},
        {-5, 0, std::nullopt},
    };
    for (const Case& c : cases) {
        set_mtime(file, c.seconds, c.nanos);
        EXPECT_EQ(edit_store::local_source_version(file), c.stamp) << c.seconds;
    }
    EXPECT_EQ(edit_store::local_source_version(dir / "missing.jpg"), std::nullopt);
    // A cloud path names no local file, so it has no local stamp either.
    EXPECT_EQ(edit_store::local_source_version("yadisk://disk/a.jpg"), std::nullopt);
}

TEST(SourceVersion, ARemoteVersionWinsOverAnyLocalFile) {
    kavelon_base::TempDir dir;
    write_file(dir / "a.jpg", 3);
    const ResourceVersion remote{std::nullopt, 42, "abc"};
    EXPECT_EQ(edit_store::source_version(dir / "a.jpg", remote), remote.revision_key());
    // The remote key comes back even though the file is missing, so a readable file is not a
    // precondition when a remote version is given.
    EXPECT_EQ(edit_store::source_version(dir / "missing.jpg", remote), remote.revision_key());
    EXPECT_EQ(edit_store::source_version(dir / "a.jpg", std::nullopt),
              edit_store::local_source_version(dir / "a.jpg"));
}

// In-memory store keyed by the photo id's text. Tests fill rows directly to stand for earlier
// sessions, and set fail to turn every operation into an error. Writes are logged before the
// failure check, so calls shows attempts and not successes.
class FakeEdits final : public edit_store::EditBackend {
public:
    std::map<std::string, EditRecipeRecord> rows;
    std::optional<std::string> fail;
    // Fails just the bulk read, leaving load, save and remove working.
    bool fail_load_all = false;
    std::vector<std::string> calls;

    std::expected<std::optional<EditRecipeRecord>, std::string> load(const PhotoId& p) override {
        if (fail) return std::unexpected(*fail);
        const auto found = rows.find(p.text());
        // A photo without a row is a success holding an empty optional; the error branch is kept
        // for a store that cannot be read.
        if (found == rows.end()) return std::optional<EditRecipeRecord>();
        return found->second;
    }
    std::expected<std::vector<std::pair<PhotoId, EditRecipeRecord>>, std::string> load_all() override {
        if (fail || fail_load_all)
            return std::unexpected(std::string("ошибка рецепта правок: expected value"));
        std::vector<std::pair<PhotoId, EditRecipeRecord>> out;
        for (const auto& [p, r] : rows) out.emplace_back(PhotoId(p), r);
        return out;
    }
    std::expected<void, std::string> save(const PhotoId& p, const EditRecipeRecord& r) override {
        calls.push_back("save " + p.text());
        if (fail) return std::unexpected(*fail);
        // Replaces an existing row, so a photo has at most one record.
        rows.insert_or_assign(p.text(), r);
        return {};
    }
    std::expected<void, std::string> remove(const PhotoId& p) override {
        calls.push_back("remove " + p.text());
        if (fail) return std::unexpected(*fail);
        // Erasing an absent id does nothing and still counts as success.
        rows.erase(p.text());
        return {};
    }
};

EditRecipe brighter(float amount = 0.3f) {
    EditRecipe r;
    r.brightness = amount;
    // One quarter turn lets the tests check the rotation kept beside the edited marker.
    r.rotation_quarters = 1;
    return r;
}

// Gives each test a 100-byte file with a fixed time, hence the known stamp 100:1000000000000, and
// a StoredEdits over a fresh backend. English is set because some tests compare whole messages,
// and Russian is put back afterwards. The member order matters: file is built from dir, and edits
// from backend.
class Recipes : public ::testing::Test {
protected:
    void SetUp() override {
        i18n::set_current_lang(i18n::Lang::En);
        write_file(file, 100);
        set_mtime(file, 1000, 0);
    }
    void TearDown() override { i18n::set_current_lang(i18n::Lang::Ru); }
    FrameRecipe frame(EditRecipe recipe, const char* id = "p") {
        // With no remote version the frame is bound to the local file's stamp.
        return {PhotoId(id), file, std::nullopt, recipe};
    }

    kavelon_base::TempDir dir;
    fs::path file = dir / "p.jpg";
    std::shared_ptr<FakeEdits> backend = std::make_shared<FakeEdits>();
    StoredEdits edits{backend};
};

TEST_F(Recipes, SavesTheNormalisedRecipeWithTheFilesStamp) {
    EditRecipe wild = brighter(7.0f);
    // Five quarter turns are one full turn and one quarter, so the marker below reports a rotation
    // of 1.
    wild.rotation_quarters = 5;
    EXPECT_EQ(edits.persist_recipes(std::vector{frame(wild)}), std::nullopt);
    const EditRecipeRecord& row = backend->rows.at("p");
    EXPECT_EQ(row.source_version, "100:1000000000000");
    EXPECT_EQ(row.recipe, wild.normalized());
    EXPECT_TRUE(edits.is_edited(PhotoId("p")));
    EXPECT_EQ(edits.rotation(PhotoId("p")), 1);
}

// A recipe that changes nothing is stored as the absence of a row, so resetting a photo deletes
// its record and clears its marker.
TEST_F(Recipes, TheIdentityRemovesTheRow) {
    ASSERT_EQ(edits.persist_recipes(std::vector{frame(brighter())}), std::nullopt);
    ASSERT_EQ(edits.persist_recipes(std::vector{frame(EditRecipe{})}), std::nullopt);
    EXPECT_FALSE(backend->rows.contains("p"));
    EXPECT_EQ(backend->calls.back(), "remove p");
    EXPECT_FALSE(edits.is_edited(PhotoId("p")));
}

// The stored recipe is bound to one version of the file.
TEST_F(Recipes, AStampFromAnotherVersionIsIgnoredButKept) {
    ASSERT_EQ(edits.persist_recipes(std::vector{frame(brighter())}), std::nullopt);
    const auto stamp = edit_store::local_source_version(file);
    EXPECT_EQ(edits.stored_recipe(PhotoId("p"), file, std::nullopt), brighter());
    struct Case {
        const char* change;
        std::function<void()> apply;
    };
    const Case cases[] = {
        {"same file", [] {}},
        {"touched", [&] { set_mtime(file, 1001, 0); }},
        {"resized, same time",
         [&] {
             // Changes the size but restores the time, so 100:1000000000000 becomes
             // 101:1000000000000 and the size part alone must reveal the change.
             write_file(file, 101);
             set_mtime(file, 1000, 0);
         }},
    };
    for (const Case& c : cases) {
        // Returns the file to the saved stamp before each case, so one change cannot leak into the
        // next.
        write_file(file, 100);
        set_mtime(file, 1000, 0);
        c.apply();
        const bool same = edit_store::local_source_version(file) == stamp;
        EXPECT_EQ(same, std::string(c.change) == "same file") << c.change;
        EXPECT_EQ(edits.stored_recipe(PhotoId("p"), file, std::nullopt).has_value(), same) << c.change;
        EXPECT_EQ(edits.recipe_made_on(PhotoId("p"), edit_store::local_source_version(file)).has_value(),
                  same)
            << c.change;
        EXPECT_TRUE(backend->rows.contains("p")) << "reading removed a record: " << c.change;
    }
}

TEST_F(Recipes, ARemoteRevisionBindsACloudFrame) {
    const ResourceVersion v1{std::nullopt, 10, "aaa"};
    // Both revisions have the size 10 and differ in the last field, so size alone must not make
    // them match.
    const ResourceVersion v2{std::nullopt, 10, "bbb"};
    const FrameRecipe cloud{PhotoId("disk:/p.jpg"), "yadisk://disk/p.jpg", v1, brighter()};
    ASSERT_EQ(edits.persist_recipes(std::vector{cloud}), std::nullopt);
    EXPECT_EQ(backend->rows.at("disk:/p.jpg").source_version, v1.revision_key());
    EXPECT_TRUE(edits.stored_recipe(cloud.id, cloud.path, v1).has_value());
    EXPECT_FALSE(edits.stored_recipe(cloud.id, cloud.path, v2).has_value());
}

// A frame whose version cannot be read is not stored, and the user hears of it.
TEST_F(Recipes, AnUnreadableVersionIsReportedAndLeavesTheRowAlone) {
    ASSERT_EQ(edits.persist_recipes(std::vector{frame(brighter(0.1f))}), std::nullopt);
    // Without the file there is no stamp to bind the new recipe to.
    fs::remove(file);
    const auto status = edits.persist_recipes(std::vector{frame(brighter(0.9f))});
    EXPECT_EQ(status, "Edits not saved: the version of p.jpg could not be read");
    EXPECT_EQ(backend->rows.at("p").recipe.brightness, 0.1f);
    // The marker goes although the old row stays in the store.
    EXPECT_FALSE(edits.is_edited(PhotoId("p")));
}

TEST_F(Recipes, AStoreErrorIsReportedAndTheOtherFramesAreStillTried) {
    backend->fail = "database is locked";
    // One frame leads to a save and the other to a remove, so both write paths meet the failing
    // store, and the first error must not stop the second frame.
    const auto status = edits.persist_recipes(std::vector{frame(brighter(), "a"), frame(EditRecipe{}, "b")});
    EXPECT_EQ(status, "Failed to save the edits: database is locked");
    EXPECT_EQ(backend->calls, (std::vector<std::string>{"save a", "remove b"}));
    EXPECT_EQ(edits.recipe_made_on(PhotoId("a"), "x"), std::nullopt) << "a load error counts as no record";
}

TEST_F(Recipes, MarkersComeFromOneReadOfAllRecordsAtInstall) {
    // Its stamp has the size 5 but a current time, so the row stamped 5:1 below belongs to another
    // version.
    write_file(dir / "old.jpg", 5);
    kavelon_gallery::Gallery gallery;
    // No files are written for "plain" and "absent", so those items have no local stamp to match.
    for (const char* id : {"p", "old", "plain", "absent"}) {
        kavelon_gallery::GalleryItem item;
        item.id = PhotoId(id);
        item.media_path = dir / (std::string(id) + ".jpg");
        gallery.items.push_back(item);
    }
    const std::string stamp = *edit_store::local_source_version(file);
    backend->rows = {{"p", {brighter(), stamp}},
                     {"old", {brighter(), "5:1"}},
                     {"plain", {EditRecipe{}, "0:0"}},
                     {"elsewhere", {brighter(), "9:9"}}};
    const auto with_edits = edits.refresh_edited(gallery);
    EXPECT_TRUE(edits.is_edited(PhotoId("p")));
    EXPECT_EQ(edits.rotation(PhotoId("p")), 1);
    EXPECT_FALSE(edits.is_edited(PhotoId("old"))) << "made on another version";
    EXPECT_FALSE(edits.is_edited(PhotoId("plain")));
    EXPECT_EQ(edits.edited_count(), 1u);
    // The returned set answers a wider question than the markers: it holds photos whose record has
    // real edits, whether or not the stamp matches or the gallery lists them. "plain" is left out
    // because its recipe is the identity.
    EXPECT_EQ(with_edits, (std::unordered_set<PhotoId>{PhotoId("p"), PhotoId("old"), PhotoId("elsewhere")}));

    backend->fail_load_all = true;
    const auto before = edits.revision();
    EXPECT_TRUE(edits.refresh_edited(gallery).empty());
    EXPECT_EQ(edits.edited_count(), 0u) << "a failed read marks nothing";
    // The revision must grow when markers are cleared too, so that anyone comparing revisions sees
    // the change.
    EXPECT_GT(edits.revision(), before);
}

// A gallery item listed with its file's time is judged by that time: the
// markers of a large gallery need no file read.
TEST_F(Recipes, MarkersTakeTheListedTimeOfALocalFile) {
    set_mtime(file, 1'700'000'000, 42);
    const std::string stamp = *edit_store::local_source_version(file);
    kavelon_gallery::GalleryItem listed;
    listed.id = PhotoId("p");
    // No such file exists, so a marker can come only from the listed size and time.
    listed.media_path = dir / "not read.jpg";
    listed.size = fs::file_size(file);
    // Equals 1'700'000'000 s and 42 ns, the time set on the real file, so the listed version is
    // 100:1700000000000000042.
    listed.modified_nanos = 1'700'000'000'000'000'042;
    EXPECT_EQ(kavelon_edit::listed_version(listed), stamp);
    listed.version = ResourceVersion{std::nullopt, 7, "md5"};
    EXPECT_EQ(kavelon_edit::listed_version(listed), listed.version->revision_key())
        << "a remote version wins";
    listed.version.reset();
    kavelon_gallery::Gallery gallery;
    gallery.items = {listed};
    backend->rows = {{"p", {brighter(), stamp}}};
    edits.refresh_edited(gallery);
    EXPECT_TRUE(edits.is_edited(PhotoId("p")));
    // A single nanosecond of difference is enough to drop the marker.
    gallery.items.front().modified_nanos = 1'700'000'000'000'000'043;
    edits.refresh_edited(gallery);
    EXPECT_FALSE(edits.is_edited(PhotoId("p")));
}

TEST_F(Recipes, WithoutABackendNothingIsStoredOrRead) {
    // Built without a store: saving reports no error, and reads behave as if there were no record.
    StoredEdits bare;
    EXPECT_EQ(bare.persist_recipes(std::vector{frame(brighter())}), std::nullopt);
    EXPECT_FALSE(bare.is_edited(PhotoId("p")));
    EXPECT_EQ(bare.stored_recipe(PhotoId("p"), file, std::nullopt), std::nullopt);
}

}  // namespace
