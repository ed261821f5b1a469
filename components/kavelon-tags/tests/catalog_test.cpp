/*
 * Checks the tag catalogue through its public calls: creating, renaming, ordering, deleting and
 * assigning tags, and restoring stored ones. Tests start from create, or from restore where ids,
 * orders or clashing names must be chosen by hand, then read the result back through queries. Two
 * rules recur: names are unique by their name key, and issued ids are "tag-" with a counter that
 * refused names do not advance.
 */
#include <gtest/gtest.h>

#include <limits>

#include "fakes.hpp"
#include "kavelon_tags/name_key.hpp"
#include "kavelon_tags/tag_catalog.hpp"

namespace {

using kavelon_domain::DomainError;
using kavelon_domain::PhotoId;
using kavelon_domain::Tag;
using kavelon_domain::TagId;
using kavelon_tags::TagCatalog;
using kavelon_tags::TagError;
using tags_test::photos;
using tags_test::tag;

constexpr kavelon_domain::TagColor kRed{229, 57, 53};

// Keeps the order of the list, so comparisons with the result check the order as well as the
// names.
std::vector<std::string> names(const std::vector<Tag>& tags) {
    std::vector<std::string> out;
    for (const Tag& t : tags) out.push_back(t.name.text());
    return out;
}

std::vector<std::string> ids(const std::vector<Tag>& tags) {
    std::vector<std::string> out;
    for (const Tag& t : tags) out.push_back(t.id.text());
    return out;
}

// Four tags A, B, C, D in that export order.
TagCatalog abcd() {
    TagCatalog c;
    // EXPECT is used because ASSERT returns without a value, which a function returning a
    // catalogue does not allow. The tags get the ids tag-1 to tag-4 and the orders 0 to 3.
    for (const char* n : {"A", "B", "C", "D"}) EXPECT_TRUE(c.create(n, kRed).has_value());
    return c;
}

// The name has to be in the catalogue, as the lookup result is used unchecked.
TagId id_of(const TagCatalog& c, const char* name) { return c.find_by_name(name)->id; }

// Ids count from 1 and orders from 0, so the first tag is tag-1 with order 0 and the second tag-2
// with order 1.
TEST(TagCatalogCreate, IssuesCountedIdsAfterEveryOtherTag) {
    TagCatalog c;
    const auto first = c.create("Travel", kRed);
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->id.text(), "tag-1");
    EXPECT_EQ(first->sort_order, 0u);
    EXPECT_TRUE(first->exported);
    EXPECT_EQ(first->color, kRed);
    const auto second = c.create("Family", kRed);
    EXPECT_EQ(second->id.text(), "tag-2");
    EXPECT_EQ(second->sort_order, 1u);
    EXPECT_EQ(c.get(first->id), first);
}

TEST(TagCatalogCreate, RefusesInvalidNamesWithTheDomainReason) {
    struct Case {
        const char* name;
        DomainError why;
    };
    // A name that is blank as a whole is reported as empty, while a blank segment in a longer name
    // is a path error. Trimming comes before the other checks: the tab in the second case is not
    // reported as a control character, and " .. " is recognised as "..". U+3000 counts as white
    // space, and U+0085 is a control character outside ASCII.
    const Case cases[] = {
        {"", DomainError::empty("tag name")},
        {" \t\u3000 ", DomainError::empty("tag name")},
        {"a//b", DomainError::invalid_tag_name("path segments cannot be empty")},
        {"a/ /b", DomainError::invalid_tag_name("path segments cannot be empty")},
        {"/a", DomainError::invalid_tag_name("path segments cannot be empty")},
        {"a/", DomainError::invalid_tag_name("path segments cannot be empty")},
        {"./a", DomainError::invalid_tag_name("path segments cannot be `.` or `..`")},
        {"a/ .. ", DomainError::invalid_tag_name("path segments cannot be `.` or `..`")},
        {"a\tb", DomainError::invalid_tag_name("control characters are not allowed")},
        {"a\u0085b", DomainError::invalid_tag_name("control characters are not allowed")},
    };
    for (const Case& c : cases) {
        // A new catalogue for each case ties the size and counter checks to this one name.
        TagCatalog catalog;
        const auto made = catalog.create(c.name, kRed);
        ASSERT_FALSE(made.has_value()) << c.name;
        EXPECT_EQ(made.error(), TagError::invalid_name(c.why)) << c.name;
        EXPECT_EQ(catalog.size(), 0u);
        EXPECT_EQ(catalog.id_counter(), 0u) << "a refused name used up a number";
    }
}

