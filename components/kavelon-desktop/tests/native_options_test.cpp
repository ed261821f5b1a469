/*
 * Checks what the desktop program prepares or does around its window: window options and the state
 * file, icon decoding, clearing the preview cache, and the rule for web addresses. The tests use
 * real temporary folders, and failures are provoked by putting the wrong kind of file where
 * another is expected. Window tests also capture the log, since a silent success and a single
 * warning are part of the expected result.
 */
#include "kavelon_desktop/entry.hpp"
#include "kavelon_desktop/logger.hpp"
#include "kavelon_desktop/native_options.hpp"
#include "kavelon_desktop/platform.hpp"
#include "kavelon_base/temp_dir.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <future>

#include "captured_log.hpp"

namespace {

using kavelon_desktop::Renderer;

using kavelon_test::CapturedLog;

TEST_F(CapturedLog, WindowOptionsWithWritableDataFolder) {
    kavelon_base::TempDir dir;
    // Neither of these two folders exists yet, so the state file can appear only if both are
    // created on the way.
    const auto data = dir / "nested" / "kavelon";
    const auto o = kavelon_desktop::native_options(Renderer::OpenGl, data);
    EXPECT_EQ(o.title, "Kavelon 1.507.0");
    EXPECT_EQ(std::pair(o.width, o.height), std::pair(1280, 800));
    EXPECT_EQ(std::pair(o.min_width, o.min_height), std::pair(800, 600));
    EXPECT_EQ(o.renderer, Renderer::OpenGl);
    EXPECT_TRUE(o.persist_window);
    ASSERT_TRUE(o.persistence_path);
    EXPECT_EQ(*o.persistence_path, data / "window-state.ini");
    EXPECT_TRUE(std::filesystem::exists(*o.persistence_path)) << "parents and the file are created";
    ASSERT_TRUE(o.icon);
    EXPECT_EQ(o.icon->width, 512);
    EXPECT_EQ(o.icon->height, 512);
    // Four bytes per pixel with no row padding, which makes 1,048,576 bytes.
    EXPECT_EQ(o.icon->rgba.size(), 512u * 512u * 4u);
    EXPECT_EQ(printed(), "");
}

TEST_F(CapturedLog, ExistingStateIsNotTruncated) {
    kavelon_base::TempDir dir;
    const std::string stored = "[Kavelon][Window]\nSize=900,700\n";
    {
        // The inner block closes the stream, so the text has left its buffer before the options
        // code opens the same file.
        std::ofstream(dir / "window-state.ini") << stored;
    }
    kavelon_desktop::native_options(Renderer::Gpu, dir.path());
    EXPECT_EQ(std::filesystem::file_size(dir / "window-state.ini"), stored.size());
}

TEST_F(CapturedLog, UnwritableStateFileTurnsPersistenceOffWithOneWarning) {
    kavelon_base::TempDir dir;
    // A folder in the file's place cannot be opened for writing, even by root.
    std::filesystem::create_directories(dir / "window-state.ini");
    const auto o = kavelon_desktop::native_options(Renderer::Gpu, dir.path());
    EXPECT_FALSE(o.persist_window);
    EXPECT_FALSE(o.persistence_path);
    const std::string log = printed();
    // The comparison stops at the opening bracket, which leaves the text inside free to vary; the
    // check on the folder's path below still applies to it.
    EXPECT_TRUE(log.starts_with("[WARN kavelon] состояние окна не сохранится: каталог данных недоступен для записи ("))
        << log;
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1);
    EXPECT_EQ(log.find(dir.path().string()), std::string::npos) << "no paths in log records";
}

// Opening a FIFO for writing normally blocks until someone opens it for reading, and here nobody
// does. The call therefore runs on its own thread, so that a hang becomes a failure after 20
// seconds.
TEST_F(CapturedLog, StateFileThatIsAFifoNeverBlocksTheStart) {
    kavelon_base::TempDir dir;
    const auto file = dir / "window-state.ini";
    ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
    auto starting = std::async(std::launch::async, [&] { return kavelon_desktop::native_options(Renderer::Gpu, dir.path()); });
    // If the call is stuck, opening the read end lets the blocked writer go on. Without that,
    // `get` below would wait forever and the test run with it.
    if (starting.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        ADD_FAILURE() << "the start waits for a reader of the FIFO";
        ::close(::open(file.c_str(), O_RDONLY | O_NONBLOCK));
    }
    const auto o = starting.get();
    EXPECT_FALSE(o.persist_window);
    EXPECT_TRUE(printed().starts_with("[WARN kavelon] состояние окна не сохранится"));
}

