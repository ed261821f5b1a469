/*
 * Builds real folder trees in temporary directories and compares what scan reports about them with
 * whole records, counts or error fields. The listing function takes the selected root first and
 * the folder to list second; both have to resolve, and the folder has to lie within the root,
 * before a list comes back. The count and mark in a listed record agree with what
 * summarise_directory returns for the same folder. Each test makes its own tree, so none depends
 * on another.
 */
#include <gtest/gtest.h>

#include "kavelon_base/temp_dir.hpp"
#include "kavelon_local/scan.hpp"
#include "test_files.hpp"

namespace {

using namespace kavelon_local;
using kavelon_local_test::write_file;
namespace fs = std::filesystem;

std::vector<std::string> names(const std::vector<LocalDirectory>& dirs) {
    std::vector<std::string> out;
    for (const auto& d : dirs) out.push_back(d.name);
    return out;
}

TEST(ChildDirectories, SortedByAsciiFoldedName) {
    kavelon_base::TempDir dir;
    // Folding turns B (42) into b (62), which puts a (61) first; plain byte order would begin with
    // B.
    for (const char* name : {"B", "a", "Ä", "äa", "Äb"}) fs::create_directory(dir / name);
    const auto children = scan::list_child_directories(dir.path(), dir.path());
    ASSERT_TRUE(children);
    // Non-ASCII capitals keep their case here: Ä (C3 84) sorts before ä (C3 A4).
    EXPECT_EQ(names(*children), (std::vector<std::string>{"a", "B", "Ä", "Äb", "äa"}));
}

TEST(ChildDirectories, CountsAndMarks) {
    kavelon_base::TempDir dir;
    const fs::path child = dir / "child";
    fs::create_directory(child);
    write_file(child / "x.jpg");
    write_file(child / ".y.jpg");
    write_file(child / "notes.txt");
    fs::create_symlink(child / "x.jpg", child / "z.jpg");
    fs::create_directory(child / "sub");
    write_file(child / "sub" / "deep.jpg");
    // A hidden folder is still listed, with its own images counted, whereas the hidden file .y.jpg
    // is left out of the count for child.
    fs::create_directory(dir / ".cache");
    write_file(dir / ".cache" / "a.png");
    write_file(dir / ".cache" / "b.webp");
    fs::create_directory_symlink(child, dir / "link-to-child");
    write_file(dir / "file.jpg");

    const auto children = scan::list_child_directories(dir.path(), dir.path());
    ASSERT_TRUE(children);
    ASSERT_EQ(children->size(), 2u);
    EXPECT_EQ((*children)[0], (LocalDirectory{fs::canonical(dir / ".cache"), ".cache", 2, false}));
    // x.jpg alone gives 1: .y.jpg is hidden, notes.txt is no image, z.jpg is a link and deep.jpg
    // lies one level further down. child holds the folder sub and is marked true; .cache holds
    // files alone and is marked false.
    EXPECT_EQ((*children)[1], (LocalDirectory{fs::canonical(child), "child", 1, true}));
    EXPECT_EQ(scan::summarise_directory(child), std::make_pair(true, std::uint64_t{1}));
    EXPECT_EQ(scan::summarise_directory(dir / "missing"), std::make_pair(false, std::uint64_t{0}));
}

TEST(ChildDirectories, ConfinedToTheRoot) {
    kavelon_base::TempDir dir;
    const fs::path root = dir / "root";
    fs::create_directories(root / "inside");
    fs::create_directories(dir / "outside");
    fs::create_directories(dir / "rootless");  // shares the root's name as a prefix

    const auto parent = scan::list_child_directories(root, dir.path());
    ASSERT_FALSE(parent);
    EXPECT_EQ(parent.error().kind, LocalSourceError::Kind::Canonicalize);
    // A folder that resolves but lies outside is reported by its canonical path; one that does not
    // resolve, as further down, is reported as it was passed in.
    EXPECT_EQ(parent.error().path, fs::canonical(dir.path()));
    EXPECT_EQ(parent.error().error, std::errc::permission_denied);
    EXPECT_EQ(parent.error().message(),
              "failed to canonicalize `" + fs::canonical(dir.path()).string() + "`: directory is outside the selected root");
    EXPECT_FALSE(scan::list_child_directories(root, dir / "rootless"));
    // The text begins with root yet resolves to its parent, so containment has to be tested on
    // resolved paths.
    EXPECT_FALSE(scan::list_child_directories(root, root / "inside" / ".." / ".."));

    EXPECT_TRUE(scan::list_child_directories(root, root / "inside"));
    EXPECT_TRUE(scan::list_child_directories(root.string() + "/", root / "inside"));

    const auto missing = scan::list_child_directories(root, root / "gone");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().kind, LocalSourceError::Kind::Canonicalize);
    EXPECT_EQ(missing.error().path, root / "gone");
    // The second argument exists here, so the reported path shows that the root was what failed.
    const auto no_root = scan::list_child_directories(dir / "no-root", root);
    ASSERT_FALSE(no_root);
    EXPECT_EQ(no_root.error().path, dir / "no-root");
}

TEST(CountSupportedImages, StopsAtTheLimit) {
    kavelon_base::TempDir dir;
    fs::create_directory(dir / "many");
    for (int i = 0; i < 100; ++i) write_file(dir / "many" / (std::to_string(i) + ".jpg"));
    fs::create_directory(dir / "two");
    write_file(dir / "two" / "a.png");
    write_file(dir / "two" / "b.WEBP");
    write_file(dir / "two" / ".c.jpg");
    write_file(dir / "two" / "d.txt");
    // The result is capped at the limit, so 4 here means at least four images, while 2 in the next
    // check is exact.
    EXPECT_EQ(scan::count_supported_images(dir / "many", 4), 4u);
    EXPECT_EQ(scan::count_supported_images(dir / "two", 4), 2u);
    EXPECT_EQ(scan::count_supported_images(dir / "two", 0), 0u);
    EXPECT_EQ(scan::count_supported_images(dir / "missing", 4), 0u);
}

}  // namespace
