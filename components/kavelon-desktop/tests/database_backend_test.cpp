/*
 * Exercises the database backend of the desktop program against a real SQLite store in a temporary
 * folder, with scripted dialogs in place of native ones. The dialogs replay answers pushed
 * beforehand and record each request, so a test first calls the backend and then inspects what the
 * user would have been shown. Texts are checked in Russian, the language in force by default here,
 * and in English, either within a language scope or by asking an error for its English form.
 */
#include "kavelon_desktop/database_backend.hpp"

#include <gtest/gtest.h>

#include "kavelon_base/temp_dir.hpp"
#include "kavelon_desktop/file_dialogs_scripted.hpp"
#include "kavelon_i18n/i18n.hpp"
#include "archive/desktop_archive.hpp"

namespace {

namespace fs = std::filesystem;
using kavelon_desktop::DesktopDatabase;
using kavelon_desktop::ScriptedFileDialogs;

class DatabaseBackend : public ::testing::Test {
protected:
    // Opening happens here and not in a constructor because ASSERT_TRUE needs a void function;
    // when it fails, the test body is not run.
    void SetUp() override {
        auto opened = kavelon_storage::SqliteLocalStore::open_once(dir / "cache.db");
        ASSERT_TRUE(opened.has_value()) << opened.error().display();
        store = *opened;
    }
    // Declared before the store and so destroyed after it: the fixture lets go of the database
    // before its folder is removed.
    kavelon_base::TempDir dir;
    std::shared_ptr<kavelon_storage::SqliteLocalStore> store;
    // Shared with the backend under test, so the test can push answers and read the recorded
    // requests through its own pointer.
    std::shared_ptr<ScriptedFileDialogs> dialogs = std::make_shared<ScriptedFileDialogs>();
};

TEST_F(DatabaseBackend, DialogsCarryTitlesSuggestedNameAndFilter) {
    // The injected clock stands still, which makes the suggested file name below exact.
    DesktopDatabase db(store, dialogs, [] { return std::int64_t{1767225600}; });
    dialogs->push_answer(dir / "out.sqlite");
    EXPECT_EQ(db.choose_backup_path(), dir / "out.sqlite");
    EXPECT_EQ(db.choose_restore_path(), std::nullopt);  // script ran out: cancelled

    const auto saves = dialogs->save_requests();
    ASSERT_EQ(saves.size(), 1u);
    EXPECT_EQ(saves[0].title, "Сохранить резервную копию базы");
    EXPECT_EQ(saves[0].suggested_name, "Kavelon-cache-1767225600.sqlite");
    ASSERT_EQ(saves[0].filters.size(), 1u);
    EXPECT_EQ(saves[0].filters[0].name, "SQLite");
    EXPECT_EQ(saves[0].filters[0].extensions, (std::vector<std::string>{"sqlite", "db"}));
    const auto opens = dialogs->open_requests();
    // The cancelled dialog is recorded too: a request counts when it is made, whatever the answer.
    ASSERT_EQ(opens.size(), 1u);
    EXPECT_EQ(opens[0].title, "Выберите резервную копию для восстановления");
    ASSERT_EQ(opens[0].filters.size(), 1u);
    EXPECT_EQ(opens[0].filters[0].extensions, (std::vector<std::string>{"sqlite", "db"}));
}

// The native dialogs speak the interface language, as the window does.
TEST_F(DatabaseBackend, DialogTitlesFollowTheInterfaceLanguage) {
    const fs::path folder = dir / "photos";
    kavelon_desktop::archive::DesktopArchive archive(dialogs);
    {
        // English holds to the end of this block only; the export after it must be back in
        // Russian, which shows that the title is chosen at each call and not when the archive
        // object is built.
        const i18n::ScopedLang english(i18n::Lang::En);
        DesktopDatabase db(store, dialogs);
        (void)db.choose_backup_path();
        (void)db.choose_restore_path();
        (void)archive.choose_destination("set.zip", folder);
    }
    (void)archive.choose_destination("set.zip", std::nullopt);
    // Backup and both exports share one list in call order: 0 is the backup, 1 the English export,
    // 2 the Russian one. The restore dialog is an open request and is recorded apart.
    const auto saves = dialogs->save_requests();
    ASSERT_EQ(saves.size(), 3u);
    EXPECT_EQ(saves[0].title, "Save a database backup");
    EXPECT_EQ(dialogs->open_requests().at(0).title, "Choose a backup to restore");
    EXPECT_EQ(saves[1].title, "Export selected as ZIP");
    EXPECT_EQ(saves[1].suggested_name, "set.zip");
    EXPECT_EQ(saves[1].current_folder, folder) << "the save dialog starts in the gallery's folder";
    EXPECT_EQ(saves[2].title, "Экспорт выбранных в ZIP");
    EXPECT_EQ(saves[2].current_folder, std::nullopt);
}

TEST_F(DatabaseBackend, BackupAndRestoreGoThroughTheStoreWithDisplayTexts) {
    DesktopDatabase db(store, dialogs);
    EXPECT_EQ(db.path(), dir / "cache.db");
    // The value is changed after the backup, so reading "saved" at the end proves that the restore
    // replaced the data, and that the store already open sees it without being opened again.
    ASSERT_TRUE(store->set_setting("k", "saved").has_value());
    ASSERT_TRUE(db.backup_to(dir / "b.sqlite").has_value());
    ASSERT_TRUE(store->set_setting("k", "later").has_value());
    ASSERT_TRUE(db.restore_from(dir / "b.sqlite").has_value());
    EXPECT_EQ(*store->get_setting("k"), std::optional<std::string>("saved"));

    // This is the very file the store has open, so it must be refused although it is a real
    // database.
    auto itself = db.restore_from(dir / "cache.db");
    ASSERT_FALSE(itself.has_value());
    EXPECT_EQ(itself.error(),
              "файл не является корректной резервной копией: нельзя восстановить базу из неё самой");
    // Whole in the other language as well, the store's own reason included.
    EXPECT_EQ(itself.error().str_in(i18n::Lang::En),
              "the file is not a valid backup: a database cannot be restored from itself");
}

TEST_F(DatabaseBackend, WithoutCatalogueEveryOperationAnswersTheOpenError) {
    const std::string open_error = "не удалось определить каталог данных kavelon";
    // The backend accepts an error in place of a store; it then has no path, and backup and
    // restore hand that error on.
    const kavelon_desktop::SharedCatalogue missing = std::unexpected(kavelon_storage::StorageError::no_data_dir());
    DesktopDatabase db(missing, dialogs);
    EXPECT_EQ(db.path(), std::nullopt);
    dialogs->push_answer(dir / "x.sqlite");
    EXPECT_EQ(db.choose_backup_path(), dir / "x.sqlite");  // the dialog still opens
    EXPECT_EQ(db.backup_to(dir / "x.sqlite").error(), open_error);
    // The file does not exist at this point, yet the answer is the open error: the missing
    // catalogue is reported ahead of any trouble with the file.
    EXPECT_EQ(db.restore_from(dir / "x.sqlite").error(), open_error);
    EXPECT_EQ(db.restore_from(dir / "x.sqlite").error().str_in(i18n::Lang::En),
              "the kavelon data folder could not be determined");
    // The refused backup must not leave an empty file behind at the chosen path.
    EXPECT_FALSE(fs::exists(dir / "x.sqlite"));
}

TEST(SuggestedBackupName, UsesWholeSeconds) {
    EXPECT_EQ(kavelon_desktop::suggested_backup_name(1767225600), "Kavelon-cache-1767225600.sqlite");
    EXPECT_EQ(kavelon_desktop::suggested_backup_name(0), "Kavelon-cache-0.sqlite");
}

}  // namespace
