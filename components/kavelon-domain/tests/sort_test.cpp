/*
 * Checks the ordering of gallery entries and their grouping by day. A small entry type is joined
 * to the sorting templates through a traits specialization, and the tests then sort lists by each
 * key in both directions. Small lists pin the tie rules, while larger generated lists check that
 * the fast sort agrees with a plain stable sort driven by the comparison function. The generators
 * start from fixed values, so a failure can be repeated.
 */
#include "kavelon_domain/sort.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kavelon_domain {
namespace {

struct Entry {
    // The defaults let a test name only the fields its sort key uses. The constructor is not
    // explicit, so rows can be written as plain brace lists.
    Entry(std::string n, std::int64_t t = 0, std::optional<GpsCoordinates> g = std::nullopt,
          std::optional<Dimensions> d = std::nullopt)
        : name(std::move(n)), taken(t), gps(g), dimensions(d) {}

    std::string name;
    std::int64_t taken;
    std::optional<GpsCoordinates> gps;
    std::optional<Dimensions> dimensions;
};

}  // namespace

// The specialization must stand directly in kavelon_domain, so the unnamed namespace is closed
// before it and opened again after it. It also has to come before the first sort of Entry values,
// which would otherwise use the general template.
template <>
struct GalleryEntryTraits<Entry> {
    static Timestamp taken_at(const Entry& e) { return Timestamp(e.taken); }
    // The view points into the entry's own string, so it is valid only while that entry stays in
    // place and unchanged.
    static std::string_view name(const Entry& e) { return e.name; }
    static std::optional<GpsCoordinates> gps(const Entry& e) { return e.gps; }
    static std::optional<Dimensions> dimensions(const Entry& e) { return e.dimensions; }
};

namespace {

constexpr SortSpec kAsc(SortKey key) { return {key, SortDirection::Ascending}; }
constexpr SortSpec kDesc(SortKey key) { return {key, SortDirection::Descending}; }

// Takes the list by value, so one list can be sorted several ways in a test without the earlier
// result influencing the next.
std::vector<std::string> sorted_names(std::vector<Entry> entries, SortSpec sort_by) {
    sort::sort_entries(entries, sort_by);
    std::vector<std::string> out;
    for (const auto& e : entries) out.push_back(e.name);
    return out;
}

using Names = std::vector<std::string>;

// Reduces an ordering to -1, 0 or 1, which can be written in tables and negated to describe
// swapped arguments.
int sign(std::weak_ordering order) { return order < 0 ? -1 : order > 0 ? 1 : 0; }

TEST(NameOrder, CaseInsensitiveThenBytes) {
    struct Case {
        const char* a;
        const char* b;
        int expected;
    };
    const Case cases[] = {
        {"a.jpg", "B.jpg", -1},
        {"IMG.jpg", "img.jpg", -1},  // 'I' 0x49 before 'i' 0x69
        {"img_1.jpg", "IMG_1.jpg", 1},
        {"same", "same", 0},
        {"", "", 0},
        {"", "a", -1},
        {"abc", "ab", 1},
        {"Ab", "abc", -1},  // lowered "ab" is a prefix of "abc"
        {"Яблоко", "яблоко", -1},
        {"яблоко", "Ящик", -1},        // б < щ after lowering; bytes would say otherwise
        {"Ä", "b", 1},                 // U+00E4 comes after 'b' by code point
        {"\xC4\xB0", "i\xCC\x87", 1},  // U+0130 lowers to i + U+0307: equal, bytes decide
        {"x\xFF", "x\xFE", 1},         // invalid bytes: both U+FFFD, bytes decide
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sign(sort::compare_names(c.a, c.b)), c.expected) << c.a << " vs " << c.b;
        // Swapping the arguments must give the opposite sign, which sorting relies on. An equal
        // pair stays 0.
        EXPECT_EQ(sign(sort::compare_names(c.b, c.a)), -c.expected) << c.b << " vs " << c.a;
    }
}

