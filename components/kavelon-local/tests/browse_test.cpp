/*
 * Exercises the browse functions against real temporary folders and the HOME variable. The listing
 * test checks filtering, order and the error for a missing folder, while the name tests pin the
 * ordering and the rule for plain names without touching the disk. The creation test checks both
 * the returned error and what exists on disk afterwards. HomeEnv saves and restores HOME around
 * the test that changes it.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "kavelon_base/temp_dir.hpp"
#include "kavelon_local/browse.hpp"
#include "test_files.hpp"

namespace {

using namespace kavelon_local;
using kavelon_local_test::write_file;
namespace fs = std::filesystem;

// Keeps the order of the paths, so one comparison checks both which entries were listed and how
// they were sorted.
std::vector<std::string> leaf_names(const std::vector<fs::path>& paths) {
    std::vector<std::string> out;
    for (const auto& p : paths) out.push_back(p.filename().string());
    return out;
}

TEST(BrowserListing, FoldersAndPhotosInNameOrder) {
    kavelon_base::TempDir dir;
    for (const char* name : {"B", "a", "Ä", "äa", "Äb", ".git"}) fs::create_directory(dir / name);
    for (const char* name : {"b.jpg", "A.jpg", "a.jpg", "c.txt", ".h.png"}) write_file(dir / name);
    // This name starts with a dot but is not valid UTF-8, so it checks that the browse listing
    // hides by the first character alone.
    write_file(dir / (std::string(".\xff") + ".jpg"));
    // Both links point at entries that would be listed themselves, so their absence shows that
    // links are left out whatever they lead to.
    fs::create_symlink(dir / "a.jpg", dir / "link.jpg");
    fs::create_directory_symlink(dir / "a", dir / "linkdir");

    const auto listing = browse::list_directory_entries(dir.path(), false);
    ASSERT_TRUE(listing);
    // Lower-cased, the last three are "ä", "äa" and "äb": the shortest comes first and the capital
    // in "Äb" plays no part.
    EXPECT_EQ(leaf_names(listing->directories), (std::vector<std::string>{"a", "B", "Ä", "äa", "Äb"}));
    EXPECT_EQ(leaf_names(listing->files), (std::vector<std::string>{"A.jpg", "a.jpg", "b.jpg"}));
    EXPECT_EQ(listing->files.front(), dir / "A.jpg");  // joined, not canonicalised

    const auto all = browse::list_directory_entries(dir.path(), true);
    ASSERT_TRUE(all);
    // The sixth directory is ".git"; "linkdir" is still absent.
    EXPECT_EQ(all->directories.size(), 6u);
    // Showing hidden entries adds ".h.png" and the non-UTF-8 name to the three photos; "c.txt" and
    // "link.jpg" stay out.
    EXPECT_EQ(all->files.size(), 5u);

    const auto missing = browse::list_directory_entries(dir / "missing", false);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().kind, LocalSourceError::Kind::ReadDirectory);
    EXPECT_EQ(missing.error().path, dir / "missing");
}

TEST(CompareNames, CaseFoldedThenBytes) {
    using browse::compare_names;
    // The parent folders differ, yet only the last components "a.jpg" and "B.jpg" decide.
    EXPECT_EQ(compare_names("/x/a.jpg", "/y/B.jpg"), std::strong_ordering::less);
    EXPECT_EQ(compare_names("/x/A.jpg", "/x/a.jpg"), std::strong_ordering::less);
    EXPECT_EQ(compare_names("/x/a.jpg", "/x/a.jpg"), std::strong_ordering::equal);
    EXPECT_EQ(compare_names("/x/äa", "/x/Äb"), std::strong_ordering::less);
    EXPECT_EQ(compare_names("/x/ab", "/x/a"), std::strong_ordering::greater);
    // The full mapping: İ lower-cases to i and a combining dot, so it sorts
    // after "i" alone.
    EXPECT_EQ(compare_names("/x/İ", "/x/i"), std::strong_ordering::greater);
    // A final capital sigma maps to σ like any other, never ς.
    EXPECT_EQ(compare_names("/x/ΑΣ", "/x/ας"), std::strong_ordering::greater);
    // The root has no final name, so these two are compared as whole paths.
    EXPECT_EQ(compare_names("/", "/x"), std::strong_ordering::less);
    EXPECT_EQ(compare_names("/a/..", "/a/b"), std::strong_ordering::less);
}

TEST(PlainName, OneOrdinaryComponent) {
    // " new " passes because this check does not trim; create_subdirectory does that before
    // calling it. "..a" passes because only the exact names "." and ".." are refused.
    for (const char* yes : {"photos 2024", "a.b", " new ", "..a", "ё"}) EXPECT_TRUE(browse::is_plain_subdirectory_name(yes)) << yes;
    for (const char* no : {"", ".", "..", "a/b", "a\\b", "/", "/abs"}) EXPECT_FALSE(browse::is_plain_subdirectory_name(no)) << no;
}

TEST(CreateSubdirectory, TrimsValidatesAndRefusesRepeats) {
    kavelon_base::TempDir dir;
    const auto made = browse::create_subdirectory(dir.path(), "  new \t");
    ASSERT_TRUE(made);
    EXPECT_EQ(*made, dir / "new");
    EXPECT_TRUE(fs::is_directory(dir / "new"));

    const auto again = browse::create_subdirectory(dir.path(), "new");
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().kind, LocalSourceError::Kind::AlreadyExists);
    EXPECT_EQ(again.error().message(), "directory already exists: `" + (dir / "new").string() + "`");

    // The last two become empty and "." only after trimming, and the errors must still show the
    // text as it was typed.
    for (const std::string bad : {"a/b", "..", "", "   ", " . "}) {
        const auto refused = browse::create_subdirectory(dir.path(), bad);
        ASSERT_FALSE(refused) << bad;
        EXPECT_EQ(refused.error().kind, LocalSourceError::Kind::InvalidName);
        EXPECT_EQ(refused.error().name, bad);
        EXPECT_EQ(refused.error().message(), "invalid directory name: `" + bad + "`");
    }

    const auto no_parent = browse::create_subdirectory(dir / "missing", "x");
    ASSERT_FALSE(no_parent);
    EXPECT_EQ(no_parent.error().kind, LocalSourceError::Kind::CreateDirectory);
    EXPECT_EQ(no_parent.error().path, dir / "missing" / "x");
    // The missing parent must not be created as a side effect.
    EXPECT_FALSE(fs::exists(dir / "missing"));

    // A NUL inside the name must not create the folder named by its first part.
    const auto nul = browse::create_subdirectory(dir.path(), std::string("ok\0evil", 7));
    ASSERT_FALSE(nul);
    EXPECT_FALSE(fs::exists(dir / "ok"));
}

// HOME belongs to the whole process, so the value found at the start is put back after each test,
// even when an assertion fails.
class HomeEnv : public testing::Test {
protected:
    void SetUp() override {
        if (const char* h = std::getenv("HOME")) saved_ = h;
    }
    void TearDown() override {
        if (saved_) {
            ::setenv("HOME", saved_->c_str(), 1);
        } else {
            ::unsetenv("HOME");
        }
    }
    // Empty means that HOME was not set, which TearDown restores by unsetting it; a HOME set to
    // empty text is kept as a value.
    std::optional<std::string> saved_;
};

TEST_F(HomeEnv, HomeAndShortcuts) {
    ::setenv("HOME", "/home/someone", 1);
    EXPECT_EQ(browse::browser_home(), fs::path("/home/someone"));
    EXPECT_EQ(browse::browser_shortcuts(), (std::vector<fs::path>{"/home/someone", "/"}));
    // An empty value and one that is not UTF-8 both fall back to "/", which also reduces the
    // shortcuts to a single entry.
    for (const char* unusable : {"", "/home/\xff"}) {
        ::setenv("HOME", unusable, 1);
        EXPECT_EQ(browse::browser_home(), fs::path("/"));
        EXPECT_EQ(browse::browser_shortcuts(), (std::vector<fs::path>{"/"}));
    }
    ::unsetenv("HOME");
    EXPECT_EQ(browse::browser_home(), fs::path("/"));
    ::setenv("HOME", "/", 1);
    // Here "/" comes from HOME itself and not from the fallback, and must still be listed once.
    EXPECT_EQ(browse::browser_shortcuts(), (std::vector<fs::path>{"/"}));
}

}  // namespace
