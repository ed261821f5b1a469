/*
 * Follows a TempFile through its life: beside() creates it in the final path's folder, commit()
 * puts it in place of the final name, release() leaves it on disk, and otherwise the destructor
 * removes it. Each test works in its own TempDir and looks at the folder's contents, so a leftover
 * file shows up as an extra name.
 */
#include "kavelon_base/temp_file.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <set>

#include "kavelon_base/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using kavelon_base::TempFile;

std::string read_all(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::set<std::string> names_in(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
    return names;
}

// A failed ASSERT here returns only from this helper; the calling test is marked failed but
// carries on.
void put(TempFile& temp, std::string_view text) {
    ASSERT_TRUE(temp.file().write_all({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}));
}

TEST(TempFile, AShortHiddenNameBesideEvenTheLongestFinalName) {
    kavelon_base::TempDir dir;
    // 255 bytes is the usual limit for a file name on Linux, so a temporary name made by extending
    // the final one would be too long.
    const fs::path final_path = dir / std::string(255, 'f');
    std::ofstream(final_path) << "old";
    auto temp = TempFile::beside(final_path);
    ASSERT_TRUE(temp) << temp.error().message();
    EXPECT_EQ(temp->path().parent_path(), dir.path());
    const std::string name = temp->path().filename().string();
    EXPECT_TRUE(name.starts_with(".kavelon-") && name.ends_with(".part")) << name;
    // ".kavelon-" takes 9 characters and ".part" 5, which leaves 8 to tell one file from another.
    EXPECT_EQ(name.size(), 22u);
    EXPECT_EQ(read_all(final_path), "old");
    put(*temp, "new");
    ASSERT_TRUE(temp->commit());
    EXPECT_EQ(read_all(final_path), "new");
    EXPECT_EQ(names_in(dir.path()), std::set<std::string>{final_path.filename().string()});
}

TEST(TempFile, RemovedOnEveryWayOutButACommitOrARelease) {
    kavelon_base::TempDir dir;
    { auto dropped = TempFile::beside(dir / "a.jpg"); }
    EXPECT_TRUE(fs::is_empty(dir.path()));

    // A commit that cannot replace a non-empty folder leaves the folder.
    fs::create_directories(dir / "taken" / "child");
    {
        // Creating the temporary file succeeds, since it only needs the parent folder; the failure
        // comes at commit.
        auto refused = TempFile::beside(dir / "taken");
        ASSERT_TRUE(refused);
        EXPECT_FALSE(refused->commit());
    }
    EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"taken"});

    fs::path kept;
    {
        auto released = TempFile::beside(dir / "b.jpg");
        ASSERT_TRUE(released);
        kept = released->path();
        released->release();
    }
    EXPECT_TRUE(fs::exists(kept));
}

TEST(TempFile, MadeExclusivelyWithTheCallersMode) {
    kavelon_base::TempDir dir;
    // The mask applies to the whole process, so it is fixed for the two creations and restored
    // before any ASSERT can leave the test. A mask of 022 takes write access from group and
    // others, which does not affect 0600.
    const mode_t old_mask = ::umask(022);
    auto shared = TempFile::beside(dir / "photo.jpg");
    auto settings = TempFile::beside(dir / "state.ini", 0600);
    ::umask(old_mask);
    ASSERT_TRUE(shared && settings);
    EXPECT_NE(shared->path(), settings->path());
    struct stat st {};
    ASSERT_EQ(::stat(shared->path().c_str(), &st), 0);
    // Not mkstemp's 0600: a copied frame stays readable like its original.
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    ASSERT_EQ(::stat(settings->path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // A name already there is never opened: O_EXCL.
    EXPECT_FALSE(kavelon_base::NewFile::create(shared->path()));
}

TEST(TempFile, AMissingFolderIsAnError) {
    kavelon_base::TempDir dir;
    // The folder is not created on demand, so the error of the failed open is passed on.
    auto temp = kavelon_base::open_temp_in(dir / "missing");
    ASSERT_FALSE(temp);
    EXPECT_EQ(temp.error(), std::errc::no_such_file_or_directory);
}

}  // namespace