TEST(TagCatalogCreate, KeepsTheTrimmedSegmentsAndTheirInnerSpaces) {
    TagCatalog c;
    // Blanks around each segment go, those next to the slash included; the two spaces inside "New
    // York" stay.
    EXPECT_EQ(c.create("  Travel /  New  York ", kRed)->name.text(), "Travel/New  York");
}

// The name key is the full default lower-case mapping: not locale-bound,
// and not case folding (ß and SS stay apart, İ is not i).
TEST(TagCatalogCreate, NamesDifferingOnlyInCaseAreOneTag) {
    struct Case {
        const char* existing;
        const char* candidate;
        bool duplicate;
    };
    // Lower-case input stays as typed: "οδοσ" keeps its σ and does not match the ς that "ΟΔΟΣ"
    // gets at the end of the word. İ lowers to i followed by a combining dot, which differs from a
    // plain i.
    const Case cases[] = {
        {"Travel/Italy", "travel/ITALY", true},
        {"Été", "ÉTÉ", true},
        {"Семья/Дети", "СЕМЬЯ/дети", true},
        {"ΟΔΟΣ", "οδος", true},  // word-final capital sigma lowers to ς
        {"ΟΔΟΣ", "οδοσ", false},
        {"Straße", "STRASSE", false},
        {"İstanbul", "istanbul", false},
        {"Travel", "Travel/Italy", false},
    };
    for (const Case& c : cases) {
        TagCatalog catalog;
        ASSERT_TRUE(catalog.create(c.existing, kRed).has_value());
        const auto made = catalog.create(c.candidate, kRed);
        EXPECT_EQ(!made.has_value(), c.duplicate) << c.existing << " / " << c.candidate;
        if (c.duplicate) {
            EXPECT_EQ(made.error(), TagError::duplicate_name());
            EXPECT_TRUE(catalog.is_name_taken(c.candidate));
            // The existing tag holds tag-1. Had the refused candidate used a number, this would be
            // tag-3.
            EXPECT_EQ(catalog.create("Next", kRed)->id.text(), "tag-2") << "a refused name used up a number";
        }
    }
}

TEST(TagCatalogCreate, OrderStaysAtTheLargestValue) {
    TagCatalog c;
    // One more than this order would wrap to 0 and put the new tag first. Staying at the maximum
    // gives two tags the same order, which is then settled by name.
    Tag last = tag("tag-1", "Last", std::numeric_limits<std::uint32_t>::max());
    c.restore(last);
    EXPECT_EQ(c.create("New", kRed)->sort_order, std::numeric_limits<std::uint32_t>::max());
}

TEST(TagCatalogRename, ChecksTheNameFirstAndAllowsACaseChange) {
    TagCatalog c;
    const Tag travel = *c.create("Travel", kRed);
    ASSERT_TRUE(c.create("Family", kRed).has_value());
    // Both the id and the name are bad here, and the name error is the one reported. With a good
    // name the unknown id comes to light.
    EXPECT_EQ(c.rename(TagId("tag-99"), " ").error().kind, kavelon_tags::TagErrorKind::InvalidName);
    EXPECT_EQ(c.rename(TagId("tag-99"), "X").error(), TagError::unknown_tag());
    EXPECT_EQ(c.rename(travel.id, "FAMILY").error(), TagError::duplicate_name());
    // The key stays "travel", which this tag itself holds, so its own entry must not count as a
    // duplicate.
    ASSERT_TRUE(c.rename(travel.id, "TRAVEL").has_value());
    const Tag renamed = *c.get(travel.id);
    EXPECT_EQ(renamed.name.text(), "TRAVEL");
    EXPECT_EQ(renamed.sort_order, travel.sort_order);
    EXPECT_EQ(renamed.color, travel.color);
    // The old key is free again, the new one taken.
    ASSERT_TRUE(c.rename(travel.id, "Trips").has_value());
    EXPECT_FALSE(c.is_name_taken("travel"));
    EXPECT_TRUE(c.is_name_taken("TRIPS"));
    // The second argument leaves that tag's own name out of the check, as a rename needs.
    EXPECT_FALSE(c.is_name_taken("trips", travel.id));
}

TEST(TagCatalogRecolor, UnknownIdsAreRefused) {
    TagCatalog c;
    const Tag t = *c.create("T", kRed);
    EXPECT_EQ(c.recolor(TagId("nope"), {}).error(), TagError::unknown_tag());
    EXPECT_EQ(c.set_exported(TagId("nope"), false).error(), TagError::unknown_tag());
    ASSERT_TRUE(c.recolor(t.id, {1, 2, 3}).has_value());
    EXPECT_FALSE(c.set_exported(t.id, false)->exported);
    // Changing the export flag afterwards must not bring back the old colour.
    EXPECT_EQ(c.get(t.id)->color, (kavelon_domain::TagColor{1, 2, 3}));
}

