/*
 * Checks write_file_atomic against real temporary folders: a successful write replaces the
 * content, and a failed one reports its stage and leaves the folder as it was. Listing the folder
 * afterwards is what reveals a forgotten temporary file.
 */
#include "kavelon_base/atomic_file.hpp"
#include "kavelon_base/temp_dir.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;

// Binary mode keeps the bytes as they are on disk.
std::string read_all(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    return names;
}

}  // namespace

TEST(AtomicFile, ReplacesContentAndLeavesNoTemporary) {
    kavelon_base::TempDir dir;
    // The longest name a folder takes: a suffixed temporary would not fit.
    for (const std::string& name : {std::string("state.ini"), std::string(255, 'n')}) {
        const auto file = dir / name;
        ASSERT_TRUE(kavelon_base::write_file_atomic(file, std::string_view("first")).has_value());
        // The second write meets an existing file, so this covers replacement as well as creation.
        auto second = kavelon_base::write_file_atomic(file, std::string_view("second"));
        ASSERT_TRUE(second.has_value()) << second.error();
        EXPECT_EQ(read_all(file), "second");
        // Exactly one entry under the target name means that no temporary stayed behind.
        EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{name});
        // The next name must start from an empty folder, or the listing would hold two entries.
        fs::remove(file);
    }
}

TEST(AtomicFile, MissingFolderFailsAndKeepsNothing) {
    kavelon_base::TempDir dir;
    // The parent folder does not exist, so the failure comes before any content is written.
    const auto file = dir / "missing" / "state.ini";
    auto result = kavelon_base::write_file_atomic(file, std::string_view("x"));
    ASSERT_FALSE(result.has_value());
    EXPECT_NE(result.error().find("cannot create temporary file"), std::string::npos);
    EXPECT_FALSE(fs::exists(file));
}

TEST(AtomicFile, RenameFailureKeepsOldFileAndRemovesTemporary) {
    kavelon_base::TempDir dir;
    // A non-empty folder under the target name cannot be replaced by a file.
    const auto target = dir / "occupied";
    // The child makes the folder non-empty and also shows afterwards that the old content
    // survived.
    fs::create_directories(target / "child");
    auto result = kavelon_base::write_file_atomic(target, std::string_view("x"));
    ASSERT_FALSE(result.has_value());
    EXPECT_NE(result.error().find("cannot move file into place"), std::string::npos);
    EXPECT_TRUE(fs::is_directory(target / "child"));
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"occupied"});
}
