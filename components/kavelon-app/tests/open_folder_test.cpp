/*
 * Checks what opening a local folder stores, in which order, and what it leaves in the source, the
 * tree, the recent list and the status line. A recording settings backend appends each write to
 * the fixture's `writes`, which the tests compare as a whole or clear between two steps. The last
 * argument of open_folder_with_tree asks to keep the current tree's root, as when walking inside
 * the tree; without it the folder becomes a root of its own.
 */
#include <gtest/gtest.h>

#include "kavelon_base/temp_dir.hpp"
#include "kavelon_ui/log_buffer.hpp"
#include "support.hpp"

namespace {

namespace fs = std::filesystem;

// Every write as "key=value", in order; chosen keys fail.
class RecordingSettings final : public kavelon_settings::SettingsBackend {
public:
    // Keeps a reference to the caller's vector, which must outlive the backend.
    RecordingSettings(std::vector<std::string>& writes, std::set<std::string> failing)
        : writes_(writes), failing_(std::move(failing)) {}
    std::expected<std::optional<std::string>, std::string> get(std::string_view) override {
        // Success without a value: every key reads as never stored.
        return std::optional<std::string>{};
    }
    std::expected<void, std::string> set(std::string_view key, std::string_view value) override {
        // Recorded before the failure check, so failed attempts count as writes too.
        writes_.push_back(std::string(key) + "=" + std::string(value));
        if (failing_.contains(std::string(key))) return std::unexpected(std::string(key) + " broken");
        return {};
    }

private:
    std::vector<std::string>& writes_;
    std::set<std::string> failing_;
};

class OpenFolder : public app_test::AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        // Only the existing temporary directory is resolved here, since canonical() fails on a
        // missing path. Without it a link in the temporary path would make `root` differ from the
        // resolved paths the app stores.
        root = fs::canonical(dir.path()) / "shoot";
        fs::create_directories(root / "day1" / "morning");
        fs::create_directories(dir / "elsewhere");
    }
    // The object's end still writes (the usage flush): before `writes` goes.
    void TearDown() override {
        app.reset();
        AppFixture::TearDown();
    }
    // Call it before opening a folder, as earlier writes are not recorded. By default no key
    // fails.
    void attach(std::set<std::string> failing = {}) {
        app->backends.settings.attach(std::make_unique<RecordingSettings>(writes, std::move(failing)));
    }
    // The source must be set, because the optional is dereferenced unchecked; a source that is not
    // local gives an empty string.
    std::string source_root() const {
        const auto* local = std::get_if<kavelon_domain::LocalSource>(&*app->gallery.source);
        return local ? local->root : std::string();
    }
    // Encodes the list as it is now, so call it only after the open whose write is being checked.
    std::string recent_write() const {
        return "recent_folders=" + kavelon_settings::RecentFoldersSetting::encode(app->sources.recent_folders);
    }

    kavelon_base::TempDir dir;
    fs::path root;
    std::vector<std::string> writes;
};

TEST_F(OpenFolder, APathHoldingANulOpensNothingAndStoresNothing) {
    attach();
    // The explicit length matters: built from the literal alone, the string would end at the NUL
    // and be empty.
    const std::string nul("\0", 1);
    // Cut at the NUL, the first path would name the existing `root` and open the wrong folder; the
    // second would be an empty path.
    for (const fs::path& folder : {fs::path(root.string() + nul + "/day1"), fs::path(nul + "abc")}) {
        app->open_folder_with_tree(folder, ui, false);
        EXPECT_FALSE(app->gallery.source);
        EXPECT_FALSE(app->sources.directory_tree);
        EXPECT_EQ(app->chrome.status, "Failed to open the folder: Invalid argument");
    }
    app->activate_routing_folder(root.string() + nul + "/out");
    EXPECT_TRUE(app->exports.routing.folders.empty());
    EXPECT_TRUE(writes.empty());
    EXPECT_TRUE(app->sources.recent_folders.empty());
}

TEST_F(OpenFolder, StoresTheFolderAsGivenThenTheRecentListThenTheResolvedRoot) {
    attach();
    fs::create_directory_symlink(root, dir / "link");
    // The link's path differs from `root`, so the expected writes can tell the path as given from
    // the resolved one.
    const fs::path given = dir / "link";
    app->open_folder_with_tree(given, ui, false);
    EXPECT_EQ(writes, (std::vector<std::string>{"last_folder=" + given.string(), recent_write(),
                                                "local_root=" + root.string()}));
    ASSERT_EQ(app->sources.recent_folders.size(), 1u);
    EXPECT_EQ(app->sources.recent_folders[0].path, root.string());
    EXPECT_GT(app->sources.recent_folders[0].time, 0u);
    EXPECT_EQ(source_root(), root.string());
    ASSERT_TRUE(app->sources.directory_tree);
    EXPECT_EQ(app->sources.directory_tree->root, root);
    EXPECT_EQ(app->sources.directory_tree->current, root);
    // Focus is set only when the folder is reached through the tree, as the next test shows.
    EXPECT_FALSE(app->sources.directory_tree->focused);
    EXPECT_EQ(app->chrome.status, "Loading the gallery…");
    EXPECT_EQ(app->chrome.central_view, kavelon_domain::AppState::Gallery);
    EXPECT_TRUE(app->gallery.loading);
}

