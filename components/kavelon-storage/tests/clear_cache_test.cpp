/*
 * Checks the message returned by clearing the preview store for a missing data folder, a filled
 * store and an unusable folder. The path formatter adds angle brackets, so the expected text shows
 * that the caller's formatter was used.
 */
#include "kavelon_storage/clear_cache.hpp"

#include <gtest/gtest.h>

#include "kavelon_base/temp_dir.hpp"
#include "kavelon_storage/preview_cache.hpp"
#include "storage_test_support.hpp"

namespace ks = kavelon_storage;
namespace fs = std::filesystem;

namespace {

// Built by appending: GCC 12 warns falsely (-Wrestrict) on "<" + std::string&&.
std::string shown(const fs::path& p) {
    std::string text = "<";
    text += p.string();
    text += ">";
    return text;
}

TEST(ClearPreviewStore, NoDataFolder) {
    EXPECT_EQ(ks::clear_preview_store(std::nullopt, shown),
              "Kavelon: каталог данных не определён, кэш превью не очищен.");
}

TEST(ClearPreviewStore, ClearsTheStoreOfTheDataFolder) {
    kavelon_base::TempDir dir;
    {
        // The scope ends the cache object before clearing starts, so the function works on a store
        // that is already on disk.
        auto cache = ks::PreviewCache::open(dir / "previews.db", dir / "previews");
        ASSERT_TRUE(cache.has_value());
        // Three different keys give three files, the number expected in the message.
        for (std::uint64_t k = 1; k <= 3; ++k) ASSERT_TRUE(cache->store(k, 0, {{1, 2, 3}, 1, 1, 0}).has_value());
    }
    EXPECT_EQ(ks::clear_preview_store(dir.path(), shown),
              "Kavelon: кэш превью очищен: удалено файлов 3 (<" + (dir / "previews").string() + ">)");
    // Reopened to compare both sides: the recorded usage and the folder must be empty.
    auto cache = ks::PreviewCache::open(dir / "previews.db", dir / "previews");
    ASSERT_TRUE(cache.has_value());
    EXPECT_EQ(cache->usage().value().count, 0u);
    EXPECT_TRUE(storage_test::names_in(dir / "previews").empty());
}

TEST(ClearPreviewStore, UnusableDataFolderGivesOpenError) {
    kavelon_base::TempDir dir;
    // A plain file stands where the folder should be, so nothing can be created beneath it.
    storage_test::write_bytes(dir / "file", "x");
    const std::string text = ks::clear_preview_store(dir / "file", shown);
    EXPECT_TRUE(text.starts_with("Kavelon: не удалось открыть кэш превью: ошибка файловой системы: ")) << text;
}

}  // namespace