TEST(NameOrder, SharedMultibytePrefixCompareFromCharacterStart) {
    // The first differing byte sits inside a two-byte character: Ж (D0 96)
    // lowers to ж (D0 B6), which must equal the lower-case ж itself.
    EXPECT_EQ(sign(sort::compare_names("\xD0\x96", "\xD0\xB6")), -1);  // bytes decide
    EXPECT_EQ(sign(sort::compare_names("\xD0\x96"
                                       "a",
                                       "\xD0\xB6"
                                       "b")),
              -1);  // a < b after lowering
    // Here the raw bytes point the other way: 96 is less than B6, but after lowering the first
    // characters are equal and b > a decides. Raw bytes matter only when the lowered names are
    // fully equal.
    EXPECT_EQ(sign(sort::compare_names("\xD0\x96"
                                       "b",
                                       "\xD0\xB6"
                                       "a")),
              1);
}

TEST(NameOrder, SortingLargeListsAgreesWithThePlainComparison) {
    // The sort compares packed name prefixes first; pieces are chosen so
    // that prefixes tie, end early and meet non-ASCII characters that lower
    // to ASCII (the Kelvin sign lowers to k).
    const std::vector<std::string> pieces{
        "a", "A",           "k",           "K",        "\xE2\x84\xAA", "\xC4\xB0",          "i", "_", "0",
        "9", "IMG_2024010", "img_2024010", "\xD0\xAF", "\xD1\x8F",     std::string(1, '\0')};
    // A fixed start value gives the same 600 names on each run. The unsigned arithmetic below
    // wraps around by definition, so it needs no guard.
    std::uint32_t state = 7;
    std::vector<Entry> entries;
    for (int i = 0; i < 600; ++i) {
        std::string name;
        state = state * 1664525u + 1013904223u;
        // The top three bits give 0 to 7, so a name has 1 to 8 pieces. Short names end inside a
        // packed prefix and long ones run past it.
        const int parts = 1 + static_cast<int>(state >> 29);
        for (int p = 0; p < parts; ++p) {
            state = state * 1664525u + 1013904223u;
            name += pieces[(state >> 16) % pieces.size()];
        }
        entries.push_back(Entry(name));
    }
    for (SortDirection dir : {SortDirection::Ascending, SortDirection::Descending}) {
        auto sorted = entries;
        sort::sort_entries(sorted, SortSpec{SortKey::Name, dir});
        auto expected = entries;
        std::stable_sort(expected.begin(), expected.end(), [dir](const Entry& a, const Entry& b) {
            const auto order = sort::compare_names(a.name, b.name);
            // Descending order asks for greater-than instead of negating less-than. The negation
            // would call equal names ordered both ways, which a sort comparison must not do.
            return dir == SortDirection::Ascending ? order < 0 : order > 0;
        });
        for (std::size_t i = 0; i < sorted.size(); ++i) {
            // Stops at the first difference, because one misplaced entry would shift those after
            // it and flood the output.
            ASSERT_EQ(sorted[i].name, expected[i].name) << i;
        }
    }
}

TEST(SortOrder, SameCaptureSecondFallsToAscendingNames) {
    const std::vector<Entry> entries{{"c", 5}, {"b", 10}, {"a", 10}, {"d", 1}};
    EXPECT_EQ(sorted_names(entries, kAsc(SortKey::TakenAt)), (Names{"d", "c", "a", "b"}));
    // The direction turns only the time. Both entries at time 10 still come as a before b, as they
    // do in the ascending list.
    EXPECT_EQ(sorted_names(entries, kDesc(SortKey::TakenAt)), (Names{"a", "b", "c", "d"}));
}

// When the name is the key itself, the byte comparison that settles names differing only in case
// is reversed as well. No part stays ascending here, unlike the tie rule of the other keys.
TEST(SortOrder, NameDescendingReversesTheWholeOrder) {
    const std::vector<Entry> entries{{"img_1.jpg"}, {"b.jpg"}, {"IMG_1.jpg"}, {"A.jpg"}};
    EXPECT_EQ(sorted_names(entries, kAsc(SortKey::Name)),
              (Names{"A.jpg", "b.jpg", "IMG_1.jpg", "img_1.jpg"}));
    EXPECT_EQ(sorted_names(entries, kDesc(SortKey::Name)),
              (Names{"img_1.jpg", "IMG_1.jpg", "b.jpg", "A.jpg"}));
}

