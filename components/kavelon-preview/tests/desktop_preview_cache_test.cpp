/*
 * Runs the on-disk preview cache in temporary folders, from storing and loading to eviction, and
 * opens it without a folder and with an index that cannot be opened. The reveal tests replace PATH
 * around the call, so that xdg-open is either a script that records its arguments or not to be
 * found.
 */
#include "kavelon_preview/desktop_preview_cache.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "kavelon_base/log_capture.hpp"
#include "kavelon_base/temp_dir.hpp"
#include "support.hpp"

namespace preview_test {
namespace {

TEST(DesktopPreviewCache, StoresLoadsMeasuresAndClears) {
    kavelon_base::TempDir dir;
    auto cache = preview_cache::open_preview_cache_in(dir.path());
    ASSERT_TRUE(cache);
    EXPECT_EQ(cache->locations(), (CacheLocations{dir / "previews.db", dir / "previews"}));

    const CachedPreview thumb{std::vector<std::uint8_t>(100, 7), 0x1122334455667788, 320, 213};
    const CachedPreview full{std::vector<std::uint8_t>(300, 9), 42, 2560, 1707};
    cache->store(0xFEDC, PreviewSize::Thumbnail, thumb);
    cache->store(0xFEDC, PreviewSize::Full, full);
    EXPECT_EQ(cache->load(0xFEDC, PreviewSize::Thumbnail), thumb);
    EXPECT_EQ(cache->load(0xFEDC, PreviewSize::Full), full);
    EXPECT_EQ(cache->load(0xFEDC, PreviewSize::Medium), std::nullopt);

    // 100 bytes of thumbnail and 300 of full tier make 400 in two files.
    EXPECT_EQ(cache->usage(), (CacheUsage{100, 0, 0, 300, 400, 2}));
    cache->remove(0xFEDC, PreviewSize::Full);
    EXPECT_EQ(cache->load(0xFEDC, PreviewSize::Full), std::nullopt);
    // The full tier was removed above, so one entry is left to clear.
    EXPECT_EQ(cache->clear(), (CacheClearOutcome{1, 0}));
    EXPECT_EQ(cache->usage(), CacheUsage{});
}

TEST(DesktopPreviewCache, EvictsToBudgetLeastRecentlyUsedFirst) {
    kavelon_base::TempDir dir;
    auto cache = preview_cache::open_preview_cache_in(dir.path());
    ASSERT_TRUE(cache);
    for (std::uint64_t key = 1; key <= 3; ++key) {
        cache->store(key, PreviewSize::Medium, CachedPreview{std::vector<std::uint8_t>(1000, 1), 0, 1, 1});
    }
    // Three entries of 1000 bytes make 3000; dropping one leaves 2000, which fits in 2500, so a
    // single eviction is enough.
    EXPECT_EQ(cache->evict_to_budget(2500), 1u);
    EXPECT_EQ(cache->usage()->files, 2u);
    // The entries were stored a moment ago, so none is an hour old.
    EXPECT_EQ(cache->evict_stale(std::chrono::hours(1)), 0u);
    EXPECT_EQ(cache->cleanup(), 0u);
}

TEST(OpenPreviewCache, NoDataFolderOpensNothingSilently) {
    kavelon_log::LogCapture logs;
    EXPECT_EQ(preview_cache::open_preview_cache_in(std::nullopt), nullptr);
    EXPECT_TRUE(logs.records().empty());
}

TEST(OpenPreviewCache, UnopenableIndexLogsOneWarning) {
    kavelon_base::TempDir dir;
    // A folder where the index file should be cannot be opened as a database.
    std::filesystem::create_directories(dir / "previews.db" / "x");
    kavelon_log::LogCapture logs;
    EXPECT_EQ(preview_cache::open_preview_cache_in(dir.path()), nullptr);
    const auto records = logs.records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].level, kavelon_log::Level::Warn);
    EXPECT_EQ(records[0].target, "kavelon::preview_cache");
    EXPECT_TRUE(records[0].message.starts_with("превью-кэш не открыт: ")) << records[0].message;
}

TEST(RevealInFileManager, PassesThePathAsOneArgument) {
    kavelon_base::TempDir dir;
    const auto script = dir / "xdg-open";
    const auto out = dir / "args";
    {
        // The inner block closes the script before it is run: its text must be flushed, and Linux
        // refuses to execute a file still open for writing.
        std::ofstream s(script);
        // Each argument goes on a line of its own. The rename at the end makes the file appear
        // complete, so the wait below cannot read half of it.
        s << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << out.native() << ".part'\n"
          << "mv '" << out.native() << ".part' '" << out.native() << "'\n";
    }
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    // Copied to a string because setenv may invalidate what getenv returned. The old folders stay
    // on the path, as the script needs mv.
    const std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", (dir.path().native() + ":" + old_path).c_str(), 1);
    preview_cache::reveal_in_file_manager("/tmp/a folder; rm -rf x $(true)");
    ::setenv("PATH", old_path.c_str(), 1);

    ASSERT_TRUE(wait_for([&] { return std::filesystem::exists(out); }));
    std::ifstream in(out);
    std::string all((std::istreambuf_iterator<char>(in)), {});
    // One unchanged line shows that the path was neither split at its spaces nor read by a shell.
    EXPECT_EQ(all, "/tmp/a folder; rm -rf x $(true)\n");
}

TEST(RevealInFileManager, MissingProgramIsIgnored) {
    const std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", "/nonexistent", 1);
    // The test passes if this call simply returns.
    preview_cache::reveal_in_file_manager("/tmp");
    ::setenv("PATH", old_path.c_str(), 1);
}

}  // namespace
}  // namespace preview_test
