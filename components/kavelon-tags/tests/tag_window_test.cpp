/*
 * Checks the logic behind the tag window and the tag menu without drawing anything. A list of tags
 * is filtered first and then turned into rows, either as a tree built from the slashes in the
 * names or as a flat list. The window state holds the selected tags, the chosen folder and the
 * draft of a new name, and a menu job describes the coloured pieces of one menu entry. Most tree
 * tests compare rows as text lines made by shown().
 */
#include <gtest/gtest.h>

#include "fakes.hpp"
#include "kavelon_tags/tag_menu_job.hpp"
#include "kavelon_tags/tag_tree.hpp"
#include "kavelon_tags/tag_window_state.hpp"

namespace {

using kavelon_domain::Tag;
using kavelon_domain::TagColor;
using kavelon_domain::TagId;
using kavelon_tags::TagTree;
using kavelon_tags::TagTreeRow;
using kavelon_tags::TagWindowState;
using tags_test::tag;

// Ids follow the order of the names, starting at tag-1, so a test can tell which of two similar
// tags ended up in a row.
std::vector<Tag> tags_named(std::initializer_list<const char*> names) {
    std::vector<Tag> out;
    int n = 0;
    for (const char* name : names) out.push_back(tag(("tag-" + std::to_string(++n)).c_str(), name));
    return out;
}

// "F label path @depth" for folders, "T label path @depth <tag name>" for tags.
std::vector<std::string> shown(const std::vector<TagTreeRow>& rows) {
    std::vector<std::string> out;
    for (const TagTreeRow& r : rows) {
        std::string line =
            std::string(r.is_folder ? "F " : "T ") + r.label + " " + r.path + " @" + std::to_string(r.depth);
        if (r.tag) line += " <" + r.tag->name.text() + ">";
        // A collapsed folder gets this extra word at the end of its line.
        if (r.collapsed) line += " closed";
        out.push_back(line);
    }
    return out;
}

TEST(TagTree, FolderRowCarriesItsOwnTagOneLevelDeeperAlsoWhenCollapsed) {
    // Travel is both a tag and the folder above Italy, so it yields two rows: the folder at depth
    // 0 and its own tag at depth 1, ahead of the children. Collapsing hides Italy but not that
    // tag, which would otherwise be out of reach. Family comes first because rows are sorted and
    // not kept in list order.
    const auto tags = tags_named({"Travel", "Travel/Italy", "Family"});
    const TagTree tree = TagTree::build(tags);
    EXPECT_EQ(shown(tree.rows({})), (std::vector<std::string>{
                                        "T Family Family @0 <Family>",
                                        "F Travel Travel @0",
                                        "T Travel Travel @1 <Travel>",
                                        "T Italy Travel/Italy @1 <Travel/Italy>",
                                    }));
    EXPECT_EQ(shown(tree.rows({"Travel"})), (std::vector<std::string>{
                                                "T Family Family @0 <Family>",
                                                "F Travel Travel @0 closed",
                                                "T Travel Travel @1 <Travel>",
                                            }));
}

TEST(TagTree, FirstSpellingNamesTheNodeWhileEachTagKeepsItsOwnPrefix) {
    // All three names share one top node, found by its lower-cased key and labelled Travel after
    // the first tag. Spain still shows the path travel/Spain, from its own name.
    const auto tags = tags_named({"Travel/Italy", "travel/Spain", "TRAVEL/Italy/Rome"});
    const auto rows = TagTree::build(tags).rows({});
    EXPECT_EQ(shown(rows), (std::vector<std::string>{
                               "F Travel Travel @0",
                               "F Italy Travel/Italy @1",
                               "T Italy Travel/Italy @2 <Travel/Italy>",
                               // The path below a shared node is made of this tag's own segments.
                               "T Rome TRAVEL/Italy/Rome @2 <TRAVEL/Italy/Rome>",
                               "T Spain travel/Spain @1 <travel/Spain>",
                           }));
    // Collapsing goes by the node's stored path.
    EXPECT_EQ(shown(TagTree::build(tags).rows({"Travel"})),
              (std::vector<std::string>{"F Travel Travel @0 closed"}));
    // "travel" is not the stored path "Travel", so nothing collapses and all five rows stay.
    EXPECT_EQ(shown(TagTree::build(tags).rows({"travel"})).size(), 5u);
}

TEST(TagTree, KeysAreFullyLowerCasedAndOrderedByBytes) {
    // Ё lower-cases to ё; both spell one folder, which sorts after ASCII.
    const auto tags = tags_named({"Ёлка/1", "ёлка/2", "b", "A"});
    // Lowering ASCII letters alone would leave Ёлка and ёлка as two folders with one tag each.
    EXPECT_EQ(shown(TagTree::build(tags).rows({})), (std::vector<std::string>{
                                                        "T A A @0 <A>",
                                                        "T b b @0 <b>",
                                                        "F Ёлка Ёлка @0",
                                                        "T 1 Ёлка/1 @1 <Ёлка/1>",
                                                        "T 2 ёлка/2 @1 <ёлка/2>",
                                                    }));
}

TEST(TagTree, LaterTagOfTheSameCaseInsensitivePathReplacesTheEarlier) {
    const auto tags = tags_named({"A/b", "A/B"});
    const auto rows = TagTree::build(tags).rows({});
    // One folder row and one tag row: both names lead to the same node, which holds a single tag,
    // so the second tag takes the place of the first.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].tag->id.text(), "tag-2");
    EXPECT_EQ(rows[1].label, "b");  // the node keeps its first spelling
}

TEST(TagTree, EmptySegmentsStayInThePath) {
    kavelon_tags::TagTreeMap nodes;
    const std::vector<std::string> segments{"A", "", "B"};
    // Called directly with segments that a parsed tag name would not allow, since an empty path
    // segment is refused there.
    kavelon_tags::insert_node(nodes, segments, "", tag("tag-1", "A"));
    ASSERT_TRUE(nodes.contains("a"));
    const auto& middle = nodes.at("a").children.at("");
    // The path is the parent's path, a slash and the segment, so an empty segment under A gives
    // "A/" and B below that gives "A//B". The node's key in the map is the empty string.
    EXPECT_EQ(middle.path, "A/");
    EXPECT_EQ(middle.children.at("b").path, "A//B");
    // With no segments there is no node to hold the tag, so nothing is inserted.
    kavelon_tags::insert_node(nodes, {}, "", tag("tag-2", "C"));
    EXPECT_EQ(nodes.size(), 1u);
}

TEST(TagTree, FlatRowsAreWholeNamesAtTheTop) {
    const auto tags = tags_named({"Travel/Italy", "Family"});
    // Flat rows keep the order of the list, so Travel/Italy stays ahead of Family, unlike in the
    // tree. The label is the full name.
    EXPECT_EQ(shown(kavelon_tags::flat_rows(tags)),
              (std::vector<std::string>{"T Travel/Italy Travel/Italy @0 <Travel/Italy>",
                                        "T Family Family @0 <Family>"}));
}

TEST(TagFilter, KeepsNamesContainingTheTrimmedTextInAnyCase) {
    const auto tags = tags_named({"Travel/Italy", "Family", "ITALIC", "Ёжик"});
    struct Case {
        const char* filter;
        std::vector<std::string> kept;
    };
    // A filter that is blank after trimming keeps everything. "  l/I " becomes "l/i" and is found
    // in "travel/italy", since the whole name is searched and not each segment.
    const Case cases[] = {
        {"", {"Travel/Italy", "Family", "ITALIC", "Ёжик"}},
        {"   \t ", {"Travel/Italy", "Family", "ITALIC", "Ёжик"}},
        {"it", {"Travel/Italy", "ITALIC"}},
        {"  l/I ", {"Travel/Italy"}},  // across the separator
        {"ёж", {"Ёжик"}},
        {"zzz", {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> kept;
        for (const Tag& t : kavelon_tags::filter_tags(tags, c.filter)) kept.push_back(t.name.text());
        EXPECT_EQ(kept, c.kept) << '"' << c.filter << '"';
    }
}

TEST(TagFilter, TreeShowsTheFoldersAboveAMatchEvenWhenTheyDoNotMatch) {
    const auto tags = tags_named({"Travel/Italy", "Travel/Spain"});
    // Filtering comes before building, so Spain is gone by then. The folder Travel appears because
    // the tree makes it from the path of Italy, not because it passed the filter.
    const auto kept = kavelon_tags::filter_tags(tags, "ita");
    EXPECT_EQ(shown(TagTree::build(kept).rows({})),
              (std::vector<std::string>{"F Travel Travel @0", "T Italy Travel/Italy @1 <Travel/Italy>"}));
}

TEST(TagWindowState, PlainClickSelectsOnlyOrClearsTheOnlyOneCtrlTogglesOne) {
    // The second argument of select tells whether Ctrl is held. Without it the clicked tag
    // replaces the selection, or clears it when it was the only one selected. With it just that
    // tag is added or removed.
    TagWindowState s;
    const TagId a("tag-1"), b("tag-2"), c("tag-3");
    s.select(a, false);
    EXPECT_EQ(s.selected, (std::set<TagId>{a}));
    s.select(b, false);
    EXPECT_EQ(s.selected, (std::set<TagId>{b}));
    s.select(c, true);
    EXPECT_EQ(s.selected, (std::set<TagId>{b, c}));
    s.select(b, false);  // not the only one: it becomes the only one
    EXPECT_EQ(s.selected, (std::set<TagId>{b}));
    s.select(b, false);
    EXPECT_TRUE(s.selected.empty());
    s.select(a, true);
    s.select(a, true);
    EXPECT_TRUE(s.selected.empty());
}

TEST(TagWindowState, DraftNameGoesIntoTheChosenFolderOnlyInTheTreeView) {
    TagWindowState s;
    s.new_name = "  2026 ";
    EXPECT_EQ(s.draft_tag_name(), "2026");
    s.select_folder("Family");
    EXPECT_EQ(s.draft_tag_name(), "Family/2026");
    // The folder stays selected here, but the flat view ignores it, so a new tag does not land in
    // a folder the user cannot see. The export order below does the same while the tree flag is
    // on.
    s.tree = false;
    EXPECT_EQ(s.draft_tag_name(), "2026");
    s.tree = true;
    s.export_order = true;
    EXPECT_EQ(s.draft_tag_name(), "2026");
    s.export_order = false;
    s.select_folder("Family");  // the same folder again: none
    EXPECT_FALSE(s.selected_folder.has_value());
    s.select_folder("Family/Kids");
    // Choosing a different folder replaces the earlier one; just a repeat of the same folder
    // clears it.
    s.select_folder("Travel");
    EXPECT_EQ(s.selected_folder, "Travel");
}

TEST(TagWindowState, RetainFilterDropsTagsTheCatalogueLost) {
    kavelon_tags::TagCatalog catalog;
    const Tag kept = *catalog.create("Kept", {1, 2, 3});
    const Tag gone = *catalog.create("Gone", {1, 2, 3});
    TagWindowState s;
    // One tag that stays, one deleted below and one the catalogue never had. A selected id with no
    // tag behind it could not be clicked off in the window.
    s.selected = {kept.id, gone.id, TagId("tag-99")};
    (void)catalog.delete_tag(gone.id);
    s.retain_filter(catalog);
    EXPECT_EQ(s.selected, (std::set<TagId>{kept.id}));
    // An empty catalogue clears the selection entirely.
    s.retain_filter(kavelon_tags::TagCatalog{});
    EXPECT_TRUE(s.selected.empty());
}

TEST(TagMenuJob, TextIsBlackOnLightColoursAndWhiteOnDarkOnes) {
    using kavelon_tags::Rgba8;
    const Rgba8 black{0, 0, 0, 255}, white{255, 255, 255, 255};
    // The text turns black when the weighted brightness is above 150, not at 150 itself. Pure
    // green gives 0.587 × 255 = 149.685 and so keeps white text, although green weighs the most.
    const std::pair<TagColor, Rgba8> cases[] = {
        {{150, 150, 150}, white},  // exactly 150 stays white
        {{151, 151, 151}, black}, {{251, 140, 0}, black},   {{229, 57, 53}, white},
        {{0, 0, 0}, white},       {{255, 255, 255}, black}, {{0, 255, 0}, white},  // 149.685: just below
        {{0, 0, 255}, white},
    };
    for (const auto& [colour, ink] : cases) {
        EXPECT_EQ(kavelon_tags::tag_text_color(colour), ink)
            << int(colour.r) << "," << int(colour.g) << "," << int(colour.b);
        const auto job = kavelon_tags::tag_menu_job("Keep", true, colour);
        // Section 0 holds the check mark and section 1 the tag's name.
        EXPECT_EQ(job.sections[1].color, ink);
    }
}

TEST(TagMenuJob, CheckMarkKeepsItsPlaceButIsTransparentWhenNotAssigned) {
    const TagColor red{229, 57, 53};
    const auto on = kavelon_tags::tag_menu_job("Keep", true, red);
    // The mark's text is present in both states and just its alpha changes, from 255 to 0. Leaving
    // it out for an unassigned tag would shift the name to the left.
    const auto off = kavelon_tags::tag_menu_job("Keep", false, red);
    EXPECT_EQ(on.sections[0].text, "✔ ");
    EXPECT_EQ(off.sections[0].text, "✔ ");
    EXPECT_EQ(on.sections[0].color.a, 255);
    EXPECT_EQ(off.sections[0].color.a, 0);
    EXPECT_EQ(off.sections[1].text, "Keep");
    // The tag's colour fills the background of each section, opaque even behind the hidden mark,
    // so the entry reads as one block.
    for (const auto& job : {on, off}) {
        for (const auto& section : job.sections)
            EXPECT_EQ(section.background, (kavelon_tags::Rgba8{229, 57, 53, 255}));
    }
}

}  // namespace
