/*
 * Checks the text rules that turn tags, a root name, a print format and a file name into export
 * folders and names. The rules build on each other: one component is cleaned first, a tag is then
 * split into such components, and whole folders are put together from root, format, orientation
 * and tags. The tests work on strings alone, with no gallery and no disk. Table rows use EXPECT
 * with the input printed, so one wrong row does not hide the others.
 */
#include "kavelon_export/layout.hpp"

#include <gtest/gtest.h>

#include "kavelon_export/edited_copy.hpp"

namespace {

using kavelon_export::Orientation;
namespace routing = kavelon_export::routing;
namespace export_plan = kavelon_export::export_plan;

// No component at all is nullopt, not an empty string, so a caller can leave the level out. A tab
// at the end of "  Trips \t" vanishes while the one inside "a\tb" becomes an underscore, so the
// outer blanks must go before control characters are replaced. U+0085 takes two bytes yet gives
// one underscore, so replacement goes by character.
TEST(SanitizeComponent, MakesOneSafeFolderName) {
    const struct {
        std::string text;
        std::optional<std::string> component;
    } cases[] = {
        {"Family", "Family"},
        {"  Trips \t", "Trips"},
        {"a/b", "a_b"},
        {"../x", ".._x"},
        {"a\\b:c*d?e\"f<g>h|i", "a_b_c_d_e_f_g_h_i"},
        {"a\tb", "a_b"},
        {"x\x7Fy", "x_y"},
        {"x\xC2\x85y", "x_y"},  // U+0085, a C1 control
        {"report...", "report"},
        {"report. .", "report."},  // trailing dots, then the space; the inner dot stays
        {" . ", std::nullopt},
        {"..", std::nullopt},
        {"...", std::nullopt},
        {"", std::nullopt},
        {"\xE3\x80\x80", std::nullopt},  // ideographic space only
        {"CON", "CON"},
        {"Семья", "Семья"},
    };
    for (const auto& c : cases) EXPECT_EQ(routing::sanitize_component(c.text), c.component) << c.text;
}

// The tag is split at "/" first and each piece cleaned alone, so "a/../b" gives "a/b": the ".."
// piece drops out and does not climb a level.
TEST(TagPath, PiecesBecomeNestedFoldersAndEmptyOnesDrop) {
    const struct {
        std::string tag;
        std::string path;
    } cases[] = {
        {"Trips/2024", "Trips/2024"},
        {"Trips//2024", "Trips/2024"},
        {"/Trips/", "Trips"},
        {"...", ""},
        {"a/../b", "a/b"},
        {"x:y/ z ", "x_y/z"},
    };
    for (const auto& c : cases) {
        std::string path;
        routing::push_tag_path(path, c.tag);
        EXPECT_EQ(path, c.path) << c.tag;
    }
    // A path that already ends in "/" gets no second separator, and the table above shows that an
    // empty path gets no leading one.
    std::string after_slash = "root/";
    routing::push_tag_path(after_slash, "A");
    EXPECT_EQ(after_slash, "root/A");
}

TEST(LayoutPaths, RootOrientationFormatAndTagsInOrder) {
    const std::vector<std::string> tags{"Family", "Trips/2024"};
    EXPECT_EQ(routing::layout_subdir("print", Orientation::Landscape, tags), "print/landscape/Family/Trips/2024");
    // A root that cleans to nothing loses its level and leaves no leading slash.
    EXPECT_EQ(routing::layout_subdir(" . ", Orientation::Portrait, {}), "portrait");
    EXPECT_EQ(routing::layout_subdir("", Orientation::None, tags), "Family/Trips/2024");
    // Unlike a tag, the root is a single component, so its slash is replaced and does not nest.
    EXPECT_EQ(routing::layout_subdir("a/b", Orientation::None, {}), "a_b");
    EXPECT_EQ(export_plan::print_subdir("print", "10x15", Orientation::Portrait, std::vector<std::string>{"Family"}),
              "print/10x15/portrait/Family");
    EXPECT_EQ(export_plan::print_subdir("print", "A4", Orientation::None, {}), "print/A4");
}

// A name that ends in a slash has no last component, so "dir/" falls back to "photo" and not to
// "dir". The stray byte FF is not valid UTF-8 and comes out as U+FFFD, the bytes EF BF BD.
TEST(DisplayName, LastNormalComponentOrPhoto) {
    const struct {
        std::string name;
        std::string shown;
    } cases[] = {
        {"IMG_1.jpg", "IMG_1.jpg"}, {"a/b/IMG_2.jpg", "IMG_2.jpg"}, {"../../etc/passwd", "passwd"},
        {"", "photo"},              {"..", "photo"},                {".", "photo"},
        {"dir/", "photo"},          {"/", "photo"},                 {"bad\xFF.jpg", "bad\xEF\xBF\xBD.jpg"},
    };
    for (const auto& c : cases) EXPECT_EQ(routing::display_name(c.name), c.shown) << c.name;
}

// Only the last dot starts the extension, and a leading dot does not count as one, so ".hidden"
// gets its suffix at the end. There is no "photo" fallback here: an empty name gives "_ed".
TEST(EditedFileName, EdAfterTheStem) {
    const struct {
        std::string name;
        std::string edited;
    } cases[] = {
        {"IMG_0001.JPG", "IMG_0001_ed.JPG"},
        {"scan.png", "scan_ed.png"},
        {"archive.tar.gz", "archive.tar_ed.gz"},
        {"holiday/IMG_7.jpeg", "IMG_7_ed.jpeg"},
        {".hidden", ".hidden_ed"},
        {"README", "README_ed"},
        {"name.", "name_ed."},
        {"", "_ed"},
        {"..", ".._ed"},
        {"folder/", "_ed"},  // never a folder in the result
    };
    for (const auto& c : cases) EXPECT_EQ(routing::edited_file_name(c.name), c.edited) << c.name;
}

}  // namespace
