/*
 * Pins down how StorageError words each kind of failure, in two languages, and which failures
 * count as damage to the file itself. The errors are built through the static factories, so no
 * database is opened. display() and detail() are expected in Russian and so depend on the language
 * in force, while str_in() names English outright.
 */
#include "kavelon_storage/storage_error.hpp"

#include <sqlite3.h>

#include <gtest/gtest.h>

#include "kavelon_i18n/keys.hpp"

using kavelon_storage::StorageError;

TEST(StorageError, DisplayTexts) {
    EXPECT_EQ(StorageError::sqlite(SQLITE_BUSY, "database is locked").display(), "ошибка SQLite: database is locked");
    // The tail after the colon is the standard library's text for the error code, so it stays
    // English inside a Russian sentence.
    EXPECT_EQ(StorageError::io(std::make_error_code(std::errc::no_space_on_device)).display(),
              "ошибка файловой системы: No space left on device");
    EXPECT_EQ(StorageError::corrupt(i18n::Message(i18n::keys::connection_lock_damaged)).display(),
              "не удалось восстановить повреждённый кэш: блокировка соединения повреждена");
    EXPECT_EQ(StorageError::no_data_dir().display(), "не удалось определить каталог данных kavelon");
    EXPECT_EQ(StorageError::invalid_backup("x").display(), "файл не является корректной резервной копией: x");
    EXPECT_EQ(StorageError::recipe("y").display(), "ошибка рецепта правок: y");
}

// The store's own texts are kept as keys, so the whole text reads in the
// language it is shown in, not only the kind's words.
TEST(StorageError, TheCarriedTextOfTheStoreFollowsTheLanguage) {
    const StorageError lock = StorageError::corrupt(i18n::Message(i18n::keys::connection_lock_damaged));
    EXPECT_EQ(lock.message().str_in(i18n::Lang::En), "the damaged cache could not be restored: the connection lock is damaged");
    EXPECT_EQ(lock.detail(), "блокировка соединения повреждена");
    // SQLite's own text is carried as a plain string, so only the words for the kind change with
    // the language.
    const StorageError busy = StorageError::sqlite(SQLITE_BUSY, "database is locked");
    EXPECT_EQ(busy.message().str_in(i18n::Lang::En), "SQLite error: database is locked");
    EXPECT_EQ(busy.detail(), "database is locked");
}

TEST(StorageError, OnlyUnreadableFilesCountAsDamage) {
    struct Case {
        int code;
        bool damaged;
    };
    // An extended code holds its primary code in the low byte: SQLITE_CORRUPT_INDEX is 779, and
    // 779 & 255 is 11, SQLITE_CORRUPT. Both must give the same answer.
    const Case cases[] = {
        {SQLITE_CORRUPT, true},         {SQLITE_CORRUPT_INDEX, true}, {SQLITE_NOTADB, true},
        {SQLITE_BUSY, false},           {SQLITE_BUSY_SNAPSHOT, false}, {SQLITE_LOCKED, false},
        {SQLITE_PERM, false},           {SQLITE_READONLY, false},     {SQLITE_CANTOPEN, false},
        {SQLITE_FULL, false},           {SQLITE_IOERR_WRITE, false},  {SQLITE_IOERR_SHORT_READ, false},
        {SQLITE_NOMEM, false},          {SQLITE_ERROR, false},        {SQLITE_AUTH, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(StorageError::sqlite(c.code, "m").file_damaged(), c.damaged) << sqlite3_errstr(c.code);
    }
    // The same text gives opposite answers through damaged() and corrupt(), so the flag follows
    // the factory and not the wording.
    EXPECT_TRUE(StorageError::damaged(i18n::Message::verbatim("x")).file_damaged());
    EXPECT_FALSE(StorageError::corrupt(i18n::Message::verbatim("x")).file_damaged());
    EXPECT_FALSE(StorageError::io(std::make_error_code(std::errc::too_many_files_open)).file_damaged());
    EXPECT_FALSE(StorageError::no_data_dir().file_damaged());
}
