/*
 * Checks how tags, edits and fingerprints follow a photo whose id changed because its file moved.
 * The Adoption tests call the planner directly: a Plan holds the listed items and the stored rows,
 * and run() returns pairs to move at once and candidates that still need proof. The PhotoKeys
 * tests go through install_gallery with JournalKeys as the index, and show that the tags in memory
 * follow only when the index has accepted the re-key. Root supplies real temporary folders,
 * because whether a file still lies at the old path decides between a move and a copy.
 */
#include "kavelon_app/identity/identity.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "gallery_support.hpp"
#include "kavelon_app/identity/adoption.hpp"
#include "kavelon_base/temp_dir.hpp"
#include "kavelon_domain/photo_key.hpp"
#include "kavelon_ui/log_buffer.hpp"

namespace {

namespace fs = std::filesystem;
using app_test::photo_ids;
using kavelon_app::MovePair;
using kavelon_app::identity::AdoptionInputs;
using kavelon_app::identity::plan_adoption;
using kavelon_domain::MediaFingerprint;
using kavelon_domain::PhotoId;
using kavelon_domain::PhotoKey;

// Shared by default by all listed items, so they look like one photo. It is not read from the
// files, which hold a single letter; for the planner only a file's presence on disk matters.
const MediaFingerprint PRINT{1234, 1'700'000'000, "p.jpg"};

// A root with folders A and B; files are made on demand.
struct Root {
    // Must stay declared before path, which is initialised from it. The folder is needed for as
    // long as the Root is in use.
    kavelon_base::TempDir dir;
    fs::path path = dir.path();

    Root() {
        fs::create_directories(path / "A");
        fs::create_directories(path / "B");
    }
    // Built from the path alone, so ids can be made for files that are gone or never existed.
    PhotoId id(const char* rel) const { return PhotoKey::local(path, path / rel).to_photo_id(); }
    // The temporary stream closes at the end of the statement, so the file is on disk when make
    // returns. The folder must exist already, as a stream does not create one.
    void make(const char* rel) const { std::ofstream(path / rel) << "x"; }
    // Describes a frame without creating its file; a test that needs the file calls make as well.
    kavelon_gallery::GalleryItem listed(const char* rel, std::optional<MediaFingerprint> fp = PRINT) const {
        kavelon_gallery::GalleryItem item;
        item.id = id(rel);
        item.name = fs::path(rel).filename().string();
        item.media_path = path / rel;
        item.fingerprint = std::move(fp);
        return item;
    }
};

// Tests fill this by position, so the order of the members matters: items, remembered, tagged,
// recipes, own state, root.
struct Plan {
    std::vector<kavelon_gallery::GalleryItem> items;
    std::vector<kavelon_app::PhotoFingerprint> remembered;
    std::set<PhotoId> tagged;
    std::unordered_set<PhotoId> recipes;
    std::set<PhotoId> own_state;
    std::optional<fs::path> root;

    kavelon_app::identity::AdoptionPlan run(std::vector<MovePair> legacy = {}) const {
        // The inputs refer to this object's members, and each run plans afresh. A test can
        // therefore change one field and run again to see the effect of that field alone.
        AdoptionInputs in{items,   remembered, root,
                          &tagged, &recipes,   [this](const PhotoId& id) { return own_state.contains(id); }};
        return plan_adoption(in, std::move(legacy));
    }
};

TEST(Adoption, ExactlyOneRememberedPhotoWhoseFileIsGoneHandsOverItsRows) {
    Root r;
    r.make("B/p.jpg");
    // A/p.jpg is remembered and tagged but never created, so its file counts as gone and B/p.jpg
    // may take over its rows.
    Plan plan{{r.listed("B/p.jpg")}, {{r.id("A/p.jpg"), PRINT}}, {r.id("A/p.jpg")}, {}, {}, r.path};
    EXPECT_EQ(plan.run().pairs, (std::vector<MovePair>{{r.id("A/p.jpg"), r.id("B/p.jpg")}}));

    plan.tagged.clear();
    plan.recipes.insert(r.id("A/p.jpg"));
    EXPECT_EQ(plan.run().pairs.size(), 1u) << "a recipe is something to carry too";
    plan.recipes.clear();
    EXPECT_TRUE(plan.run().pairs.empty()) << "nothing to carry, no candidate";
}

TEST(Adoption, NoneOrTwoCandidatesAdoptNothing) {
    Root r;
    Plan plan{{r.listed("B/p.jpg")}, {}, {}, {}, {}, r.path};
    EXPECT_TRUE(plan.run().pairs.empty()) << "no remembered photo";
    // The remembered size is 1235 against 1234 in the listed item, while time and name agree.
    plan.remembered = {{r.id("A/p.jpg"), {PRINT.size + 1, PRINT.modified, PRINT.name}}};
    // Both old ids get a tag, so an empty plan cannot be explained by there being nothing to
    // carry.
    plan.tagged = {r.id("A/p.jpg"), r.id("A/q/p.jpg")};
    EXPECT_TRUE(plan.run().pairs.empty()) << "another size is another photo";
    plan.remembered = {{r.id("A/p.jpg"), PRINT}, {r.id("A/q/p.jpg"), PRINT}};
    // Two remembered photos match equally well. Neither is chosen, and neither is passed on as a
    // candidate for later proof.
    const auto ambiguous = plan.run();
    EXPECT_TRUE(ambiguous.pairs.empty() && ambiguous.candidates.empty());
}

TEST(Adoption, ACopyTakesNothingAndItsOriginalStaysClaimedForThePass) {
    Root r;
    // The original is still in its place, so the frames in B are copies and must not take its
    // tags.
    r.make("A/p.jpg");
    Plan plan{{r.listed("B/p.jpg"), r.listed("B/p copy.jpg")},
              {{r.id("A/p.jpg"), PRINT}},
              {r.id("A/p.jpg")},
              {},
              {},
              r.path};
    const auto copied = plan.run();
    EXPECT_TRUE(copied.pairs.empty() && copied.candidates.empty());
    // Removing the original is the only change, and it turns the copy into a move. Both listed
    // frames match it, but an old id can be handed over only once.
    fs::remove(r.path / "A/p.jpg");
    EXPECT_EQ(plan.run().pairs, (std::vector<MovePair>{{r.id("A/p.jpg"), r.id("B/p.jpg")}}))
        << "the first listed frame claims it; the second finds it taken";
}

TEST(Adoption, FramesWithStateOfTheirOwnListedOldKeysAndOtherSourcesAreLeftAlone) {
    Root r;
    // A second root, so that the key is a proper local one that belongs to a different folder
    // tree.
    kavelon_base::TempDir other;
    const PhotoId elsewhere = PhotoKey::local(other.path(), other.path() / "p.jpg").to_photo_id();
    Plan plan{
        {r.listed("B/p.jpg")}, {{r.id("A/p.jpg"), PRINT}}, {r.id("A/p.jpg")}, {}, {r.id("B/p.jpg")}, r.path};
    EXPECT_TRUE(plan.run().pairs.empty()) << "the frame has a tag or an edit of its own";
    plan.own_state.clear();
    plan.items.push_back(r.listed("A/p.jpg"));
    EXPECT_TRUE(plan.run().pairs.empty()) << "the old key is listed itself";
    // Takes back the previous condition, so that the next check rests on the foreign key alone.
    plan.items.pop_back();
    plan.remembered = {{elsewhere, PRINT}};
    // The tag moves along with the remembered id; otherwise the plan would be empty merely for
    // want of something to carry.
    plan.tagged = {elsewhere};
    EXPECT_TRUE(plan.run().pairs.empty()) << "a key of another root";
    plan.remembered = {{PhotoId("share:abc/p.jpg"), PRINT}};
    plan.tagged = {PhotoId("share:abc/p.jpg")};
    EXPECT_TRUE(plan.run().pairs.empty()) << "a public link";
    plan.items.front().fingerprint.reset();
    EXPECT_TRUE(plan.run().pairs.empty()) << "no fingerprint, no match";
}

TEST(Adoption, DiskMatchesWaitForTheDiskAndSayWhetherAnEditGoesWithThem) {
    kavelon_gallery::GalleryItem listed;
    listed.id = PhotoId("disk:/new/p.jpg");
    listed.fingerprint = PRINT;
    // There is no local root here, and a disk: key names no local file whose absence could be
    // checked. The match therefore comes back as a candidate instead of a pair.
    Plan plan{{listed},    {{PhotoId("disk:/old/p.jpg"), PRINT}}, {}, {PhotoId("disk:/old/p.jpg")}, {},
              std::nullopt};
    const auto planned = plan.run();
    EXPECT_TRUE(planned.pairs.empty());
    EXPECT_EQ(planned.candidates, (std::vector<kavelon_tags::MoveCandidate>{
                                      {PhotoId("disk:/old/p.jpg"), PhotoId("disk:/new/p.jpg"), true}}));
    // A tag in place of the recipe still makes it a candidate, but the flag must now say that no
    // edit goes along.
    plan.recipes.clear();
    plan.tagged = {PhotoId("disk:/old/p.jpg")};
    EXPECT_FALSE(plan.run().candidates.front().had_edit);
}

TEST(Adoption, LegacyPairsComeFirstAndClaimTheirOldIds) {
    Root r;
    kavelon_gallery::GalleryItem item = r.listed("B/p.jpg");
    // The legacy key is the plain path text, under which rows may still be stored; the item's id
    // is the new key for the same file.
    item.path_text = (r.path / "B/p.jpg").string();
    const auto has_rows = [&](const PhotoId& id) { return id == PhotoId(*item.path_text); };
    const auto legacy = kavelon_app::identity::legacy_pairs(std::span(&item, 1), has_rows);
    ASSERT_EQ(legacy, (std::vector<MovePair>{{PhotoId(*item.path_text), item.id}}));
    EXPECT_TRUE(kavelon_app::identity::legacy_pairs(std::span(&item, 1), [](const PhotoId&) { return false; })
                    .empty())
        << "nothing stored under the old key, nothing to move";
    // The index remembers the same old id with a matching fingerprint, so the planner has a chance
    // to use it twice; the result must hold the pair once.
    Plan plan{{item}, {{PhotoId(*item.path_text), PRINT}}, {PhotoId(*item.path_text)}, {}, {}, r.path};
    EXPECT_EQ(plan.run(legacy).pairs, legacy) << "the legacy id is claimed, not adopted twice";
}

TEST(Identity, AMoveIsProvenOnlyByNothingAtTheOldPathInTheRoot) {
    Root r;
    r.make("A/p.jpg");
    // The link's target does not exist. A check that follows links would report the file as gone,
    // so the link itself has to be looked at.
    fs::create_symlink(r.path / "nowhere", r.path / "A/link.jpg");
    EXPECT_FALSE(kavelon_app::identity::proves_move(r.id("A/p.jpg"), r.path));
    EXPECT_FALSE(kavelon_app::identity::proves_move(r.id("A/link.jpg"), r.path))
        << "a dangling link is still there";
    EXPECT_TRUE(kavelon_app::identity::proves_move(r.id("A/gone.jpg"), r.path));
    // Without a root there is nowhere to look, and not being able to look is no proof.
    EXPECT_FALSE(kavelon_app::identity::proves_move(r.id("A/gone.jpg"), std::nullopt));
    EXPECT_FALSE(kavelon_app::identity::proves_move(r.id("A/gone.jpg"), r.path / "A")) << "another root";
    EXPECT_FALSE(kavelon_app::identity::proves_move(PhotoId("disk:/gone.jpg"), r.path));
    EXPECT_FALSE(kavelon_app::identity::proves_move(PhotoId("not a key"), r.path));
    EXPECT_TRUE(kavelon_app::identity::on_the_account_disk(PhotoId("disk:/a.jpg")));
    EXPECT_FALSE(kavelon_app::identity::on_the_account_disk(r.id("A/p.jpg")));
    EXPECT_TRUE(kavelon_app::identity::same_source(r.id("A/p.jpg"), r.id("B/q.jpg")));
    EXPECT_FALSE(kavelon_app::identity::same_source(r.id("A/p.jpg"), PhotoId("disk:/A/p.jpg")));
}

// The application's side: what reaches the index and the tag catalogue.
class PhotoKeys : public app_test::AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        // The log buffer is shared by the whole process, so entries of an earlier test would
        // otherwise turn up in warnings().
        kavelon_ui::log_buffer::clear();
        app->backends.photo_keys = keys;
        // The same root that Root::id builds its keys against; with a different one the old ids
        // would count as another source.
        app->gallery.source = kavelon_domain::LocalSource{root.path.string()};
        // Only the new place has a file. A/p.jpg is never created, which is what makes it a move
        // in the tests below.
        root.make("B/p.jpg");
    }
    // Attaches a new store each time, so a second call replaces the earlier assignments, and
    // tag({}) leaves the tag defined but on no photo.
    void tag(std::initializer_list<PhotoId> photos) {
        auto store = std::make_shared<app_test::MemoryTags>(*app_test::tagged_store({}));
        for (const auto& p : photos)
            store->stored.assignments.emplace_back(p, kavelon_domain::TagId("tag-1"));
        app->catalogue.tags.attach_backend(store);
    }
    // Asks the catalogue in memory. MemoryTags ignores writes, so its stored rows would not show a
    // move.
    bool tagged(const PhotoId& id) const { return !app->catalogue.tags.catalog().tags_for(id).empty(); }
    std::vector<std::string> warnings() const {
        std::vector<std::string> out;
        for (const auto& e : kavelon_ui::log_buffer::snapshot()) {
            if (e.target == "identity") out.push_back(e.message);
        }
        return out;
    }

