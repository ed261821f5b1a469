/*
 * Covers the values behind culling photos: the capped comparison selection, the deletion queue,
 * tag names and ids, and the app states. Selection and queue both keep insertion order without
 * duplicates, so the tests compare whole contents and not just sizes. Tag names are checked
 * against exact text or exact error messages, which also fixes which fault is reported first.
 */
#include <gtest/gtest.h>

#include "kavelon_domain/app_state.hpp"
#include "kavelon_domain/deletion.hpp"
#include "kavelon_domain/selection.hpp"
#include "kavelon_domain/tag.hpp"

namespace kavelon_domain {
namespace {

std::vector<PhotoId> ids(std::initializer_list<const char*> texts) {
    std::vector<PhotoId> out;
    for (const char* t : texts) out.emplace_back(t);
    return out;
}

// Copies the ids in stored order, so one comparison checks both content and sequence.
std::vector<PhotoId> of(const Selection& s) { return {s.ids().begin(), s.ids().end()}; }
std::vector<PhotoId> of(const DeletionQueue& q) { return {q.ids().begin(), q.ids().end()}; }

TEST(SelectionSet, FullSetRefusesNewFrames) {
    Selection s;
    for (const char* id : {"a", "b", "c", "d"}) ASSERT_TRUE(s.add(PhotoId(id)));
    const auto refused = s.add(PhotoId("e"));
    ASSERT_FALSE(refused);
    // The error carries the cap that was hit, the same number as MAX_COMPARISON below.
    EXPECT_EQ(refused.error().limit, 4u);
    EXPECT_EQ(of(s), ids({"a", "b", "c", "d"}));
    EXPECT_TRUE(s.add(PhotoId("b")));  // already there: accepted, unchanged
    EXPECT_EQ(of(s), ids({"a", "b", "c", "d"}));
    // toggle obeys the same cap as add: "e" fails until removing "a" frees a slot, and then joins
    // at the end.
    EXPECT_FALSE(s.toggle(PhotoId("e")));
    EXPECT_EQ(s.len(), MAX_COMPARISON);
    EXPECT_TRUE(s.toggle(PhotoId("a")));  // room again
    EXPECT_TRUE(s.toggle(PhotoId("e")));
    EXPECT_EQ(of(s), ids({"b", "c", "d", "e"}));
}

TEST(SelectionSet, ToggleKeepsOrder) {
    Selection s;
    for (const char* id : {"a", "b", "c"}) ASSERT_TRUE(s.add(PhotoId(id)));
    EXPECT_TRUE(s.toggle(PhotoId("b")));
    EXPECT_EQ(of(s), ids({"a", "c"}));
    EXPECT_FALSE(s.contains(PhotoId("b")));
    // Removal closes the gap and the second toggle appends, so "b" comes back behind "c" and not
    // in its old place.
    EXPECT_TRUE(s.toggle(PhotoId("b")));
    EXPECT_EQ(of(s), ids({"a", "c", "b"}));
    EXPECT_TRUE(s.contains(PhotoId("b")));
    s.clear();
    EXPECT_TRUE(s.empty());
    EXPECT_LT(MIN_COMPARISON, MAX_COMPARISON);
}

TEST(DeletionMarks, MarkOnceRemoveKeepsOrder) {
    DeletionQueue q;
    EXPECT_TRUE(q.mark(PhotoId("x")));
    // The result tells whether the queue changed, so a repeated mark and a remove of an absent id
    // both give false.
    EXPECT_FALSE(q.mark(PhotoId("x")));
    EXPECT_TRUE(q.mark(PhotoId("y")));
    EXPECT_TRUE(q.mark(PhotoId("z")));
    EXPECT_EQ(of(q), ids({"x", "y", "z"}));
    EXPECT_TRUE(q.remove(PhotoId("y")));
    EXPECT_FALSE(q.remove(PhotoId("y")));
    EXPECT_EQ(of(q), ids({"x", "z"}));
    EXPECT_TRUE(q.mark(PhotoId("y")));
    EXPECT_EQ(of(q), ids({"x", "z", "y"}));
    EXPECT_TRUE(q.contains(PhotoId("z")));
    // Building from a list keeps the first position of a repeated id and drops the later one.
    const auto stored = ids({"a", "b", "a", "c"});
    EXPECT_EQ(of(DeletionQueue(stored)), ids({"a", "b", "c"}));
    q.clear();
    EXPECT_TRUE(q.empty());
    // "x" was queued before clear, so accepting it again shows that clear also forgets which ids
    // were marked.
    EXPECT_TRUE(q.mark(PhotoId("x")));
}

TEST(TagNameParse, NormalisesOrRefuses) {
    // Rows with two faults fix the order of the checks. Segments are judged left to right, so
    // "./a//b" reports the dot and "a//." the empty segment. The row with \xC2\x9F reports the
    // control character, because that scan covers the whole text before the segments are split.
    const struct {
        std::string text;
        std::optional<std::string> name;
        std::string error;
    } cases[] = {
        {"  Семья / Дети \t", "Семья/Дети", ""},
        {"Семья/Дети", "Семья/Дети", ""},
        {"a  b", "a  b", ""},
        {"\tab\n", "ab", ""},
        {"a\u3000/\u00A0b", "a/b", ""},
        {"...", "...", ""},
        {"   ", std::nullopt, "tag name must not be empty"},
        {"", std::nullopt, "tag name must not be empty"},
        {"a//b", std::nullopt, "invalid tag name: path segments cannot be empty"},
        {"/a", std::nullopt, "invalid tag name: path segments cannot be empty"},
        {"a/", std::nullopt, "invalid tag name: path segments cannot be empty"},
        {"a/  /b", std::nullopt, "invalid tag name: path segments cannot be empty"},
        {"a/../b", std::nullopt, "invalid tag name: path segments cannot be `.` or `..`"},
        {"./a", std::nullopt, "invalid tag name: path segments cannot be `.` or `..`"},
        {"./a//b", std::nullopt, "invalid tag name: path segments cannot be `.` or `..`"},
        {"a//.", std::nullopt, "invalid tag name: path segments cannot be empty"},
        {"a\tb", std::nullopt, "invalid tag name: control characters are not allowed"},
        {"a\x7F", std::nullopt, "invalid tag name: control characters are not allowed"},
        {"a\xC2\x9F/..", std::nullopt, "invalid tag name: control characters are not allowed"},
        {std::string("a\0", 2) + "b", std::nullopt, "invalid tag name: control characters are not allowed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto n = TagName::parse(c.text);
        // A mismatch has to stop the test, since the branches below read a name or an error that
        // would not be there.
        ASSERT_EQ(n.has_value(), c.name.has_value());
        if (n) {
            EXPECT_EQ(n->text(), *c.name);
        } else {
            EXPECT_EQ(n.error().message(), c.error);
        }
    }
    EXPECT_EQ(TagName::parse(" ").error(), DomainError::empty("tag name"));
}

TEST(TagNameParse, NormalisedFormIsUnicodeLowerCase) {
    EXPECT_EQ(TagName::parse("Фото")->normalized(), TagName::parse("фото")->normalized());
    // The result depends on position: the capital sigma ending the first word becomes ς, while the
    // one starting the next segment becomes σ.
    EXPECT_EQ(TagName::parse("ΟΔΟΣ/ΣΑ")->normalized(), "οδος/σα");
    EXPECT_EQ(TagName::parse("Семья/Дети")->normalized(), "семья/дети");
    EXPECT_NE(*TagName::parse("Фото"), *TagName::parse("фото"));  // the name itself keeps its case
}

TEST(TagValues, IdsAndDefaults) {
    EXPECT_EQ(TagId::from_counter(7).text(), "tag-7");
    // The character '1' sorts before '9', so the larger number comes first.
    EXPECT_LT(TagId("tag-10"), TagId("tag-9"));  // text order
    const Tag tag{TagId("tag-1"), *TagName::parse("a"), TagColor{1, 2, 3}};
    // The initialiser above leaves out exported and sort_order, so these are the defaults of Tag.
    EXPECT_TRUE(tag.exported);
    EXPECT_EQ(tag.sort_order, 0u);
}

TEST(AppStateValues, DebugNames) {
    EXPECT_EQ(debug_name(AppState::Unauthenticated), "Unauthenticated");
    EXPECT_EQ(debug_name(AppState::ReviewDeletion), "ReviewDeletion");
    // Fixing the number and the one-byte size makes a reordering that shifts Comparing fail here.
    EXPECT_EQ(static_cast<int>(AppState::Comparing), 3);
    EXPECT_EQ(sizeof(AppState), 1u);
}

}  // namespace
}  // namespace kavelon_domain