TEST_F(OpenFolder, WalkingTheTreeKeepsItsRootAndLeavesTheRecentListAlone) {
    attach();
    app->open_folder_with_tree(root, ui, false);
    // Serves as a marker: a rebuilt tree would have lost this entry.
    app->sources.directory_tree->expanded.insert(root);
    writes.clear();
    const auto recent = app->sources.recent_folders;
    app->open_folder_with_tree(root / "day1", ui, true);
    // Two writes instead of three: walking the tree skips the recent list, and the stored root
    // stays the tree's own.
    EXPECT_EQ(writes, (std::vector<std::string>{"last_folder=" + (root / "day1").string(), "local_root=" + root.string()}));
    EXPECT_EQ(app->sources.recent_folders, recent);
    const auto& tree = *app->sources.directory_tree;
    EXPECT_EQ(tree.root, root);
    EXPECT_EQ(tree.current, root / "day1");
    EXPECT_EQ(tree.focused, root / "day1");
    EXPECT_TRUE(tree.expanded.contains(root)) << "the tree was kept";
    EXPECT_EQ(source_root(), root.string()) << "photo keys stay relative to the tree's root";

    // The same subfolder through the browser: a tree of its own, first in
    // the recent list.
    writes.clear();
    app->open_folder_with_tree(root / "day1", ui, false);
    EXPECT_EQ(app->sources.directory_tree->root, root / "day1");
    EXPECT_EQ(app->sources.recent_folders.front().path, (root / "day1").string());
    EXPECT_EQ(writes.back(), "local_root=" + (root / "day1").string());
}

TEST_F(OpenFolder, KeepingTheRootOfAFolderOutsideItMakesANewTreeButNoRecentEntry) {
    attach();
    // A plain string prefix test would take it for a subfolder; the comparison has to go by path
    // components.
    fs::create_directories(dir / "shootings");  // "/…/shootings" is not inside "/…/shoot"
    app->open_folder_with_tree(root, ui, false);
    writes.clear();
    const fs::path outside = fs::canonical(dir / "shootings");
    app->open_folder_with_tree(outside, ui, true);
    EXPECT_EQ(app->sources.directory_tree->root, outside);
    EXPECT_EQ(source_root(), outside.string());
    EXPECT_EQ(writes, (std::vector<std::string>{"last_folder=" + outside.string(), "local_root=" + outside.string()}));
    EXPECT_EQ(app->sources.recent_folders.size(), 1u);
}

TEST_F(OpenFolder, AMissingFolderChangesNothingButTheStatusAndTheLog) {
    attach();
    app->open_folder_with_tree(root, ui, false);
    writes.clear();
    // A view other than the gallery, so that a failed open which still switched the view would
    // show.
    app->chrome.central_view = kavelon_domain::AppState::Comparing;
    // The log buffer is not reset for each test, so only the growth by one record is checked.
    const std::size_t logged = kavelon_ui::log_buffer::snapshot().size();
    app->open_folder_with_tree(dir / "gone", ui, false);
    EXPECT_EQ(app->chrome.status, "Failed to open the folder: No such file or directory");
    EXPECT_TRUE(writes.empty());
    EXPECT_EQ(app->sources.directory_tree->root, root);
    EXPECT_EQ(source_root(), root.string());
    EXPECT_EQ(app->chrome.central_view, kavelon_domain::AppState::Comparing);
    const auto records = kavelon_ui::log_buffer::snapshot();
    ASSERT_EQ(records.size(), logged + 1);
    EXPECT_EQ(records.back().target, "folder");
    EXPECT_EQ(records.back().message.find((dir / "gone").string()), std::string::npos) << "no paths in the log";
}

// The keys whose writes fail, and the status expected once the open returns.
struct FailureCase {
    std::set<std::string> failing;
    const char* status;
};

TEST_F(OpenFolder, TheStatusShowsTheLastFailedWriteAndTheLoadStartsAnyway) {
    // In the third row last_folder fails first and local_root later, and the later message
    // replaces the earlier one. The loading text appears only when no write failed.
    const FailureCase cases[] = {
        {{"last_folder"}, "Failed to save the folder: last_folder broken"},
        {{"recent_folders"}, "Failed to save the folder: recent_folders broken"},
        {{"last_folder", "local_root"}, "Failed to save the settings: local_root broken"},
        {{}, "Loading the gallery…"},
    };
    for (const auto& c : cases) {
        // A fresh app keeps one case's recent list and status out of the next. It has to come
        // before the clear, because the old app's end can still write into `writes`.
        app = std::make_unique<kavelon_app::KavelonApp>(app_test::environment({}));
        writes.clear();
        attach(c.failing);
        app->open_folder_with_tree(root, ui, false);
        EXPECT_EQ(app->chrome.status, c.status);
        EXPECT_EQ(writes.size(), 3u) << "every write is tried";
        EXPECT_TRUE(app->gallery.loading);
    }
}

TEST_F(OpenFolder, WithoutASettingsBackendNothingIsRemembered) {
    app->open_folder_with_tree(root, ui, false);
    // Without a backend even the list in memory stays empty, though the folder itself opens.
    EXPECT_TRUE(app->sources.recent_folders.empty());
    EXPECT_EQ(app->chrome.status, "Loading the gallery…");
    EXPECT_EQ(source_root(), root.string());
}

}  // namespace