TEST(TagCatalogOrder, MovesExchangeOrShiftAndReturnOnlyChangedTags) {
    struct Case {
        const char* tag;
        bool to_position;
        std::int64_t step_or_position;
        std::vector<std::string> order_after;
        std::vector<std::string> returned;
    };
    // A step exchanges two tags: A by 2 trades places with C, and B between them stays. A position
    // shifts those in between: A to 10 is clamped to the last place and B, C and D move up. Steps
    // are not clamped; one that leads outside the list moves nothing. From C at index 2, the
    // largest step would overflow if simply added. Returned tags come in their new order, without
    // those whose order did not change.
    const Case cases[] = {
        {"A", false, 2, {"C", "B", "A", "D"}, {"C", "A"}},
        {"D", false, 1, {"A", "B", "C", "D"}, {}},
        {"B", false, -1, {"B", "A", "C", "D"}, {"B", "A"}},
        {"A", false, -1, {"A", "B", "C", "D"}, {}},
        {"C", false, std::numeric_limits<std::int64_t>::min(), {"A", "B", "C", "D"}, {}},
        {"C", false, std::numeric_limits<std::int64_t>::max(), {"A", "B", "C", "D"}, {}},
        {"A", true, 10, {"B", "C", "D", "A"}, {"B", "C", "D", "A"}},
        {"B", true, 1, {"A", "B", "C", "D"}, {}},
        {"D", true, 0, {"D", "A", "B", "C"}, {"D", "A", "B", "C"}},
        {"B", true, 2, {"A", "C", "B", "D"}, {"C", "B"}},
    };
    for (const Case& c : cases) {
        TagCatalog catalog = abcd();
        const TagId id = id_of(catalog, c.tag);
        // The flag decides how the shared number is read. The cast is sound because the position
        // cases are not negative.
        const auto changed = c.to_position
                                 ? catalog.move_tag_to(id, static_cast<std::size_t>(c.step_or_position))
                                 : catalog.move_tag(id, c.step_or_position);
        EXPECT_EQ(names(catalog.tags_by_order()), c.order_after) << c.tag << " " << c.step_or_position;
        EXPECT_EQ(names(changed), c.returned) << c.tag << " " << c.step_or_position;
        for (const Tag& t : changed) EXPECT_EQ(catalog.get(t.id), t) << "returned tag is not as it stands";
    }
}

TEST(TagCatalogOrder, UnknownTagsAndEmptyCataloguesMoveNothing) {
    // With no tags there is no last position to clamp to, and a count of 0 minus 1 would wrap in
    // an unsigned type.
    TagCatalog empty;
    EXPECT_TRUE(empty.move_tag_to(TagId("tag-1"), 0).empty());
    EXPECT_TRUE(empty.move_tag(TagId("tag-1"), 0).empty());
    TagCatalog c = abcd();
    EXPECT_TRUE(c.move_tag(TagId("nope"), 1).empty());
    EXPECT_TRUE(c.move_tag_to(TagId("nope"), 1).empty());
}

