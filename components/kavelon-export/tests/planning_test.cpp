/*
 * Checks how chosen photo ids become a list of planned outputs: which folder each goes to, whether
 * it is the original or an edited version, and what is counted as missing. The fixture holds a
 * gallery, a tag catalogue and a layout; a test fills these, and source() joins them for the
 * collector. The tests go through the root check, tag rules, orientation, print formats and
 * finally recipes read from stored edits. Nothing is exported: the planned outputs are compared as
 * data, mostly by folder.
 */
#include <gtest/gtest.h>

#include "kavelon_edit/recipes/stored_edits.hpp"
#include "kavelon_export/layout.hpp"
#include "kavelon_export/plan.hpp"
#include "kavelon_i18n/i18n.hpp"
#include "support.hpp"

namespace export_test {
namespace {

using kavelon_export::ExportOutput;
using kavelon_export::ExportSource;
using kavelon_gallery::GalleryItem;
using kavelon_settings::ExportMode;
using kavelon_settings::TagRule;
using PhotoIds = std::vector<kavelon_domain::PhotoId>;

// Without a size the item has unknown dimensions, and with_path set to false leaves media_path
// empty, the case counted as missing. The file named in the path need not exist.
GalleryItem item(std::string id, std::optional<std::pair<std::uint32_t, std::uint32_t>> size = std::nullopt,
                 bool with_path = true) {
    GalleryItem i;
    i.id = kavelon_domain::PhotoId(id);
    i.name = id + ".jpg";
    if (with_path) i.media_path = "/photos/" + id + ".jpg";
    i.size = 1000;
    i.dimensions = size;
    return i;
}

// Keeps the order and the duplicates of the outputs, so a comparison also checks how formats and
// versions are interleaved. An edited output in the top folder reads " (edited)".
std::vector<std::string> dirs(const std::vector<ExportOutput>& outputs) {
    std::vector<std::string> out;
    for (const auto& o : outputs) out.push_back(o.dir + (o.original ? "" : " (edited)"));
    return out;
}

class Planning : public ::testing::Test {
protected:
    // The language is global and error texts are compared word for word, so it is set before each
    // test and put back to Russian afterwards.
    void SetUp() override { i18n::set_current_lang(i18n::Lang::En); }
    void TearDown() override { i18n::set_current_lang(i18n::Lang::Ru); }

    // The gallery and tags are pointed at, but the layout is copied. A layout change made after
    // this call does not reach the returned source.
    ExportSource source() {
        ExportSource s;
        s.gallery = &gallery;
        s.tags = &tags;
        s.layout = layout;
        return s;
    }
    // A refused plan is recorded as a failure and returned as an empty list, so the test goes on
    // without reading a missing value.
    std::vector<ExportOutput> outputs(const PhotoIds& ids, ExportMode mode = ExportMode::Originals) {
        auto collected = kavelon_export::collect_export_outputs(source(), ids, mode);
        EXPECT_TRUE(collected.has_value());
        return collected ? collected->outputs : std::vector<ExportOutput>{};
    }

    kavelon_gallery::Gallery gallery;
    kavelon_tags::TagCatalog tags;
    kavelon_settings::ExportLayoutSetting layout;
};

TEST_F(Planning, NoGalleryUnknownIdsAndMissingPaths) {
    ExportSource none = source();
    none.gallery = nullptr;
    auto empty = kavelon_export::collect_export_outputs(none, PhotoIds{kavelon_domain::PhotoId("a")},
                                                        ExportMode::Both);
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->outputs.empty());
    // Both counts are unsigned, so a sum of zero shows that each one is zero.
    EXPECT_EQ(empty->missing + empty->frames, 0u);

