/*
 * Checks how the self-test picks its images, from the rule for a single file name up to the choice
 * of a whole list. The option tests are plain tables of input and expected answer. The folder
 * tests build small trees in a temporary folder and compare exact, ordered path lists. The last
 * test covers the fallback to the fixtures of the source tree when a named folder gives no images.
 */
#include "kavelon_desktop/self_test_images.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "kavelon_base/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using kavelon_desktop::PathList;

// Creates the parent folders as needed and writes one byte; the content is no real image, so the
// listings below are judged by path alone.
void touch(const fs::path& path) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "x";
}

TEST(SelfTestImages, ExtensionRule) {
    struct Case {
        const char* name;
        bool image;
    };
    // Case is ignored and the last extension decides. A leading dot alone starts no extension, so
    // ".jpg" is refused while "..jpg", whose stem is a single dot, is accepted.
    const Case cases[] = {
        {"a.jpg", true},      {"A.JPG", true},       {"b.JpEg", true},   {"c.png", true},
        {"d.WEBP", true},     {"dir/e.png", true},   {"..jpg", true},    {".jpg", false},
        {"x.jpg.txt", false}, {"raw.cr2", false},    {"noext", false},   {"trail.", false},
        {"..", false},        {"a.jp\xFFg", false},  {"a.gif", false},   {"a.jpgx", false},
    };
    for (const auto& c : cases) EXPECT_EQ(kavelon_desktop::has_image_extension(c.name), c.image) << c.name;
}

TEST(SelfTestImages, ImagesOption) {
    using Args = std::vector<std::string>;
    struct Case {
        Args args;
        // No value stands for an unset variable, which is kept apart from one set to an empty
        // string; both lead to no folder.
        std::optional<std::string_view> env;
        std::optional<fs::path> expected;
    };
    const Case cases[] = {
        {{"kavelon", "--self-test-images", "/x"}, "/env", fs::path("/x")},
        {{"kavelon", "--self-test", "--self-test-images=/y"}, "/env", fs::path("/y")},
        // "=" and nothing: no folder, and the variable is not consulted.
        {{"kavelon", "--self-test-images="}, "/env", std::nullopt},
        // The option as the last argument leaves it to the variable.
        {{"kavelon", "--self-test-images"}, "/env", fs::path("/env")},
        {{"kavelon", "--self-test-images"}, std::nullopt, std::nullopt},
        {{"kavelon"}, "", std::nullopt},
        {{"kavelon"}, "/env", fs::path("/env")},
        // The first occurrence decides; the next argument is taken whatever it is.
        {{"kavelon", "--self-test-images=/a", "--self-test-images=/b"}, std::nullopt, fs::path("/a")},
        {{"kavelon", "--self-test-images", "--self-test", "--self-test-images=/b"}, std::nullopt,
         fs::path("--self-test")},
        {{"kavelon", "--self-test-images", ""}, "/env", std::nullopt},
        // Only whole options count, and never the program name.
        {{"kavelon", "--self-test-imagesX=/z"}, std::nullopt, std::nullopt},
        {{"--self-test-images=/p"}, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        // The label is the first argument after the program name, or the program name when it
        // stands alone.
        EXPECT_EQ(kavelon_desktop::self_test_images_path(c.args, c.env), c.expected)
            << (c.args.size() > 1 ? c.args[1] : c.args[0]);
    }
}

TEST(SelfTestImages, FolderListingIsOneLevelSortedAndIgnoresTypes) {
    kavelon_base::TempDir tmp;
    touch(tmp / "b.png");
    touch(tmp / "a.JPG");
    touch(tmp / "notes.txt");
    touch(tmp / ".jpg");
    touch(tmp / "sub.jpg" / "inner.png");
    touch(tmp / "album" / "c.webp");
    // The folder "sub.jpg" is listed because its name fits, but its content is not, and neither is
    // album/c.webp one level down. The order comes from the paths, not from the order of creation.
    const PathList expected = {tmp / "a.JPG", tmp / "b.png", tmp / "sub.jpg"};
    EXPECT_EQ(kavelon_desktop::image_files_in(tmp.path()), expected);
    EXPECT_TRUE(kavelon_desktop::image_files_in(tmp / "missing").empty());
}

TEST(SelfTestImages, WindowWalkReachesDirectSubfoldersAndSkipsLinks) {
    kavelon_base::TempDir tmp;
    touch(tmp / "top.png");
    touch(tmp / "album" / "inner.webp");
    touch(tmp / "album" / "deep" / "too-deep.jpg");
    touch(tmp / "sub.jpg" / "x.png");
    fs::create_symlink(tmp / "top.png", tmp / "link.png");
    fs::create_directory_symlink(tmp / "album", tmp / "linked-album");
    // Unlike the flat listing, this walk enters "sub.jpg" instead of returning it. Sorting covers
    // the whole path, so album/inner.webp comes before top.png; deep/too-deep.jpg is two folders
    // down and left out.
    const PathList expected = {tmp / "album" / "inner.webp", tmp / "sub.jpg" / "x.png", tmp / "top.png"};
    EXPECT_EQ(kavelon_desktop::resolve_window_self_test_images(tmp.path()), expected);
}

TEST(SelfTestImages, FixturesWhenTheNamedFolderYieldsNothing) {
    const PathList fixtures = kavelon_desktop::fixture_previews(KAVELON_SOURCE_ROOT);
    ASSERT_FALSE(fixtures.empty());
    // Compares the folders themselves, so two spellings of the same path still match.
    EXPECT_TRUE(fs::equivalent(kavelon_desktop::self_test_source_root(), KAVELON_SOURCE_ROOT));
    // No fixtures lie beside the test program, so the source tree's are used.
    EXPECT_EQ(kavelon_desktop::resolve_bundled_self_test_images(), fixtures);

    kavelon_base::TempDir tmp;
    // Two levels down is out of reach for the window walk as well as for the flat listing, so both
    // treat the folder as having no images.
    touch(tmp / "a" / "b" / "two-down.jpg");
    EXPECT_EQ(kavelon_desktop::resolve_window_self_test_images(tmp.path()), fixtures);
    EXPECT_EQ(kavelon_desktop::resolve_headless_self_test_images(tmp.path()), fixtures);
    EXPECT_EQ(kavelon_desktop::resolve_window_self_test_images(std::nullopt), fixtures);
    EXPECT_EQ(kavelon_desktop::resolve_headless_self_test_images(std::nullopt), fixtures);
    EXPECT_EQ(kavelon_desktop::resolve_headless_self_test_images(tmp / "missing"), fixtures);

    touch(tmp / "own.png");
    // One image directly in the folder is enough to replace the fixtures entirely; the two lists
    // are not merged.
    EXPECT_EQ(kavelon_desktop::resolve_headless_self_test_images(tmp.path()), PathList{tmp / "own.png"});
}

}  // namespace