// A missing data folder is not treated like an unwritable one: persistence stays on, only the path
// is left empty, and nothing is logged.
TEST_F(CapturedLog, NoDataFolderKeepsPersistenceOnInDefaultPlace) {
    const auto o = kavelon_desktop::native_options(Renderer::Gpu, std::nullopt);
    EXPECT_TRUE(o.persist_window);
    EXPECT_FALSE(o.persistence_path);
    EXPECT_EQ(printed(), "");
}

TEST(Icon, UndecodableBytesGiveNoIcon) {
    // The bytes begin like a PNG signature and then depart from it, so looking at the first four
    // alone would not be enough to reject them.
    const std::uint8_t junk[] = {0x89, 'P', 'N', 'G', 0, 1, 2};
    EXPECT_FALSE(kavelon_desktop::decode_icon(junk));
    EXPECT_FALSE(kavelon_desktop::decode_icon({}));
}

// Removes the variables that can lead to a data folder, so the cache tests never clear the one
// belonging to whoever runs them. The saved values are put back afterwards.
class Env : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"KAVELON_DATA_DIR", "XDG_DATA_HOME", "HOME"}) {
            // The value is copied into a string before the variable is removed, as the pointer
            // from `getenv` may not outlive that.
            if (const char* v = std::getenv(name)) saved_.emplace_back(name, v);
            ::unsetenv(name);
        }
    }
    void TearDown() override {
        for (const auto& [k, v] : saved_) ::setenv(k.c_str(), v.c_str(), 1);
    }
    std::vector<std::pair<std::string, std::string>> saved_;
};

TEST_F(Env, ClearCacheWithoutDataFolderPrintsOneLine) {
    testing::internal::CaptureStderr();
    kavelon_desktop::clear_preview_cache();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Kavelon: каталог данных не определён, кэш превью не очищен.\n");
}

TEST_F(Env, ClearCacheOfAnEmptyStore) {
    kavelon_base::TempDir dir;
    ::setenv("KAVELON_DATA_DIR", dir.path().c_str(), 1);
    testing::internal::CaptureStderr();
    kavelon_desktop::clear_preview_cache();
    const std::string out = testing::internal::GetCapturedStderr();
    // Only the count of removed files is fixed here; the bracketed part may vary.
    EXPECT_TRUE(out.starts_with("Kavelon: кэш превью очищен: удалено файлов 0 (")) << out;
    EXPECT_TRUE(out.ends_with(")\n")) << out;
}

TEST_F(Env, ClearCacheWithAnUnopenableStore) {
    kavelon_base::TempDir dir;
    // A plain file takes the name the preview folder needs, so the store cannot be opened. The
    // temporary stream closes at the end of this statement, before the cache is cleared.
    std::ofstream(dir / "previews") << "a file where the preview folder belongs";
    ::setenv("KAVELON_DATA_DIR", dir.path().c_str(), 1);
    testing::internal::CaptureStderr();
    kavelon_desktop::clear_preview_cache();
    const std::string out = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(out.starts_with("Kavelon: не удалось ")) << out;
    // One line break means the failure is reported once, on a single line.
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1);
}

TEST(WebAddress, OnlyHttpAndHttps) {
    struct Case {
        const char* url;
        bool ok;
    };
    const Case cases[] = {
        {"https://example.org/a?b=c", true}, {"HTTP://example.org", true}, {"http://", false},
        {"file:///etc/passwd", false},       {"javascript:alert(1)", false}, {"ftp://x", false},
        {"https://a b", false},              {"https://a\nb", false},        {"-https://x", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(kavelon_desktop::is_web_address(c.url), c.ok) << c.url;
    // The opener applies the scheme rule itself and returns false for a file address, so callers
    // get a refusal even without checking first.
    EXPECT_FALSE(kavelon_desktop::open_url("file:///etc/passwd"));
    EXPECT_FALSE(kavelon_desktop::reveal_folder("/definitely/not/here"));
}

}  // namespace