    Root root;
    std::shared_ptr<app_test::JournalKeys> keys = std::make_shared<app_test::JournalKeys>(journal);
};

TEST_F(PhotoKeys, AMovedPhotoKeepsItsTagInTheIndexAndInMemory) {
    const PhotoId old_id = root.id("A/p.jpg");
    const PhotoId new_id = root.id("B/p.jpg");
    tag({old_id});
    // The index has to be filled before install_gallery, since the matching and the re-key happen
    // during that call.
    keys->rows[old_id] = PRINT;
    kavelon_gallery::Gallery g;
    g.items = {root.listed("B/p.jpg")};
    app->install_gallery(std::move(g));
    // One call with one pair: the moves of an installation reach the index as a single batch.
    EXPECT_EQ(keys->rekeys, (std::vector<std::vector<MovePair>>{{{old_id, new_id}}}));
    EXPECT_TRUE(tagged(new_id));
    EXPECT_FALSE(tagged(old_id));
    EXPECT_EQ(keys->rows.count(new_id), 1u);
}

TEST_F(PhotoKeys, ARefusedRekeyLeavesTheTagsWhereTheyWereAndSaysSoInTheLog) {
    const PhotoId old_id = root.id("A/p.jpg");
    tag({old_id});
    keys->rows[old_id] = PRINT;
    keys->fail_rekey = "database is locked";
    kavelon_gallery::Gallery g;
    g.items = {root.listed("B/p.jpg")};
    app->install_gallery(std::move(g));
    // The index is asked first and the memory changes only on success. Otherwise the two would
    // disagree about where the tag belongs.
    EXPECT_TRUE(tagged(old_id));
    EXPECT_FALSE(tagged(root.id("B/p.jpg")));
    EXPECT_EQ(warnings(),
              std::vector<std::string>{"не удалось перенести подписи на новые id: database is locked"});
}

