/*
 * Checks that a catalogue file of any version from 0 to 8, a new file or one with a negative
 * version ends up with the version 9 schema, and that a newer file is refused. Old files are built
 * by running the migration steps up to a version and setting user_version by hand; then the store
 * opens the file and a raw connection inspects it. The expected schema is a separate table of
 * columns and indices, so an error in a step cannot hide in the expectation.
 */
#include <sqlite3.h>

#include <gtest/gtest.h>

#include <map>

#include "kavelon_base/temp_dir.hpp"
#include "kavelon_storage/sqlite_local_store.hpp"
#include "storage_test_support.hpp"

namespace ks = kavelon_storage;
namespace sq = kavelon_storage::sqlite;
namespace fs = std::filesystem;
using storage_test::RawDb;
using Rows = std::vector<std::string>;

namespace {

// The schema of version 9, written out independently of the migration
// texts: per column "name|type|notnull|default|pk position".
const std::map<std::string, Rows> kColumns = {
    {"resources",
     {"remote_path|TEXT|1|NULL|1", "name|TEXT|1|NULL|0", "parent_path|TEXT|1|NULL|0", "media_type|TEXT|1|NULL|0",
      "mime_type|TEXT|0|NULL|0", "size_bytes|INTEGER|1|NULL|0", "disk_created_at|TEXT|0|NULL|0",
      "disk_modified_at|TEXT|0|NULL|0", "md5|TEXT|0|NULL|0", "preview_url|TEXT|0|NULL|0",
      "last_seen_at|TEXT|1|NULL|0"}},
    {"photo_metadata",
     {"remote_path|TEXT|1|NULL|1", "taken_at|TEXT|0|NULL|0", "date_source|TEXT|0|NULL|0",
      "gps_latitude|REAL|0|NULL|0", "gps_longitude|REAL|0|NULL|0", "exif_orientation|INTEGER|0|NULL|0",
      "width|INTEGER|0|NULL|0", "height|INTEGER|0|NULL|0", "source_version|TEXT|1|NULL|0",
      "extracted_at|TEXT|1|NULL|0"}},
    {"tags",
     {"id|TEXT|1|NULL|1", "name|TEXT|1|NULL|0", "name_normalized|TEXT|1|NULL|0", "color_r|INTEGER|1|NULL|0",
      "color_g|INTEGER|1|NULL|0", "color_b|INTEGER|1|NULL|0", "created_at|TEXT|1|NULL|0",
      "sort_order|INTEGER|1|0|0", "exported|INTEGER|1|1|0"}},
    {"photo_tags", {"photo_id|TEXT|1|NULL|1", "tag_id|TEXT|1|NULL|2", "assigned_at|TEXT|1|NULL|0"}},
    {"app_settings", {"key|TEXT|1|NULL|1", "value|TEXT|1|NULL|0"}},
    {"photo_edits",
     {"photo_id|TEXT|1|NULL|1", "recipe_json|TEXT|1|NULL|0", "source_version|TEXT|1|NULL|0",
      "updated_at|TEXT|1|NULL|0"}},
    {"photo_fingerprint",
     {"photo_id|TEXT|1|NULL|1", "size|INTEGER|1|NULL|0", "modified|INTEGER|1|NULL|0", "name|TEXT|1|NULL|0"}},
    {"delivery_queue",
     {"session_key|TEXT|1|NULL|1", "fingerprint|TEXT|1|NULL|0", "created_at|INTEGER|1|NULL|0",
      "ttl_seconds|INTEGER|1|NULL|0", "status|TEXT|1|NULL|0", "items_json|TEXT|1|NULL|0"}},
};

// Named indices: "name|table" and their key columns "column|descending".
const std::map<std::string, std::pair<std::string, Rows>> kIndices = {
    {"idx_delivery_queue_created_at", {"delivery_queue", {"created_at|1"}}},
    {"idx_photo_fingerprint_media", {"photo_fingerprint", {"size|0", "modified|0", "name|0"}}},
    {"idx_photo_tags_tag_id", {"photo_tags", {"tag_id|0"}}},
    {"idx_resources_parent_path", {"resources", {"parent_path|0"}}},
};

void expect_version_9_schema(RawDb& raw) {
    EXPECT_EQ(raw.value("PRAGMA user_version"), "9");
    // A std::map iterates in name order, the same order the query asks for. The lists must be
    // equal, so a leftover table from a step fails as well as a missing one.
    Rows tables;
    for (const auto& [name, cols] : kColumns) tables.push_back(name);
    EXPECT_EQ(raw.rows("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"), tables);
    for (const auto& [table, cols] : kColumns) {
        // COALESCE makes a column without default read NULL as text, and the column order is
        // checked too, since inserts without a column list depend on it.
        EXPECT_EQ(raw.rows("SELECT name, type, \"notnull\", COALESCE(dflt_value, 'NULL'), pk FROM "
                           "pragma_table_info('" + table + "') ORDER BY cid"),
                  cols)
            << table;
    }
    Rows index_names;
    for (const auto& [name, def] : kIndices) index_names.push_back(name + "|" + def.first);
    // Automatic indices, which SQLite makes for primary keys and unique constraints, are left out;
    // their names are not chosen by the schema.
    EXPECT_EQ(raw.rows("SELECT name, tbl_name FROM sqlite_master WHERE type = 'index' AND name NOT LIKE "
                       "'sqlite_autoindex_%' ORDER BY name"),
              index_names);
    for (const auto& [name, def] : kIndices) {
        EXPECT_EQ(raw.rows("SELECT name, \"desc\" FROM pragma_index_xinfo('" + name + "') WHERE key = 1 ORDER BY seqno"),
                  def.second)
            << name;
    }
    // The only unique constraint beyond primary keys.
    EXPECT_EQ(raw.rows("SELECT ii.name FROM pragma_index_list('tags') AS il, pragma_index_info(il.name) AS ii "
                       "WHERE il.\"unique\" = 1 AND il.origin = 'u'"),
              Rows{"name_normalized"});
    // The only foreign key of photo_tags leads to tags. None leads to resources, so a photo with
    // no resource row, such as local:p below, can be tagged.
    EXPECT_EQ(raw.rows("SELECT \"table\", \"from\", \"to\", on_delete FROM pragma_foreign_key_list('photo_tags')"),
              Rows{"tags|tag_id|id|CASCADE"});
    EXPECT_EQ(raw.rows("SELECT \"table\", \"from\", \"to\", on_delete FROM pragma_foreign_key_list('photo_metadata')"),
              Rows{"resources|remote_path|remote_path|CASCADE"});
}

// A catalogue left by an older release at `version`, built by its steps.
void make_catalogue_at(const fs::path& file, std::int64_t version) {
    RawDb raw(file);
    for (const auto& step : sq::MIGRATIONS) {
        if (step.version <= version) raw.exec(std::string(step.sql));
    }
    // The store picks its remaining steps by this number, so it must match the steps just run.
    raw.exec("PRAGMA user_version = " + std::to_string(version) + ";");
}

class Migration : public ::testing::Test {
protected:
    kavelon_base::TempDir dir;
    fs::path file = dir / "cache.db";
};

TEST_F(Migration, NewFileGetsTheFullSchema) {
    ASSERT_TRUE(ks::SqliteLocalStore::open_once(file).has_value());
    RawDb raw(file);
    expect_version_9_schema(raw);
}

class MigrationFrom : public Migration, public ::testing::WithParamInterface<int> {};

TEST_P(MigrationFrom, ReachesVersion9AndAcceptsWrites) {
    const int from = GetParam();
    make_catalogue_at(file, from);
    {
        // The inner block ends the lock first and then the store, so the raw connection below
        // meets a file the store has closed.
        auto store = ks::SqliteLocalStore::open_once(file);
        ASSERT_TRUE(store.has_value()) << store.error().display();
        auto locked = (*store)->connection();
        ASSERT_TRUE(locked.has_value());
        // Only tags names its columns, which leaves sort_order and exported to their defaults; the
        // other inserts need exactly the columns of version 9 in that order.
        const char* writes =
            "INSERT INTO tags (id, name, name_normalized, color_r, color_g, color_b, created_at) "
            "VALUES ('t1', 'A', 'a', 1, 2, 3, '2026-01-01T00:00:00Z');"
            "INSERT INTO photo_tags VALUES ('local:p', 't1', '2026-01-01T00:00:00Z');"
            "INSERT INTO app_settings VALUES ('k', 'v');"
            "INSERT INTO photo_edits VALUES ('local:p', '{}', '', '2026-01-01T00:00:00Z');"
            "INSERT INTO photo_fingerprint VALUES ('local:p', 10, 20, 'p.jpg');"
            "INSERT INTO delivery_queue VALUES ('s', 'f', 1, 2, 'done', '[]');";
        ASSERT_EQ(sqlite3_exec(locked->get(), writes, nullptr, nullptr, nullptr), SQLITE_OK)
            << sqlite3_errmsg(locked->get());
        // Foreign keys hold on the store's connection: the tag takes its assignment along.
        ASSERT_EQ(sqlite3_exec(locked->get(), "DELETE FROM tags", nullptr, nullptr, nullptr), SQLITE_OK);
    }
    RawDb raw(file);
    expect_version_9_schema(raw);
    EXPECT_EQ(raw.value("SELECT COUNT(*) FROM photo_tags"), "0");
    // The delivery row has no link to tags and shows that the writes did land, so the 0 above
    // comes from the cascade.
    EXPECT_EQ(raw.value("SELECT COUNT(*) FROM delivery_queue"), "1");
}

// The end of Range is excluded: the versions are 0 to 8.
INSTANTIATE_TEST_SUITE_P(Versions, MigrationFrom, ::testing::Range(0, 9),
                         [](const auto& info) {
                             std::string name = "v";
                             name += std::to_string(info.param);
                             return name;
                         });

TEST_F(Migration, Version4TagsGetSortOrderByNameAndExportedFlag) {
    make_catalogue_at(file, 4);
    {
        RawDb raw(file);
        // Inserted out of name order so that position by name differs from position by insertion:
        // a gets 0, b gets 1 and c gets 2. Seven values are enough, since version 4 has neither
        // sort_order nor exported.
        for (const char* n : {"b", "a", "c"}) {
            raw.exec(std::string("INSERT INTO tags VALUES ('id-") + n + "', '" + n + "', '" + n +
                     "', 0, 0, 0, '2026-01-01T00:00:00Z');");
        }
    }
    ASSERT_TRUE(ks::SqliteLocalStore::open_once(file).has_value());
    RawDb raw(file);
    EXPECT_EQ(raw.rows("SELECT name_normalized, sort_order, exported FROM tags ORDER BY rowid"),
              (Rows{"b|1|1", "a|0|1", "c|2|1"}));
}

TEST_F(Migration, Version2AssignmentsAreDroppedTagsKept) {
    make_catalogue_at(file, 2);
    {
        RawDb raw(file);
        // Photo and tag of the assignment both exist, so it is the upgrade that drops it and not a
        // dangling reference.
        raw.exec("INSERT INTO resources (remote_path, name, parent_path, media_type, size_bytes, last_seen_at) "
                 "VALUES ('/a.jpg', 'a.jpg', '/', 'image', 1, 'x');"
                 "INSERT INTO tags VALUES ('t', 'T', 't', 0, 0, 0, 'x');"
                 "INSERT INTO photo_tags VALUES ('/a.jpg', 't', 'x');");
    }
    ASSERT_TRUE(ks::SqliteLocalStore::open_once(file).has_value());
    RawDb raw(file);
    EXPECT_EQ(raw.value("SELECT COUNT(*) FROM photo_tags"), "0");
    EXPECT_EQ(raw.value("SELECT id FROM tags"), "t");
    EXPECT_EQ(raw.value("SELECT COUNT(*) FROM resources"), "1");
}

TEST_F(Migration, FailedStepLeavesNeitherItsChangesNorItsVersion) {
    make_catalogue_at(file, 5);
    {
        RawDb raw(file);
        // Takes the name of a table the next step wants to create, which makes that step fail.
        raw.exec("CREATE TABLE photo_edits (other TEXT);");
    }
    auto store = ks::SqliteLocalStore::open_once(file);
    ASSERT_FALSE(store.has_value());
    EXPECT_EQ(store.error().kind(), ks::StorageErrorKind::Sqlite);
    RawDb raw(file);
    // Still 5, so a later open starts again at the same step.
    EXPECT_EQ(raw.value("PRAGMA user_version"), "5");
    EXPECT_EQ(raw.rows("SELECT name FROM pragma_table_info('photo_edits')"), Rows{"other"});
    EXPECT_EQ(raw.value("SELECT COUNT(*) FROM sqlite_master WHERE name = 'photo_fingerprint'"), "0");
}

TEST_F(Migration, NewerVersionIsRefusedByMigrate) {
    RawDb raw(file);
    raw.exec("PRAGMA user_version = 10;");
    // Called on the bare connection, so the error is the one from migrate itself, before the
    // store's opening code can react to it.
    auto migrated = sq::migrate(raw.get());
    ASSERT_FALSE(migrated.has_value());
    EXPECT_EQ(migrated.error().detail(), "кэш новее ожидаемой схемы: 10 > 9");
    EXPECT_EQ(raw.value("SELECT COUNT(*) FROM sqlite_master"), "0");
}

TEST_F(Migration, NegativeVersionRunsEveryStep) {
    {
        RawDb raw(file);
        // Below the version of every step, so none is skipped.
        raw.exec("PRAGMA user_version = -3;");
    }
    ASSERT_TRUE(ks::SqliteLocalStore::open_once(file).has_value());
    RawDb raw(file);
    expect_version_9_schema(raw);
}

TEST_F(Migration, ReopeningVersion9ChangesNothing) {
    {
        auto store = ks::SqliteLocalStore::open_once(file);
        ASSERT_TRUE(store.has_value());
    }
    const std::string before = storage_test::read_bytes(file);
    {
        auto store = ks::SqliteLocalStore::open_once(file);
        ASSERT_TRUE(store.has_value());
    }
    // Comparing bytes rather than the schema also catches a write that leaves the same tables
    // behind.
    EXPECT_EQ(storage_test::read_bytes(file), before);
}

}  // namespace
