/*
 * Checks that edit recipes and settings survive a round trip through the catalogue and that absent
 * or damaged rows are told apart. Tests write through the store and read the tables with plain
 * SQL, or plant rows with SQL and read them through the store. A missing row is a successful
 * result with nothing in it, whereas a recipe that cannot be decoded is an error for its own load
 * and a logged warning when all are loaded.
 */
#include <gtest/gtest.h>

#include <map>

#include "catalogue_fixture.hpp"
#include "kavelon_domain/photo_key.hpp"

namespace kd = kavelon_domain;
using storage_test::CatalogueTest;

namespace {

// Records made here differ only in brightness and version, so a comparison shows which save is in
// the row.
kd::EditRecipeRecord record(float brightness, std::string version) {
    kd::EditRecipeRecord r;
    r.recipe.brightness = brightness;
    r.recipe.rotation_quarters = 1;
    r.source_version = std::move(version);
    return r;
}

class Recipes : public CatalogueTest {
protected:
    storage_test::LogCapture log;
};

TEST_F(Recipes, MissingRowIsNothingAndRemovingItSucceeds) {
    auto loaded = store->edit_recipe_inner(kd::PhotoId("none"));
    ASSERT_STORED(loaded);
    EXPECT_FALSE(loaded->has_value());
    ASSERT_STORED(store->remove_edit_recipe_inner(kd::PhotoId("none")));
}

TEST_F(Recipes, SavingTwiceKeepsOneRowWithTheSecondRecord) {
    const kd::PhotoId photo("local:abc/x.jpg");
    ASSERT_STORED(store->save_edit_recipe_inner(photo, record(0.25f, "v1")));
    // The time is set far back so that the second save shows a change even when both fall within
    // the same second.
    ASSERT_EQ(exec("UPDATE photo_edits SET updated_at = '2001-01-01T00:00:00Z'"), SQLITE_OK);
    ASSERT_STORED(store->save_edit_recipe_inner(photo, record(-0.5f, "rev-2")));
    EXPECT_EQ(value("SELECT COUNT(*) FROM photo_edits"), "1");
    EXPECT_EQ(value("SELECT source_version FROM photo_edits"), "rev-2");
    EXPECT_NE(value("SELECT updated_at FROM photo_edits"), "2001-01-01T00:00:00Z");
    EXPECT_EQ(value("SELECT recipe_json FROM photo_edits"), record(-0.5f, "rev-2").to_json());

    auto loaded = store->edit_recipe_inner(photo);
    ASSERT_STORED(loaded);
    // The first star unwraps the result and the second the optional record.
    EXPECT_EQ(**loaded, record(-0.5f, "rev-2"));
    ASSERT_STORED(store->remove_edit_recipe_inner(photo));
    EXPECT_EQ(value("SELECT COUNT(*) FROM photo_edits"), "0");
}

TEST_F(Recipes, UndecodableRowFailsItsOwnLoadButNotTheLoadOfAll) {
    ASSERT_STORED(store->save_edit_recipe_inner(kd::PhotoId("a"), record(0.1f, "1")));
    ASSERT_STORED(store->save_edit_recipe_inner(kd::PhotoId("c"), record(0.3f, "3")));
    const std::string secret = "local:/home/u/Private/b.jpg";
    ASSERT_EQ(exec("INSERT INTO photo_edits VALUES ('" + secret + "', '{not json', '', '')"), SQLITE_OK);
    // The number 7 stands where a recipe should be, a second kind of damage beside text that does
    // not parse.
    ASSERT_EQ(exec("INSERT INTO photo_edits VALUES ('d', 7, '', '')"), SQLITE_OK);

    auto single = store->edit_recipe_inner(kd::PhotoId(secret));
    ASSERT_FALSE(single.has_value());
    EXPECT_TRUE(single.error().display().starts_with("ошибка рецепта правок: ")) << single.error().display();

    auto all = store->all_edit_recipes_inner();
    ASSERT_STORED(all);
    std::map<std::string, kd::EditRecipeRecord> by_id;
    // Collected into a map so that the check does not depend on the order of the loaded recipes.
    for (auto& [id, r] : *all) by_id.emplace(id.text(), r);
    EXPECT_EQ(by_id.size(), 2u);
    EXPECT_EQ(by_id.at("a"), record(0.1f, "1"));
    EXPECT_EQ(by_id.at("c"), record(0.3f, "3"));

    std::vector<std::string> warnings;
    for (const auto& r : log.records()) {
        if (r.level == kavelon_log::Level::Warn) warnings.push_back(r.message);
    }
    // One warning for each damaged row. The capture also covers the single load above, which
    // reports by its return value.
    ASSERT_EQ(warnings.size(), 2u);
    // A photo id can hold a private path, so a warning names the photo by a token computed from
    // the id. The path itself must not appear in the log.
    const std::string token = kd::photo_key::path_token(std::string_view(secret));
    bool named = false;
    for (const auto& w : warnings) {
        EXPECT_EQ(w.find("Private"), std::string::npos) << w;
        // Either warning may come first, so it is enough that one of them carries the token.
        named |= w.find("photo=" + token) != std::string::npos;
    }
    EXPECT_TRUE(named);
}

class Settings : public CatalogueTest {};

TEST_F(Settings, AbsentEmptyAndOverwrittenValues) {
    auto absent = store->get_setting("never");
    ASSERT_STORED(absent);
    EXPECT_EQ(*absent, std::nullopt);

    ASSERT_STORED(store->set_setting("empty", ""));
    auto empty = store->get_setting("empty");
    ASSERT_STORED(empty);
    // An empty value is a stored value, distinct from the absent one above.
    EXPECT_EQ(*empty, std::optional<std::string>(""));

    ASSERT_STORED(store->set_setting("k", "1"));
    ASSERT_STORED(store->set_setting("k", "второе"));
    // Columns are joined with a bar, so one element means one row: the second value replaced the
    // first.
    EXPECT_EQ(rows("SELECT key, value FROM app_settings WHERE key = 'k'"),
              std::vector<std::string>{"k|второе"});
    EXPECT_EQ(*store->get_setting("k"), std::optional<std::string>("второе"));
}

}  // namespace