TEST(SortOrder, MissingGpsGoesLastInBothDirections) {
    const std::vector<Entry> entries{
        {"z", 0, std::nullopt},
        {"north", 0, GpsCoordinates{60, 30}},
        {"y", 0, std::nullopt},
        {"south", 0, GpsCoordinates{-30, 10}},
        {"east", 0, GpsCoordinates{-30, 20}},
        {"b", 0, GpsCoordinates{60, 30}},
    };
    // Latitude is compared first and longitude second: south and east share latitude -30, and 10
    // comes before 20. The pair b and north has the same position, so the name decides. Entries
    // without a position follow, ordered by name.
    EXPECT_EQ(sorted_names(entries, kAsc(SortKey::Gps)), (Names{"south", "east", "b", "north", "y", "z"}));
    EXPECT_EQ(sorted_names(entries, kDesc(SortKey::Gps)), (Names{"b", "north", "east", "south", "y", "z"}));
}

TEST(SortOrder, NotANumberPositionIsEqualSoNamesDecide) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Entry a{"a", 0, GpsCoordinates{nan, 0}};
    const Entry b{"b", 0, GpsCoordinates{10, 0}};
    const Entry c{"c", 0, GpsCoordinates{10, nan}};
    // NaN against latitude 10 counts as equal, the longitudes are both 0, and so the names decide.
    // With descending direction the names still run upwards, hence the 1 below for b against a.
    EXPECT_EQ(sign(sort::compare(a, b, kAsc(SortKey::Gps))), -1);
    EXPECT_EQ(sign(sort::compare(b, a, kDesc(SortKey::Gps))), 1);
    EXPECT_EQ(sign(sort::compare(b, c, kDesc(SortKey::Gps))), -1);  // equal latitude, NaN longitude

    // Sorting a list full of such positions stays a permutation and keeps
    // the numbered ones in order relative to each other where they meet.
    std::vector<Entry> many;
    for (int i = 0; i < 200; ++i) {
        // Every third latitude is NaN and the others fall as i grows, so the ascending sort has to
        // move entries. Because NaN ties with every number, no single correct order exists, and
        // only the completeness of the result is checked.
        many.push_back({std::to_string(1000 + i), 0, GpsCoordinates{i % 3 == 0 ? nan : double(200 - i), 0}});
    }
    auto sorted = many;
    sort::sort_entries(sorted, kAsc(SortKey::Gps));
    ASSERT_EQ(sorted.size(), many.size());
    std::vector<std::string> names;
    for (const auto& e : sorted) names.push_back(e.name);
    std::sort(names.begin(), names.end());
    // The names run from 1000 to 1199 and have equal length, so text order is number order, and a
    // lost or doubled entry shows up at once.
    for (int i = 0; i < 200; ++i) EXPECT_EQ(names[i], std::to_string(1000 + i));
}

TEST(SortOrder, EdgesIgnoreOrientationAndMissingSizesGoLast) {
    const std::vector<Entry> entries{
        {"none", 0, std::nullopt, std::nullopt},
        {"portrait", 0, std::nullopt, Dimensions{4000, 6000}},
        {"landscape", 0, std::nullopt, Dimensions{6000, 4000}},
        {"small", 0, std::nullopt, Dimensions{300, 5000}},
        {"another", 0, std::nullopt, std::nullopt},
    };
    // Portrait and landscape have the same edges, 6000 and 4000, so the name orders them in both
    // directions. The small entry is lower on either edge, 5000 and 300. Entries without a size
    // stay last and are ordered by name.
    EXPECT_EQ(sorted_names(entries, kAsc(SortKey::LongEdge)),
              (Names{"small", "landscape", "portrait", "another", "none"}));
    EXPECT_EQ(sorted_names(entries, kDesc(SortKey::LongEdge)),
              (Names{"landscape", "portrait", "small", "another", "none"}));
    EXPECT_EQ(sorted_names(entries, kAsc(SortKey::ShortEdge)),
              (Names{"small", "landscape", "portrait", "another", "none"}));
    EXPECT_EQ(sorted_names(entries, kDesc(SortKey::ShortEdge)),
              (Names{"landscape", "portrait", "small", "another", "none"}));
    // The two entries tie on their edges, so the result of compare_edge must be that of the names.
    EXPECT_EQ(sign(sort::compare_edge(entries[1], entries[2], true, false)),
              sign(sort::compare_names("portrait", "landscape")));
}