TEST_F(PhotoKeys, WithoutTheIndexOnlyLegacyKeysMove) {
    const PhotoId new_id = root.id("B/p.jpg");
    auto item = root.listed("B/p.jpg");
    item.path_text = (root.path / "B/p.jpg").string();
    tag({PhotoId(*item.path_text), root.id("A/p.jpg")});
    keys->fail_fingerprints = "no such table";
    // The row that would match is there, but reading the index fails, so it must not be used. The
    // legacy pair needs no fingerprints and still goes through.
    keys->rows[root.id("A/p.jpg")] = PRINT;
    kavelon_gallery::Gallery g;
    g.items = {item};
    app->install_gallery(std::move(g));
    EXPECT_EQ(keys->rekeys, (std::vector<std::vector<MovePair>>{{{PhotoId(*item.path_text), new_id}}}));
    EXPECT_TRUE(tagged(new_id));
    EXPECT_TRUE(tagged(root.id("A/p.jpg"))) << "no matching by fingerprint";
    EXPECT_TRUE(warnings().empty());
}

TEST_F(PhotoKeys, AMovedFrameWithARecipeForItsBytesShowsItsMarkerAtOnce) {
    auto edits = std::make_shared<app_test::JournalEdits>(journal);
    app->catalogue.edits.attach_backend(edits);
    // Lets the fake move the recipe row in the same re-key as the fingerprint.
    keys->recipes = edits;
    const PhotoId old_id = root.id("A/p.jpg");
    const PhotoId new_id = root.id("B/p.jpg");
    kavelon_domain::EditRecipe turned;
    turned.rotation_quarters = 3;
    // The recipe is stored with the version of the file now in B, so it still fits the bytes after
    // the move. The row is added after the backend was attached, so the catalogue has to pick it
    // up later than that.
    edits->rows[old_id] = {turned, *kavelon_edit::edit_store::local_source_version(root.path / "B/p.jpg")};
    keys->rows[old_id] = PRINT;
    kavelon_gallery::Gallery g;
    g.items = {root.listed("B/p.jpg")};
    app->install_gallery(std::move(g));
    EXPECT_TRUE(edits->rows.contains(new_id));
    EXPECT_TRUE(app->catalogue.edits.is_edited(new_id));
    // Three quarter turns, 270 degrees, arrive under the new id without a further step by the
    // test.
    EXPECT_EQ(app->catalogue.edits.rotation(new_id), 3u);
}