TEST(TagCatalogOrder, StoredGapsStayUntilARenumberingAndEqualOrdersGoByName) {
    TagCatalog c;
    c.restore(tag("x1", "b", 5));
    c.restore(tag("x2", "a", 5));
    c.restore(tag("x3", "c", 9));
    // The two tags with order 5 are listed as a, b although b was restored first.
    EXPECT_EQ(names(c.tags_by_order()), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(c.tags_by_order()[2].sort_order, 9u);
    // A step of 0 moves nothing but still renumbers: 5, 5, 9 become 0, 1, 2, so all three tags
    // changed and are returned.
    const auto changed = c.move_tag(TagId("x2"), 0);
    EXPECT_EQ(ids(changed), (std::vector<std::string>{"x2", "x1", "x3"}));
    EXPECT_EQ(c.get(TagId("x3"))->sort_order, 2u);
}

TEST(TagCatalogDelete, RenumbersTheRestAndDropsEmptiedPhotos) {
    TagCatalog c = abcd();
    const TagId a = id_of(c, "A");
    const TagId b = id_of(c, "B");
    c.assign(photos({"only-a"}), std::vector<TagId>{a});
    c.assign(photos({"a-and-b"}), std::vector<TagId>{a, b});
    const auto changed = c.delete_tag(a);
    // Without A, the orders 1, 2, 3 of the others become 0, 1, 2, so each of them is returned.
    EXPECT_EQ(names(changed), (std::vector<std::string>{"B", "C", "D"}));
    EXPECT_EQ(c.get(id_of(c, "D"))->sort_order, 2u);
    // The photo "only-a" lost its last tag and must not remain as an entry with no tags.
    EXPECT_EQ(c.assigned_photos(), (std::set<PhotoId>{PhotoId("a-and-b")}));
    EXPECT_FALSE(c.carries(PhotoId("a-and-b"), a));
    EXPECT_FALSE(c.is_name_taken("a"));
    EXPECT_TRUE(c.delete_tag(TagId("nope")).empty());
}

TEST(TagCatalogAssign, SkipsUnknownTagsAndKeepsOneEntry) {
    TagCatalog c;
    const Tag t = *c.create("T", kRed);
    // An unknown tag is skipped, and the photo must not be entered with an empty set.
    c.assign(photos({"p"}), std::vector<TagId>{TagId("unknown")});
    EXPECT_TRUE(c.assigned_photos().empty());
    // The id is given twice in this call and once more in the next; the photo still carries it
    // once.
    c.assign(photos({"p", "q"}), std::vector<TagId>{t.id, t.id});
    c.assign(photos({"p"}), std::vector<TagId>{t.id});
    EXPECT_EQ(c.tags_for(PhotoId("p")).size(), 1u);
    EXPECT_EQ(c.photos_with(t.id), photos({"p", "q"}));
    // Photos without tags and unknown ids are tolerated in the same call that takes the real tag
    // from p.
    c.unassign(photos({"p", "nobody"}), std::vector<TagId>{t.id, TagId("unknown")});
    EXPECT_EQ(c.assigned_photos(), (std::set<PhotoId>{PhotoId("q")}));
    EXPECT_TRUE(c.tags_for(PhotoId("p")).empty());
}

TEST(TagCatalogQueries, ListsSortByNameKeyInCodePointOrder) {
    TagCatalog c;
    for (const char* n : {"banana", "Äpfel", "apple", "Zebra", "ёлка"})
        ASSERT_TRUE(c.create(n, kRed).has_value());
    // Sorting uses the keys: "zebra" follows "banana", whereas the capital Z of the name would
    // come before every lower-case letter. No language rules apply, so ä (U+00E4) comes after z
    // (U+007A), and ё (U+0451) last.
    const std::vector<std::string> by_key{"apple", "banana", "Zebra", "Äpfel", "ёлка"};
    EXPECT_EQ(names(c.tags()), by_key);
    std::vector<TagId> all;
    for (const Tag& t : c.tags()) all.push_back(t.id);
    c.assign(photos({"p"}), all);
    EXPECT_EQ(names(c.tags_for(PhotoId("p"))), by_key);
    // The export order is that of creation and ignores the keys.
    EXPECT_EQ(names(c.tags_by_order()),
              (std::vector<std::string>{"banana", "Äpfel", "apple", "Zebra", "ёлка"}));
}

TEST(TagCatalogQueries, PhotosWithAllNeedsEveryTagAndAtLeastOne) {
    TagCatalog c = abcd();
    const TagId a = id_of(c, "A");
    const TagId b = id_of(c, "B");
    c.assign(photos({"p1", "p2"}), std::vector<TagId>{a});
    c.assign(photos({"p2", "p3"}), std::vector<TagId>{b});
    // Every photo would satisfy an empty list of tags, so the empty result has to be a case of its
    // own.
    EXPECT_TRUE(c.photos_with_all({}).empty());
    EXPECT_EQ(c.photos_with_all(std::vector<TagId>{a, b}), (std::set<PhotoId>{PhotoId("p2")}));
    EXPECT_EQ(c.photos_with_all(std::vector<TagId>{a}), (std::set<PhotoId>{PhotoId("p1"), PhotoId("p2")}));
    EXPECT_TRUE(c.photos_with_all(std::vector<TagId>{a, TagId("gone")}).empty());
}

TEST(TagCatalogRestore, CounterFollowsTheHighestCountedId) {
    TagCatalog c;
    // The id doubles as the name to keep the names distinct. Only "tag-" followed by a number
    // moves the counter, so 12 is the highest and the next id is tag-13.
    for (const char* id : {"tag-3", "tag-12", "custom", "tag-x", "tag-"}) c.restore(tag(id, id));
    EXPECT_EQ(c.create("new", kRed)->id.text(), "tag-13");
    c.raise_id_counter(40);
    c.raise_id_counter(7);  // never lowers
    EXPECT_EQ(c.create("newer", kRed)->id.text(), "tag-41");
}

TEST(TagCatalogRestore, ACollidingNameIsDroppedWithItsAssignments) {
    TagCatalog c;
    c.restore(tag("tag-1", "Travel"));
    c.restore(tag("tag-2", "TRAVEL"));
    // Since tag-2 was dropped for its name, this assignment points to no tag and is skipped; p
    // ends up with tag-1 alone.
    c.restore_assignment(PhotoId("p"), TagId("tag-2"));
    c.restore_assignment(PhotoId("p"), TagId("tag-1"));
    EXPECT_EQ(c.size(), 1u);
    EXPECT_FALSE(c.get(TagId("tag-2")).has_value());
    EXPECT_EQ(ids(c.tags_for(PhotoId("p"))), (std::vector<std::string>{"tag-1"}));
    EXPECT_EQ(c.id_counter(), 1u) << "a dropped tag moved the counter";
}

TEST(TagCatalogRestore, AFullCounterNeverHandsOutATakenId) {
    TagCatalog c;
    // The number is the largest 64-bit unsigned value, so the counter wraps to 0 on the next
    // create and tag-0 is free. The create after that meets tag-1, which is taken, and goes on to
    // tag-2.
    c.restore(tag("tag-18446744073709551615", "top"));
    c.restore(tag("tag-1", "one"));
    const auto made = c.create("wrapped", kRed);
    ASSERT_TRUE(made.has_value());
    EXPECT_EQ(made->id.text(), "tag-0");
    EXPECT_EQ(c.create("next", kRed)->id.text(), "tag-2");
    EXPECT_EQ(c.size(), 4u);
}

TEST(TagCatalogRekey, MergesOntoTheNewIdAndFollowsChains) {
    TagCatalog c = abcd();
    const TagId a = id_of(c, "A");
    const TagId b = id_of(c, "B");
    c.assign(photos({"old"}), std::vector<TagId>{a});
    c.assign(photos({"new"}), std::vector<TagId>{b});
    c.assign(photos({"x"}), std::vector<TagId>{id_of(c, "C")});
    // The pairs apply in order. "old" brings A to "new", which has B; then "new" hands both to
    // "last". Renaming "x" to itself must not lose its tag, and "untagged" has nothing to move, so
    // "y" gets no entry.
    const std::vector<kavelon_tags::PhotoRekey> pairs{{PhotoId("old"), PhotoId("new")},
                                                      {PhotoId("new"), PhotoId("last")},
                                                      {PhotoId("x"), PhotoId("x")},
                                                      {PhotoId("untagged"), PhotoId("y")}};
    c.rekey_photos(pairs);
    EXPECT_EQ(names(c.tags_for(PhotoId("last"))), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(c.assigned_photos(), (std::set<PhotoId>{PhotoId("last"), PhotoId("x")}));
}

TEST(TagCatalogRevision, GrowsWithEveryChange) {
    TagCatalog c;
    // Comparisons with the value before each change leave open how far one change raises the
    // revision. The query at the end must not raise it.
    auto before = c.revision();
    const Tag t = *c.create("T", kRed);
    EXPECT_GT(c.revision(), before);
    before = c.revision();
    c.assign(photos({"p"}), std::vector<TagId>{t.id});
    EXPECT_GT(c.revision(), before);
    before = c.revision();
    (void)c.recolor(t.id, {});
    EXPECT_GT(c.revision(), before);
    before = c.revision();
    (void)c.tags_for(PhotoId("p"));
    EXPECT_EQ(c.revision(), before);
}

TEST(NameKey, IsTheStoredNormalisedFormAndDrivesTheFilter) {
    // Lookups build a key from typed text while stored names carry their normalised form. If the
    // two differed, a name could be in the catalogue and not be found.
    for (const char* name : {"Travel/Italy", "ΟΔΟΣ", "İstanbul", "Семья"}) {
        EXPECT_EQ(kavelon_tags::name_key(name), kavelon_domain::TagName::parse(name)->normalized()) << name;
    }
    // The filter is trimmed, lowered like a name and searched for anywhere in the whole name, so
    // "EL/IT" matches across the slash. A blank filter matches every name, and "ss" does not find
    // ß because nothing is case folded.
    EXPECT_TRUE(kavelon_tags::name_matches("Travel/Italy", "  it "));
    EXPECT_TRUE(kavelon_tags::name_matches("Travel/Italy", "EL/IT"));
    EXPECT_TRUE(kavelon_tags::name_matches("Семья", "   "));
    EXPECT_TRUE(kavelon_tags::name_matches("Семья/Дети", "ДЕТИ"));
    EXPECT_FALSE(kavelon_tags::name_matches("Straße", "ss"));
}

}  // namespace