TEST(SortOrder, EqualEntriesKeepTheirOrderAndResortIsConsistent) {
    std::vector<Entry> entries;
    for (int i = 0; i < 50; ++i) {
        // Odd positions are all named dup, and even ones repeat seven names, so there are many
        // equal names. The small cycles of the other fields produce ties under each key.
        entries.push_back({i % 2 ? "dup" : std::string("x") + std::to_string(i % 7), i % 5,
                           GpsCoordinates{double(i % 4), 0}, Dimensions{i % 3 + 1u, 1}});
    }
    // Tag equal entries by their original position through the taken time
    // of a key that ignores it.
    std::vector<Entry> tagged = entries;
    for (std::size_t i = 0; i < tagged.size(); ++i) tagged[i].taken = std::int64_t(i);
    sort::sort_entries(tagged, kAsc(SortKey::Name));
    for (std::size_t i = 1; i < tagged.size(); ++i) {
        if (tagged[i].name == tagged[i - 1].name) {
            // With equal names the sort key sees no difference, so the original position, stored
            // in the time, must still rise. This fails if the sort is not stable.
            EXPECT_LT(tagged[i - 1].taken, tagged[i].taken);
        }
    }

    // Whatever order a list was in before, the result under each key is the
    // same up to equal entries, and sorting again changes nothing.
    for (SortKey key :
         {SortKey::TakenAt, SortKey::Name, SortKey::Gps, SortKey::LongEdge, SortKey::ShortEdge}) {
        for (SortDirection dir : {SortDirection::Ascending, SortDirection::Descending}) {
            const SortSpec sort_by{key, dir};
            auto once = entries;
            // Puts the list in a different starting order, so that the next sort cannot profit
            // from the original one.
            sort::sort_entries(once, kDesc(SortKey::Name));
            sort::sort_entries(once, sort_by);
            auto direct = entries;
            sort::sort_entries(direct, sort_by);
            for (std::size_t i = 0; i < once.size(); ++i) {
                // Entries are compared through the sort order and not by identity, since equal
                // ones may have changed places in the first sort.
                EXPECT_EQ(sign(sort::compare(once[i], direct[i], sort_by)), 0);
                if (i > 0) {
                    // No neighbour may come after its successor, which shows that the result is
                    // sorted and not merely the same in both runs.
                    EXPECT_LE(sign(sort::compare(once[i - 1], once[i], sort_by)), 0);
                }
            }
            auto again = once;
            sort::sort_entries(again, sort_by);
            for (std::size_t i = 0; i < once.size(); ++i) EXPECT_EQ(again[i].name, once[i].name);
        }
    }
}