    // Two items share the id "a". The expected name is a.jpg and not second.jpg, so the first one
    // in the gallery is taken.
    gallery.items = {item("a"), item("b", std::nullopt, false), item("a")};
    gallery.items[2].name = "second.jpg";
    auto collected = kavelon_export::collect_export_outputs(
        source(), PhotoIds{kavelon_domain::PhotoId("zz"), kavelon_domain::PhotoId("b"), kavelon_domain::PhotoId("a")},
        ExportMode::Originals);
    ASSERT_TRUE(collected);
    // Only "b" is counted as missing, since it is in the gallery but has no path. The unknown "zz"
    // is passed over and appears in neither count.
    EXPECT_EQ(collected->missing, 1u);
    EXPECT_EQ(collected->frames, 1u);
    ASSERT_EQ(collected->outputs.size(), 1u);
    EXPECT_EQ(collected->outputs[0], (ExportOutput{"/photos/a.jpg", "a.jpg", "", 1000, std::nullopt, true}));
}

TEST_F(Planning, RootThatCannotBeUsedPlansNothing) {
    gallery.items = {item("a")};
    for (const char* root : {"", "../x", "a/b", "..", ".", "a\\b"}) {
        // Either switch alone, folders by tags or for print, brings the root into use, so each bad
        // root has to be refused under both.
        for (const bool print : {false, true}) {
            layout.root = root;
            layout.by_tags = !print;
            layout.for_print = print;
            const auto collected = kavelon_export::collect_export_outputs(
                source(), PhotoIds{kavelon_domain::PhotoId("a")}, ExportMode::Both);
            ASSERT_FALSE(collected) << root;
            // The message must quote the root as the user typed it and name the setting to change,
            // since these are what the user needs to put it right.
            EXPECT_NE(collected.error().find(std::string("“") + root + "”"), std::string::npos) << collected.error();
            EXPECT_NE(collected.error().find("Routing folders"), std::string::npos);
            EXPECT_FALSE(kavelon_export::plan_export_in_mode(source(), PhotoIds{kavelon_domain::PhotoId("a")},
                                                             ExportMode::Both));
        }
    }
    // The layout still holds the last bad root of the loop, so the same check fails again, now
    // with the Russian text. English is put back for the rest of the test.
    i18n::set_current_lang(i18n::Lang::Ru);
    EXPECT_NE(kavelon_export::check_export_root(layout).error().find("Каталоги разбора"), std::string::npos);
    i18n::set_current_lang(i18n::Lang::En);

    // Unused root: never checked.
    layout = {};
    layout.root = "../x";
    EXPECT_EQ(dirs(outputs({kavelon_domain::PhotoId("a")})), std::vector<std::string>{""});
    // A root that passes is still sanitised.
    layout.by_tags = true;
    // The outer blanks go first, then the last dot, then the blank before it, which leaves
    // "report.".
    layout.root = " report. . ";
    EXPECT_EQ(dirs(outputs({kavelon_domain::PhotoId("a")})), std::vector<std::string>{"report."});
}

// The last number given to make_tag sets the order of the folders, so B/Sub with 0 comes before A
// with 1 although it is assigned last. The tag "!hidden" gives no folder even under All, and "..."
// drops out because nothing is left once it is cleaned. No root is set here, so the expected
// "print" is the layout's default.
TEST_F(Planning, TagRulesFollowExportOrder) {
    tags.restore(make_tag("t-a", "A", 1));
    tags.restore(make_tag("t-b", "B/Sub", 0));
    tags.restore(make_tag("t-sys", "!hidden", 2));
    tags.restore(make_tag("t-off", "Off", 3, false));
    tags.restore(make_tag("t-dots", "...", 4));
    gallery.items = {item("p")};
    for (const char* t : {"t-dots", "t-off", "t-sys", "t-a", "t-b"}) {
        tags.restore_assignment(kavelon_domain::PhotoId("p"), kavelon_domain::TagId(t));
    }
    layout.by_tags = true;
    const struct {
        TagRule rule;
        std::string dir;
    } cases[] = {
        {TagRule::All, "print/B/Sub/A/Off"},
        {TagRule::Enabled, "print/B/Sub/A"},
        {TagRule::First, "print/B/Sub"},
    };
    for (const auto& c : cases) {
        layout.tag_rule = c.rule;
        EXPECT_EQ(dirs(outputs({kavelon_domain::PhotoId("p")})), std::vector<std::string>{c.dir});
    }
    // Without a layout the tag rule is still set but has no effect, and the root goes too.
    layout.by_tags = false;
    EXPECT_EQ(dirs(outputs({kavelon_domain::PhotoId("p")})), std::vector<std::string>{""});
}

// A square counts as landscape, and a frame of unknown size has no orientation level at all.
TEST_F(Planning, OrientationLevel) {
    gallery.items = {item("square", std::pair{4000u, 4000u}), item("tall", std::pair{3000u, 4000u}),
                     item("wide", std::pair{4001u, 4000u}), item("unknown")};
    layout.by_tags = true;
    layout.by_orientation = true;
    const PhotoIds ids{kavelon_domain::PhotoId("square"), kavelon_domain::PhotoId("tall"),
                       kavelon_domain::PhotoId("wide"), kavelon_domain::PhotoId("unknown")};
    EXPECT_EQ(dirs(outputs(ids)),
              (std::vector<std::string>{"print/landscape", "print/portrait", "print/landscape", "print"}));
    layout.by_tags = false;  // no layout: orientation is not used either
    EXPECT_EQ(dirs(outputs(ids)), (std::vector<std::string>{"", "", "", ""}));
}

// The smallest side that passes, found with the same single-precision
// steps the layout is specified with.
std::uint32_t smallest_passing(std::uint32_t mm, std::uint32_t dpi) {
    std::uint32_t px = 1;
    while (static_cast<float>(px) / (static_cast<float>(mm) / 25.4f) < static_cast<float>(dpi)) ++px;
    return px;
}

TEST_F(Planning, PrintFormatsAtTheirThresholds) {
    layout.for_print = true;
    for (const auto& format : kavelon_export::PRINT_FORMAT_SIZES) {
        for (const std::uint32_t dpi : {300u, 150u}) {
            const std::uint32_t s = smallest_passing(format.short_mm, dpi);
            const std::uint32_t l = smallest_passing(format.long_mm, dpi);
            layout.formats = {std::string(format.token)};
            layout.dpi = dpi;
            // One frame meets both limits exactly and the other two are each one pixel short on
            // one side. The third is upright while the first is wide, so both ways of holding the
            // sheet are tried.
            gallery.items = {item("fits", std::pair{l, s}), item("short", std::pair{l, s - 1}),
                             item("long", std::pair{s, l - 1})};
            const std::string fits = "print/" + std::string(format.token);
            // A frame that fits no chosen format is still exported, straight into the root folder.
            EXPECT_EQ(dirs(outputs({kavelon_domain::PhotoId("fits"), kavelon_domain::PhotoId("short"),
                                    kavelon_domain::PhotoId("long")})),
                      (std::vector<std::string>{fits, "print", "print"}))
                << format.token << " at " << dpi << ": " << s << " x " << l;
        }
    }
    EXPECT_EQ(smallest_passing(100, 300), 1182u);  // the documented 10x15 corner
    EXPECT_EQ(smallest_passing(297, 300), 3508u);
}

// With 2000 x 3000 pixels "big" fits 10x15 but not A4, which needs 2481 x 3508 at 300 dpi. "small"
// fits neither, and then its tag folder is left out as well: it goes to print/landscape without
// Family.
TEST_F(Planning, PrintFormatChoices) {
    tags.restore(make_tag("t", "Family", 0));
    tags.restore_assignment(kavelon_domain::PhotoId("big"), kavelon_domain::TagId("t"));
    tags.restore_assignment(kavelon_domain::PhotoId("small"), kavelon_domain::TagId("t"));
    tags.restore_assignment(kavelon_domain::PhotoId("unknown"), kavelon_domain::TagId("t"));
    gallery.items = {item("big", std::pair{2000u, 3000u}), item("small", std::pair{100u, 100u}), item("unknown")};
    layout.for_print = true;
    layout.by_orientation = true;
    layout.formats = {"a4", "10x15", "Poster", "A4"};  // letter case counts; unknown tokens pass over
    EXPECT_EQ(dirs(outputs({kavelon_domain::PhotoId("big")})),
              std::vector<std::string>{"print/10x15/portrait/Family"});
    EXPECT_EQ(dirs(outputs({kavelon_domain::PhotoId("small")})), std::vector<std::string>{"print/landscape"});
    // An unknown size cannot rule a format out, so the frame goes into a folder for each
    // recognised format, without an orientation level.
    EXPECT_EQ(dirs(outputs({kavelon_domain::PhotoId("unknown")})),
              (std::vector<std::string>{"print/10x15/Family", "print/A4/Family"}));
    // With no formats chosen, even a large frame is treated like one that fits none, again without
    // its tag folder.
    layout.formats.clear();
    EXPECT_EQ(dirs(outputs({kavelon_domain::PhotoId("big")})), std::vector<std::string>{"print/portrait"});
}

TEST_F(Planning, ModesAndRecipesThroughTheStoredEdits) {
    kavelon_base::TempDir dir;
    write_bytes(dir / "plain.jpg", small_jpeg());
    write_bytes(dir / "edited.jpg", small_jpeg());
    gallery = scanned_gallery(dir.path());
    ASSERT_EQ(gallery.items.size(), 2u);
    // These are references into gallery.items, so the gallery must not be replaced or resized
    // while they are in use.
    const auto& edited_item = *std::ranges::find(gallery.items, "edited.jpg", &GalleryItem::name);
    const auto& plain_item = *std::ranges::find(gallery.items, "plain.jpg", &GalleryItem::name);
    kavelon_edit::StoredEdits edits(std::make_shared<MemoryEdits>());
    kavelon_domain::EditRecipe recipe;
    recipe.exposure = 0.5f;
    // The call returns a value that tests true on failure, so false here means that the recipe was
    // stored.
    ASSERT_FALSE(edits.persist_recipes(std::vector<kavelon_edit::FrameRecipe>{
        {edited_item.id, *edited_item.media_path, std::nullopt, recipe}}));
    ExportSource s = source();
    s.recipe = kavelon_export::stored_recipe_lookup(edits);
    s.layout.for_print = true;
    s.layout.formats = {"10x15", "A4"};  // unknown pixel size: both taken
    const auto run = [&](const GalleryItem& i, ExportMode mode) {
        return kavelon_export::collect_export_outputs(s, PhotoIds{i.id}, mode)->outputs;
    };
    // Original and edited version come in pairs, format by format, so two formats give four
    // outputs.
    const auto both = run(edited_item, ExportMode::Both);
    EXPECT_EQ(dirs(both), (std::vector<std::string>{"print/10x15", "print/10x15 (edited)", "print/A4",
                                                   "print/A4 (edited)"}));
    EXPECT_EQ(both[1].recipe, recipe.normalized());
    // The planned name and size are still those of the original. The name gets its "_ed" suffix
    // only when the edited file is written, so a plan must not be read as the final file names.
    EXPECT_EQ(both[1].name, "edited.jpg");
    EXPECT_EQ(both[1].size, edited_item.size);
    // In Both mode a frame without a recipe gives originals only, since an edited version would
    // add nothing.
    EXPECT_EQ(dirs(run(plain_item, ExportMode::Both)), (std::vector<std::string>{"print/10x15", "print/A4"}));
    const auto edited_only = run(plain_item, ExportMode::Edited);
    ASSERT_EQ(edited_only.size(), 2u);
    // In Edited mode a frame without a recipe is not dropped: it is planned as an edited output
    // with a default recipe.
    EXPECT_EQ(edited_only[0].recipe, kavelon_domain::EditRecipe{});
    EXPECT_FALSE(edited_only[0].original);
    for (const auto& o : run(edited_item, ExportMode::Originals)) EXPECT_TRUE(o.original && !o.recipe);
}

}  // namespace
}  // namespace export_test
