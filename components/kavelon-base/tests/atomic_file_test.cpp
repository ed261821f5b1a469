#include "kavelon_base/atomic_file.hpp"
#include "kavelon_base/temp_dir.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {
std::string read_all(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}
}  // namespace

TEST(AtomicFile, ReplacesContentAndLeavesNoPart) {
    kavelon_base::TempDir dir;
    const auto file = dir / "state.ini";
    ASSERT_TRUE(kavelon_base::write_file_atomic(file, std::string_view("first")).has_value());
    ASSERT_TRUE(kavelon_base::write_file_atomic(file, std::string_view("second")).has_value());
    EXPECT_EQ(read_all(file), "second");
    EXPECT_FALSE(std::filesystem::exists(kavelon_base::part_path(file)));
}

TEST(AtomicFile, MissingFolderFailsAndKeepsNothing) {
    kavelon_base::TempDir dir;
    const auto file = dir / "missing" / "state.ini";
    auto result = kavelon_base::write_file_atomic(file, std::string_view("x"));
    ASSERT_FALSE(result.has_value());
    EXPECT_NE(result.error().find("cannot create temporary file"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(file));
}

TEST(AtomicFile, RenameFailureKeepsOldFileAndRemovesPart) {
    kavelon_base::TempDir dir;
    // A non-empty folder under the target name cannot be replaced by a file.
    const auto target = dir / "occupied";
    std::filesystem::create_directories(target / "child");
    auto result = kavelon_base::write_file_atomic(target, std::string_view("x"));
    ASSERT_FALSE(result.has_value());
    EXPECT_TRUE(std::filesystem::is_directory(target / "child"));
    EXPECT_FALSE(std::filesystem::exists(kavelon_base::part_path(target)));
}

TEST(AtomicFile, PlantedLinkAtPartIsNotFollowed) {
    kavelon_base::TempDir dir;
    const auto victim = dir / "victim";
    { std::ofstream(victim) << "keep"; }
    const auto file = dir / "out";
    std::filesystem::create_symlink(victim, kavelon_base::part_path(file));
    auto result = kavelon_base::write_file_atomic(file, std::string_view("new"));
    EXPECT_FALSE(result.has_value());
    EXPECT_EQ(read_all(victim), "keep");
}