TEST_F(PhotoKeys, FingerprintsAreRememberedForListedFramesAndForgottenOnlyWithoutTagsOrEdits) {
    kavelon_gallery::Gallery g;
    g.items = {root.listed("B/p.jpg"), root.listed("B/q.jpg", std::nullopt)};
    app->install_gallery(std::move(g));
    // Three ids go in and one row comes out: q.jpg is listed without a fingerprint, and the last
    // id is not in the gallery at all.
    app->remember_photo_keys(std::vector{root.id("B/p.jpg"), root.id("B/q.jpg"), PhotoId("unlisted")});
    EXPECT_EQ(keys->rows.count(root.id("B/p.jpg")), 1u);
    EXPECT_EQ(keys->rows.size(), 1u) << "only listed frames with a fingerprint";
    tag({root.id("B/p.jpg")});
    app->forget_unused_photo_keys(std::vector{root.id("B/p.jpg")});
    EXPECT_EQ(keys->rows.count(root.id("B/p.jpg")), 1u) << "still tagged";
    // With the tag gone nothing holds the fingerprint any more, so this time the call reaches the
    // index. The refusal set below makes that visible as a warning.
    tag({});
    keys->fail_forget = "disk full";
    app->forget_unused_photo_keys(std::vector{root.id("B/p.jpg")});
    EXPECT_EQ(warnings(),
              std::vector<std::string>{"не удалось очистить индекс опознавательных признаков: disk full"});
}

}  // namespace
