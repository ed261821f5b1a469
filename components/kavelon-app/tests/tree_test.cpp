/*
 * Tests the directory tree at two levels: the state object, driven directly with made-up paths,
 * and the drawn panel, driven by frames, keys and clicks over real folders in a temporary
 * directory. In both, begin_loading hands out a number that a folder then waits for, and
 * finish_loading stores a listing or an error only under that number. The panel's listings run on
 * threads and are taken up while a frame is drawn, so the panel tests open a root and then call
 * settle before they look at its children.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "kavelon_app/chrome/directory_tree.hpp"
#include "kavelon_base/temp_dir.hpp"
#include "kavelon_base/worker.hpp"
#include "locate.hpp"
#include "support.hpp"

namespace {

namespace fs = std::filesystem;
using kavelon_app::DirectoryNode;
using kavelon_app::DirectoryTreeState;
using kavelon_settings::Key;
using kavelon_settings::Modifiers;

std::vector<DirectoryNode> nodes(std::initializer_list<fs::path> paths) {
    std::vector<DirectoryNode> out;
    for (const auto& p : paths) out.push_back({p, 0, false});
    return out;
}

TEST(TreeState, RefusesEveryPathOutsideItsRoot) {
    DirectoryTreeState tree("/a/b");
    // "/a/bc" begins with the text "/a/b" but lies beside it, so a plain string prefix test would
    // wrongly accept it.
    EXPECT_FALSE(tree.select("/a/bc"));
    EXPECT_FALSE(tree.set_focused("/a"));
    tree.toggle_expanded("/a/bc/d");
    EXPECT_FALSE(tree.begin_loading("/x"));
    // A refused call leaves no trace: the current folder, the focus and the expanded set stay as
    // built, and generation 0 shows that the refused begin_loading used up no number.
    EXPECT_EQ(tree.current, fs::path("/a/b"));
    EXPECT_FALSE(tree.focused);
    EXPECT_TRUE(tree.expanded.empty());
    EXPECT_EQ(tree.generation, 0u);
    // Selecting moves the focus along with the current folder.
    EXPECT_TRUE(tree.select("/a/b/c"));
    EXPECT_EQ(tree.focused, fs::path("/a/b/c"));
}

TEST(TreeState, KeepsOnlyTheListingOfTheNumberAFolderWaitsFor) {
    DirectoryTreeState tree("/r");
    EXPECT_FALSE(tree.finish_loading("/r", 1, nodes({"/r/x"}))) << "nothing was asked";
    const auto first = tree.begin_loading("/r");
    // Asking again while the first answer is still due replaces the awaited number, 1 by 2, so the
    // answer to 1 is refused below.
    const auto second = tree.begin_loading("/r");
    ASSERT_TRUE(first && second);
    EXPECT_EQ(*first, 1u);
    EXPECT_EQ(*second, 2u);
    EXPECT_FALSE(tree.finish_loading("/r", *first, nodes({"/r/old"})));
    EXPECT_FALSE(tree.loaded_children("/r"));
    EXPECT_TRUE(tree.finish_loading("/r", *second, nodes({"/r/new"})));
    ASSERT_TRUE(tree.loaded_children("/r"));
    EXPECT_EQ(*tree.loaded_children("/r"), nodes({"/r/new"}));
    // Once a listing is stored the folder waits for nothing, so even the right number is refused
    // and a late error cannot replace good children.
    EXPECT_FALSE(tree.finish_loading("/r", *second, std::unexpected(std::string("late")))) << "loaded already";
    // An awaited error is accepted just like a listing and is kept as Failed with its text.
    const auto third = tree.begin_loading("/r/new");
    EXPECT_TRUE(tree.finish_loading("/r/new", *third, std::unexpected(std::string("gone"))));
    EXPECT_EQ(*tree.children_state("/r/new"), kavelon_app::ChildrenState(kavelon_app::tree::Failed{"gone"}));
}

// /r with a and b; a holds a1 and a2. Returns the tree with /r and /r/a
// expanded and listed.
DirectoryTreeState walked_tree() {
    DirectoryTreeState tree("/r");
    tree.expanded = {"/r", "/r/a"};
    // The inner begin_loading runs first and supplies the number that finish_loading must match.
    tree.finish_loading("/r", *tree.begin_loading("/r"), nodes({"/r/a", "/r/b"}));
    tree.finish_loading("/r/a", *tree.begin_loading("/r/a"), nodes({"/r/a/a1", "/r/a/a2"}));
    // b is listed but not expanded, so its child is known yet has no visible row; the row and
    // focus tests below both rely on that.
    tree.finish_loading("/r/b", *tree.begin_loading("/r/b"), nodes({"/r/b/hidden"}));  // collapsed
    return tree;
}

TEST(TreeState, VisibleRowsFollowExpandedListedFoldersInOrder) {
    const auto tree = walked_tree();
    // Rows run depth first: the children of a come before its sibling b.
    EXPECT_EQ(tree.visible_rows(), (std::vector<fs::path>{"/r", "/r/a", "/r/a/a1", "/r/a/a2", "/r/b"}));
}

// The focus before the move, the number of rows to move by, and the focus expected afterwards.
struct FocusCase {
    std::optional<fs::path> focused;
    std::int64_t delta;
    fs::path expected;
};

TEST(TreeState, FocusMovesOverVisibleRowsAndStopsAtTheEnds) {
    // The five visible rows are /r, a, a1, a2 and b. Without a focus, +1 enters at the first row
    // and -1 at the last. From a1 at index 2, +10 would give 12 and is held at index 4, b. A focus
    // on the hidden row counts as no focus, so +1 gives /r.
    const FocusCase cases[] = {
        {std::nullopt, 1, "/r"},       {std::nullopt, -1, "/r/b"},   {fs::path("/r/a"), 1, "/r/a/a1"},
        {fs::path("/r/b"), 1, "/r/b"}, {fs::path("/r"), -1, "/r"},   {fs::path("/r/b/hidden"), 1, "/r"},
        {fs::path("/r/a/a1"), 10, "/r/b"},
    };
    for (const auto& c : cases) {
        auto tree = walked_tree();
        tree.focused = c.focused;
        // True is returned even where the focus stays put, as for b with +1.
        EXPECT_TRUE(tree.move_focus(c.delta));
        EXPECT_EQ(tree.focused, c.expected) << c.focused.value_or("none") << " " << c.delta;
    }
    auto tree = walked_tree();
    EXPECT_TRUE(tree.focus_edge(true));
    EXPECT_EQ(tree.focused, fs::path("/r/b"));
    EXPECT_TRUE(tree.focus_edge(false));
    EXPECT_EQ(tree.focused, fs::path("/r"));
}

TEST(TreeState, TheParentIsNeverAboveTheRoot) {
    auto tree = walked_tree();
    // The current folder starts at the root, so there is no parent to go to and nothing changes.
    EXPECT_FALSE(tree.select_parent());
    EXPECT_EQ(tree.current, fs::path("/r"));
    tree.select("/r/a/a1");
    EXPECT_TRUE(tree.select_parent());
    EXPECT_EQ(tree.current, fs::path("/r/a"));
    EXPECT_EQ(tree.focused, fs::path("/r/a"));
}

TEST(LiesWithin, ComparesWholePathComponents) {
    // Path, root and the expected answer. A root written with a trailing slash still matches,
    // although std::filesystem gives "/a/b/" an extra empty component at its end.
    const std::tuple<const char*, const char*, bool> cases[] = {
        {"/a/b", "/a/b", true}, {"/a/b/c", "/a/b", true},  {"/a/bc", "/a/b", false},
        {"/a", "/a/b", false},  {"/a/b/c", "/a/b/", true}, {"/x/b", "/a/b", false},
    };
    for (const auto& [path, root, within] : cases) EXPECT_EQ(kavelon_app::lies_within(path, root), within) << path;
}

TEST(TreeState, RestoresOnlyExistingFoldersWithinItsRoot) {
    kavelon_base::TempDir dir;
    fs::create_directories(dir / "root/sub");
    // This folder exists and shares the text "root" with the tree's root, so its refusal can only
    // come from where it lies.
    fs::create_directories(dir / "rootless");
    DirectoryTreeState tree(dir / "root");
    EXPECT_TRUE(tree.restore_current(dir / "root/sub"));
    EXPECT_EQ(tree.current, dir / "root/sub");
    // A refused restore does not keep the earlier choice: current goes from root/sub back to the
    // root.
    EXPECT_FALSE(tree.restore_current(dir / "rootless"));
    EXPECT_EQ(tree.current, dir / "root");
    EXPECT_FALSE(tree.restore_current(dir / "root/gone"));
    EXPECT_EQ(tree.current, dir / "root");
}

// The panel at the left of the screen, with real listing threads.
class TreePanel : public app_test::AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        // Canonical, so that path comparisons do not depend on the temporary directory being
        // reached through a symbolic link.
        root = fs::canonical(dir.path()) / "shoot";
        for (const char* sub : {"b", "a/a1", ".dot", "c"}) fs::create_directories(root / sub);
        // One byte is no real image, yet both files are expected in the photo count, so counting
        // does not need readable image data.
        std::ofstream(root / "a" / "p1.jpg") << "x";
        std::ofstream(root / "a" / "p2.png") << "x";
        fs::create_directory_symlink(root / "a", root / "link");
    }
    void draw() { app->draw_directory_tree_panel(ui); }
    // Moves the UI clock on by a sixtieth of a second and draws the tree panel alone.
    void tree_frame() {
        time_ += 1.0 / 60.0;
        ui.set_time(time_);
        ui.frame([&] { draw(); });
    }
    // Frames until no listing is awaited.
    void settle() {
        // Each round draws before it looks, because a frame both starts listings and takes in
        // their results. A thousand rounds with a pause of 2 ms allow at least two seconds before
        // the test fails.
        for (int i = 0; i < 1000; ++i) {
            tree_frame();
            const auto& t = *app->sources.directory_tree;
            const bool waiting = std::any_of(t.children.begin(), t.children.end(), [](const auto& entry) {
                return std::holds_alternative<kavelon_app::tree::Loading>(entry.second);
            });
            if (!waiting) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        FAIL() << "a listing never arrived";
    }
    ImGuiWindow* panel() { return ImGui::FindWindowByName("kavelon_directory_tree"); }
    // The open panel is 220 wide, so x = 100 lies over it and x = 500 beside it.
    void over_panel(bool inside) { ui.set_mouse(inside ? ImVec2(100, 300) : ImVec2(500, 300), false); }
    void press(Key key) {
        ui.press(key);
        tree_frame();
    }
    kavelon_base::TempDir dir;
    fs::path root;
};

TEST_F(TreePanel, TheRootOpensWithItsLoadingLineThenListsDotFoldersButNoLinks) {
    app->open_folder_with_tree(root, ui, false);
    tree_frame();
    // Drawn expanded with its loading line in this very frame.
    EXPECT_TRUE(app->sources.directory_tree->expanded.contains(root));
    // The first request of a new tree has number 1.
    EXPECT_EQ(*app->sources.directory_tree->children_state(root), kavelon_app::ChildrenState(kavelon_app::tree::Loading{1}));
    EXPECT_EQ(app->chrome.tree_width, 220.0f);
    settle();
    const auto* children = app->sources.directory_tree->loaded_children(root);
    ASSERT_TRUE(children);
    std::vector<fs::path> listed;
    for (const auto& n : *children) listed.push_back(n.path);
    // The listing is ordered by name with the dot folder first; "link" is left out although it
    // leads to a folder.
    EXPECT_EQ(listed, (std::vector<fs::path>{root / ".dot", root / "a", root / "b", root / "c"}));
    // Index 1 is a, with two photos and the subfolder a1; index 2 is b, which is empty.
    EXPECT_EQ((*children)[1].photo_count, 2u);
    EXPECT_TRUE((*children)[1].has_children);
    EXPECT_FALSE((*children)[2].has_children);
}

TEST_F(TreePanel, ARootWithoutSubfoldersClosesThePanel) {
    app->open_folder_with_tree(root / "b", ui, false);
    tree_frame();
    // The panel is shown while the listing is still due, since only the result can tell that there
    // are no subfolders.
    EXPECT_NE(panel(), nullptr);
    settle();
    tree_frame();
    tree_frame();
    ASSERT_NE(panel(), nullptr);
    // Dear ImGui keeps a window object it no longer draws, so the pointer stays valid and the
    // Active flag tells whether the panel is shown.
    EXPECT_FALSE(panel()->Active) << "a root without subfolders needs no panel";
    EXPECT_EQ(app->chrome.tree_width, 0.0f);
}

TEST_F(TreePanel, CollapsingAndReopeningListsNothingAnew) {
    app->open_folder_with_tree(root, ui, false);
    settle();
    auto& tree = *app->sources.directory_tree;
    // Each accepted request raises the generation, so an equal value at the end means that no new
    // listing was asked for.
    const std::uint64_t asked = tree.generation;
    // The first round collapses the root and the second reopens it.
    for (int i = 0; i < 2; ++i) {
        ImGuiWindow* p = panel();
        ASSERT_NE(p, nullptr);
        // The root row's id is hashed from the window id and the folder name; rows below the root
        // have their full path hashed in between.
        const auto at = app_test::locate(ui, [&] { draw(); }, p->Rect(), app_test::item_id(p->ID, "shoot"));
        ASSERT_TRUE(at);
        // A double click on the root row.
        app_test::click(ui, [&] { draw(); }, *at);
        app_test::click(ui, [&] { draw(); }, *at);
    }
    EXPECT_TRUE(tree.expanded.contains(root));
    EXPECT_EQ(tree.generation, asked);
    EXPECT_TRUE(tree.loaded_children(root));
}

TEST_F(TreePanel, KeysMoveTheFocusAndOpenFoldersOnlyUnderThePointer) {
    app->open_folder_with_tree(root, ui, false);
    settle();
    auto& tree = *app->sources.directory_tree;
    // With the pointer beside the panel the arrow key must leave the focus unset.
    over_panel(false);
    press(Key::ArrowDown);
    EXPECT_FALSE(tree.focused);
    over_panel(true);
    press(Key::ArrowDown);
    press(Key::ArrowDown);
    press(Key::ArrowDown);
    // Three steps from no focus: the root, .dot, then a.
    EXPECT_EQ(tree.focused, root / "a");
    press(Key::Enter);
    EXPECT_EQ(tree.current, root / "a");
    EXPECT_EQ(app->sources.directory_tree->root, root) << "opened with the root kept";

    press(Key::ArrowRight);  // the children of "a" are not listed yet
    EXPECT_EQ(tree.current, root / "a");
    // Left goes to the parent and stops at the root; Right goes to the first listed child, here
    // .dot.
    press(Key::ArrowLeft);
    EXPECT_EQ(tree.current, root);
    press(Key::ArrowLeft);  // at the root
    EXPECT_EQ(tree.current, root);
    press(Key::ArrowRight);
    EXPECT_EQ(tree.current, root / ".dot");
    // No subfolder is expanded, so c is the last visible row.
    press(Key::End);
    EXPECT_EQ(tree.focused, root / "c");
    press(Key::Home);
    EXPECT_EQ(tree.focused, root);
}

TEST_F(TreePanel, ClickingAFolderOpensItAndKeepsTheTreeAndTheRecentList) {
    app->backends.settings.attach(std::make_unique<app_test::FakeSettings>(journal, std::map<std::string, std::string>{}));
    app->open_folder_with_tree(root, ui, false);
    settle();
    // A copy, so that a change made by the click would show in the comparison.
    const auto recent = app->sources.recent_folders;
    ImGuiWindow* p = panel();
    ASSERT_NE(p, nullptr);
    const fs::path b = root / "b";
    const auto at = app_test::locate(ui, [&] { draw(); }, p->Rect(), app_test::item_id(app_test::item_id(p->ID, b.string()), "b"));
    ASSERT_TRUE(at);
    app_test::click(ui, [&] { draw(); }, *at);
    const auto& tree = *app->sources.directory_tree;
    EXPECT_EQ(tree.current, b);
    EXPECT_EQ(tree.root, root);
    EXPECT_TRUE(tree.expanded.contains(root));
    EXPECT_EQ(app->sources.recent_folders, recent);
}

TEST_F(TreePanel, ExpandingAFolderListsItOnceAndAVanishedOneIsUnavailable) {
    app->open_folder_with_tree(root, ui, false);
    settle();
    ImGuiWindow* p = panel();
    ASSERT_NE(p, nullptr);
    // Removed after the root was listed, so the row is still drawn from the stored listing and
    // expanding it meets a missing folder.
    fs::remove_all(root / "a");
    const ImGuiID plus = app_test::item_id(app_test::item_id(p->ID, (root / "a").string()), "+");
    const auto at = app_test::locate(ui, [&] { draw(); }, p->Rect(), plus);
    ASSERT_TRUE(at);
    app_test::click(ui, [&] { draw(); }, *at);
    settle();
    const auto* state = app->sources.directory_tree->children_state(root / "a");
    ASSERT_NE(state, nullptr);
    EXPECT_TRUE(std::holds_alternative<kavelon_app::tree::Failed>(*state));
    // The folder stays expanded although its listing failed.
    EXPECT_TRUE(app->sources.directory_tree->expanded.contains(root / "a"));
}

TEST_F(TreePanel, AListingOfAnEarlierTreeIsDroppedThoughItsNumberMatches) {
    app->open_folder_with_tree(root / "a", ui, false);
    // Must come before the first frame, which starts the listing. The folder then stays in
    // Loading, so settle would fail here and the results are sent by hand.
    kavelon_base::worker::testing::refuse_next_spawns(1);  // its own listing never comes
    tree_frame();
    auto& tree = *app->sources.directory_tree;
    const kavelon_app::ChildrenState waiting = kavelon_app::tree::Loading{1};
    ASSERT_EQ(*tree.children_state(root / "a"), waiting);
    // Sent by a listing the tree rooted at `root` started before.
    (void)app->sources.tree_results.sender.send({root, root / "a", 1, nodes({root / "a" / "stale"})});
    // The folder and number 1 both fit the waiting request; only the tree root in the first field
    // differs, and that alone gets the listing dropped.
    tree_frame();
    EXPECT_EQ(*tree.children_state(root / "a"), waiting);
    (void)app->sources.tree_results.sender.send({root / "a", root / "a", 1, nodes({root / "a" / "a1"})});
    // The dropped message did not use up the request: the same number with the right root is
    // accepted.
    tree_frame();
    EXPECT_EQ(*tree.loaded_children(root / "a"), nodes({root / "a" / "a1"}));
}

}  // namespace
