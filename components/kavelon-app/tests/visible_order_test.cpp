/*
 * Checks which gallery items are shown and in what order. The first test runs a table of filter
 * sets over one five-item gallery: visible_order returns indexes, ids_at turns them into ids, and
 * the comparison covers both membership and order. The other two tests check the grouping by
 * orientation alone, and an ItemIndex that must keep up while its gallery is sorted and shortened.
 */
#include "kavelon_app/gallery/visible_order.hpp"

#include <gtest/gtest.h>

#include "gallery_support.hpp"

namespace {

using app_test::ids_at;
using app_test::make_gallery;
using kavelon_app::VisibleFilters;
using kavelon_domain::PhotoId;
using kavelon_domain::PhotoQuery;
using kavelon_settings::EditedFilter;
using kavelon_settings::OrientationFilter;

// Seconds in a day, the unit behind the capture times below: 3 * DAY + 5 lies five seconds into
// day 3.
constexpr std::int64_t DAY = 86'400;

// Tall frames are b and d; e has no known size and was taken one second
// before 1970, so on day -1.
const kavelon_gallery::Gallery GALLERY = make_gallery({
    {"a", "A.jpg", 0, std::pair(400u, 300u)},
    {"b", "b.JPG", DAY, std::pair(300u, 400u)},
    {"c", "c.png", 2 * DAY, std::pair(400u, 400u)},
    {"d", "Дом у реки.jpg", 3 * DAY + 5, std::pair(300u, 400u)},
    {"e", "e.jpg", -1},
});

// The filters point at their flag vectors instead of holding them, so those vectors must outlive
// the case.
struct OrderCase {
    const char* name;
    VisibleFilters filters;
    std::vector<std::string> expected;
};

// Starts from default filters and lets the case change a few fields, so whatever a case does not
// mention stays at its default.
VisibleFilters with(auto&& change) {
    VisibleFilters f;
    change(f);
    return f;
}

// One flag per item of GALLERY.
const std::vector<bool> TAGGED{false, true, true, false, false};  // b, c
const std::vector<bool> MARKS{false, false, true, false, true};   // c, e
// The edited state as a callback: a and c count as edited, the other three do not.
bool edited(const PhotoId& id) { return id == PhotoId("a") || id == PhotoId("c"); }

// A query by words alone; the two empty arguments are the first and last day.
PhotoQuery words(const char* text) { return PhotoQuery::build(std::nullopt, std::nullopt, text); }

TEST(VisibleOrder, EachFilterAloneAndCombinedWithTheViewerExemption) {
    const OrderCase cases[] = {
        {"nothing filters", {}, {"a", "b", "c", "d", "e"}},
        {"tags", with([](auto& f) { f.tagged = &TAGGED; }), {"b", "c"}},
        {"a tag set nobody carries",
         with([](auto& f) {
             // Static because the filter keeps its address and the loop reads it long after this
             // lambda has returned.
             static const std::vector<bool> none(5, false);
             f.tagged = &none;
         }),
         {}},
        {"hidden marks",
         with([](auto& f) {
             f.marked = &MARKS;
             // The marks hide nothing by themselves; this switch makes them count. The next case
             // sets the same marks without it and keeps all five items.
             f.hide_marked = true;
         }),
         {"a", "b", "d"}},
        {"marks shown", with([](auto& f) { f.marked = &MARKS; }), {"a", "b", "c", "d", "e"}},
        {"edited",
         with([](auto& f) {
             f.edited = EditedFilter::Edited;
             f.is_edited = edited;
         }),
         {"a", "c"}},
        {"unedited",
         with([](auto& f) {
             f.edited = EditedFilter::Unedited;
             f.is_edited = edited;
         }),
         {"b", "d", "e"}},
        {"a Russian word in another case", with([](auto& f) { f.query = words("  ДОМ  "); }), {"d"}},
        {"two words in any order", with([](auto& f) { f.query = words("реки дом"); }), {"d"}},
        {"an extension word", with([](auto& f) { f.query = words(".JPG"); }), {"a", "b", "d", "e"}},
        {"a day range", with([](auto& f) { f.query = PhotoQuery::build(1, 2, ""); }), {"b", "c"}},
        {"the period of day -1", with([](auto& f) { f.period_days = std::pair(-1, -1); }), {"e"}},
        {"tags and hidden marks",
         with([](auto& f) {
             f.tagged = &TAGGED;
             f.marked = &MARKS;
             // The tags leave b and c, then the mark on c removes it, so b alone remains.
             f.hide_marked = true;
         }),
         {"b"}},
        {"the viewer frame passes the search",
         with([](auto& f) {
             f.query = words("дом");
             // Index 0 is a, which the word does not match. It is kept all the same, and at its
             // gallery place before d.
             f.viewer_index = 0;
         }),
         {"a", "d"}},
        {"and the period",
         with([](auto& f) {
             // Both ends belong to the period, so this is day 3 alone, the day of d. The open item
             // e, from day -1, is kept beside it.
             f.period_days = std::pair(3, 3);
             f.viewer_index = 4;
         }),
         {"d", "e"}},
        {"but not the tags",
         with([](auto& f) {
             f.tagged = &TAGGED;
             // The open item a carries no tag and is left out, unlike in the two cases above.
             f.viewer_index = 0;
         }),
         {"b", "c"}},
        {"nor the edited filter",
         with([](auto& f) {
             f.edited = EditedFilter::Unedited;
             f.is_edited = edited;
             // The open item a is edited, so the filter drops it although it is open.
             f.viewer_index = 0;
         }),
         {"b", "d", "e"}},
        {"the review shows the marks alone",
         with([](auto& f) {
             // Combined with the marks, the tags would drop e and the word would drop both c and
             // e. Getting c and e back shows that neither is applied here.
             f.review_open = true;
             f.marked = &MARKS;
             f.tagged = &TAGGED;
             f.query = words("дом");
             f.orientation = OrientationFilter::Portrait;
         }),
         {"c", "e"}},
        {"portrait first",
         with([](auto& f) { f.orientation = OrientationFilter::Portrait; }),
         {"b", "d", "a", "c", "e"}},
        {"landscape first after a filter",
         with([](auto& f) {
             // The word leaves a, b, d and e. The tall b and d then go last, and e, whose size is
             // unknown, stays with a in the first group.
             f.orientation = OrientationFilter::Landscape;
             f.query = words(".jpg");
         }),
         {"a", "e", "b", "d"}},
    };
    for (const auto& c : cases) {
        // The case name is printed on failure, since all the cases share this one line.
        EXPECT_EQ(ids_at(GALLERY, kavelon_app::visible_order(GALLERY, c.filters)), c.expected) << c.name;
    }
}

TEST(VisibleOrder, OrientationGroupsKeepTheirOrder) {
    // A and C are wide, B and D tall, and they alternate, so a grouping that mixed up the order
    // inside a group would show.
    const auto g = make_gallery({{"A", nullptr, 0, std::pair(6u, 4u)},
                                 {"B", nullptr, 0, std::pair(4u, 6u)},
                                 {"C", nullptr, 0, std::pair(6u, 4u)},
                                 {"D", nullptr, 0, std::pair(4u, 6u)}});
    std::vector<std::size_t> order{0, 1, 2, 3};
    kavelon_app::order_visible_by_orientation(order, g.items, OrientationFilter::Portrait);
    EXPECT_EQ(ids_at(g, order), (std::vector<std::string>{"B", "D", "A", "C"}));
    // The call above rearranged the vector in place, so the second direction is given gallery
    // order again.
    order = {0, 1, 2, 3};
    kavelon_app::order_visible_by_orientation(order, g.items, OrientationFilter::Landscape);
    EXPECT_EQ(ids_at(g, order), (std::vector<std::string>{"A", "C", "B", "D"}));
}

TEST(ItemIndex, AnswersForTheItemsAsTheyStandAfterASortOrARemoval) {
    auto g = make_gallery({{"c", "c"}, {"a", "a"}, {"b", "b"}});
    // One index serves the whole test. Positions remembered from an earlier state of the gallery
    // would fail the checks below.
    const kavelon_app::ItemIndex index;
    EXPECT_EQ(index.find(g, PhotoId("a")), 1u);
    g.sort = {kavelon_domain::SortKey::Name, kavelon_domain::SortDirection::Ascending};
    // Applies the new sort: c, a, b becomes a, b, c, which moves a from 1 to 0 and c from 0 to 2.
    g.rebuild();
    EXPECT_EQ(index.find(g, PhotoId("a")), 0u);
    EXPECT_EQ(index.find(g, PhotoId("c")), 2u);
    // Leaves b and c, so c moves up from 2 to 1 and a must no longer be found.
    g.remove(PhotoId("a"));
    EXPECT_EQ(index.find(g, PhotoId("c")), 1u);
    EXPECT_FALSE(index.find(g, PhotoId("a")));
    // One flag for each item left, here b and c. An id the gallery lacks is skipped, and naming c
    // twice changes nothing.
    EXPECT_EQ(index.flags(g, app_test::photo_ids({"c", "gone", "c"})), (std::vector<bool>{false, true}));
}

}  // namespace