TEST(SortOrder, PackedSortAgreesWithCompareUnderEveryKey) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<std::string> names{"b", "B", "a", "IMG_1", "img_1", "Ж", "ж", "c"};
    std::uint32_t state = 99;
    // The state is captured by reference, so each call moves the sequence on. Adding or removing a
    // call changes all the data generated after it.
    const auto next = [&state](std::uint32_t bound) {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) % bound;
    };
    std::vector<Entry> entries;
    for (int i = 0; i < 500; ++i) {
        std::optional<GpsCoordinates> gps;
        if (next(5) != 0) {
            // Latitudes are -1.5, -0.5, 0.5 or 1.5 and longitudes 0 to 2, with an occasional NaN
            // in either. So few values give many ties, and the negative ones test how signs are
            // packed.
            gps = GpsCoordinates{next(7) == 0 ? nan : double(next(4)) - 1.5,
                                 next(7) == 0 ? nan : double(next(3))};
        }
        std::optional<Dimensions> dims;
        // About a quarter of the entries have no size. The rest have edges of 1 to 3, so equal
        // edges are common.
        if (next(4) != 0) dims = Dimensions{next(3) + 1, next(3) + 1};
        // Times on both sides of the epoch and at the extremes.
        const std::int64_t times[] = {std::numeric_limits<std::int64_t>::min(), -1, 0, 1,
                                      std::numeric_limits<std::int64_t>::max()};
        // The smallest and largest 64-bit times are among the choices, so a comparison by
        // subtraction would overflow and give a wrong order.
        entries.push_back(Entry(names[next(names.size())], times[next(5)], gps, dims));
    }
    for (SortKey key :
         {SortKey::TakenAt, SortKey::Name, SortKey::Gps, SortKey::LongEdge, SortKey::ShortEdge}) {
        for (SortDirection dir : {SortDirection::Ascending, SortDirection::Descending}) {
            const SortSpec sort_by{key, dir};
            std::vector<std::size_t> expected(entries.size());
            for (std::size_t i = 0; i < expected.size(); ++i) expected[i] = i;
            // Sorts positions instead of entries, so the expected result also records how equal
            // entries must be arranged: the one that came first stays first.
            std::stable_sort(expected.begin(), expected.end(), [&](std::size_t a, std::size_t b) {
                return sort::compare(entries[a], entries[b], sort_by) < 0;
            });
            // sort_order() returns, for each place, the index of the entry that belongs there.
            // Comparing indices is stricter than comparing names, because entries with the same
            // name are told apart.
            EXPECT_EQ(sort::sort_order(std::span<const Entry>(entries), sort_by), expected)
                << sort_key_token(key) << " " << sort_direction_token(dir);
        }
    }
}

TEST(DayGroups, RunsFollowTheCurrentOrder) {
    EXPECT_TRUE(sort::group_by_day(std::vector<Entry>{}).empty());

    const auto around_epoch = sort::group_by_day(std::vector<Entry>{{"a", -1}, {"b", 0}});
    // The day is the time divided by 86400 and rounded down, so -1 second belongs to day -1.
    // Rounding towards zero would put it in day 0 together with the second entry.
    EXPECT_EQ(around_epoch, (std::vector<DayGroup>{{-1, {0}}, {0, {1}}}));

    const auto unsorted = sort::group_by_day(std::vector<Entry>{{"a", 0}, {"b", 86400}, {"c", 100}});
    // Only neighbours are joined. Day 0 appears twice because day 1 stands between, so a caller
    // who wants one group per day must sort by time first.
    EXPECT_EQ(unsorted, (std::vector<DayGroup>{{0, {0}}, {1, {1}}, {0, {2}}}));

    const auto runs = sort::group_by_day(
        std::vector<Entry>{{"a", -86401}, {"b", -86400}, {"c", 10}, {"d", 86399}, {"e", 86400}});
    // The limits of a day: -86400 is the first second of day -1 and -86401 still belongs to day
    // -2, while 86399 is the last second of day 0. Each group lists positions in the given order.
    EXPECT_EQ(runs, (std::vector<DayGroup>{{-2, {0}}, {-1, {1}}, {0, {2, 3}}, {1, {4}}}));
}

TEST(SortSpecTokens, RoundTripAndDefaults) {
    for (SortKey key :
         {SortKey::TakenAt, SortKey::Name, SortKey::Gps, SortKey::LongEdge, SortKey::ShortEdge}) {
        EXPECT_EQ(sort_key_from_token(sort_key_token(key)), key);
    }
    EXPECT_EQ(sort_key_token(SortKey::LongEdge), "long_edge");
    EXPECT_EQ(sort_direction_token(SortDirection::Descending), "desc");
    EXPECT_EQ(SortSpec::from_tokens("short_edge", "desc"),
              (SortSpec{SortKey::ShortEdge, SortDirection::Descending}));
    // Tokens are case-sensitive and fall back separately: the unknown "Name" gives the default key
    // but the valid direction is kept. In the next line the key is kept and the unknown direction
    // becomes ascending.
    EXPECT_EQ(SortSpec::from_tokens("Name", "desc"), (SortSpec{SortKey::TakenAt, SortDirection::Descending}));
    EXPECT_EQ(SortSpec::from_tokens("gps", "down"), (SortSpec{SortKey::Gps, SortDirection::Ascending}));
    EXPECT_EQ(SortSpec{}, (SortSpec{SortKey::TakenAt, SortDirection::Ascending}));
}

}  // namespace
}  // namespace kavelon_domain
