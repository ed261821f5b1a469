#pragma once
// Gallery sort orders and capture-day groups. Every key falls back to the
// name order, and items lacking a key's data go last in both directions.

#include <algorithm>
#include <bit>
#include <compare>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "kavelon_domain/gps.hpp"
#include "kavelon_domain/timestamp.hpp"

namespace kavelon_domain {

// Width and height in pixels as the frame is shown.
using Dimensions = std::pair<std::uint32_t, std::uint32_t>;

enum class SortKey : std::uint8_t {
    TakenAt = 0,
    Name = 1,
    Gps = 2,
    LongEdge = 3,
    ShortEdge = 4,
};

enum class SortDirection : std::uint8_t {
    Ascending = 0,
    Descending = 1,
};

struct SortSpec {
    SortKey key = SortKey::TakenAt;
    SortDirection direction = SortDirection::Ascending;

    // Stored tokens: "taken_at", "name", "gps", "long_edge", "short_edge";
    // "asc", "desc". An unknown token leaves its part at the default.
    static SortSpec from_tokens(std::string_view key, std::string_view direction);

    bool operator==(const SortSpec&) const = default;
};

std::string_view sort_key_token(SortKey key);
std::optional<SortKey> sort_key_from_token(std::string_view token);
std::string_view sort_direction_token(SortDirection direction);
std::optional<SortDirection> sort_direction_from_token(std::string_view token);

// One run of consecutive gallery positions sharing a capture day.
struct DayGroup {
    std::int64_t day = 0;
    std::vector<std::size_t> indices;  // ascending, never empty

    bool operator==(const DayGroup&) const = default;
};

// How the sort reads an item type. Specialise with static members
//   Timestamp taken_at(const T&);
//   std::string_view name(const T&);
//   std::optional<GpsCoordinates> gps(const T&);
//   std::optional<Dimensions> dimensions(const T&);
template <class T>
struct GalleryEntryTraits;

template <class T>
concept GalleryEntry = requires(const T& e) {
    { GalleryEntryTraits<T>::taken_at(e) } -> std::convertible_to<Timestamp>;
    // A view into the entry itself: the sort keeps it past the call.
    { GalleryEntryTraits<T>::name(e) } -> std::same_as<std::string_view>;
    { GalleryEntryTraits<T>::gps(e) } -> std::convertible_to<std::optional<GpsCoordinates>>;
    { GalleryEntryTraits<T>::dimensions(e) } -> std::convertible_to<std::optional<Dimensions>>;
};

namespace sort {

// Case-insensitive by per-character Unicode lower-case mapping, then by the
// UTF-8 bytes, so only byte-identical names are equal. Never allocates.
std::strong_ordering compare_names(std::string_view a, std::string_view b);

namespace detail {

// The lower-cased leading ASCII bytes of a name, big-endian, zero after its
// end; `known` counts the bytes that are certain (a non-ASCII character may
// lower to anything, so the prefix stops there).
struct NamePrefix {
    std::uint64_t high = 0;
    std::uint64_t low = 0;
    std::uint8_t known = 0;
};
NamePrefix name_prefix(std::string_view name);

// The name order when two prefixes already decide it.
inline std::optional<std::strong_ordering> compare_name_prefixes(const NamePrefix& a, const NamePrefix& b) {
    std::size_t differing;
    if (const std::uint64_t x = a.high ^ b.high) {
        differing = static_cast<std::size_t>(std::countl_zero(x)) / 8;
    } else if (const std::uint64_t y = a.low ^ b.low) {
        differing = 8 + static_cast<std::size_t>(std::countl_zero(y)) / 8;
    } else {
        return std::nullopt;
    }
    if (differing >= std::min(a.known, b.known)) return std::nullopt;
    return a.high != b.high ? a.high <=> b.high : a.low <=> b.low;
}

// The name of an entry packed for sorting: comparing two prefixes decides
// most pairs without reaching for the name bytes (and the entry's cache
// lines).
struct SortName {
    NamePrefix prefix;
    const char* data;
    std::uint32_t size;
    std::uint32_t index;  // position of the entry before the sort

    std::string_view view() const { return {data, size}; }
};

inline std::strong_ordering compare_sort_names(const SortName& a, const SortName& b) {
    if (auto order = compare_name_prefixes(a.prefix, b.prefix)) return *order;
    return compare_names(a.view(), b.view());
}

// Every key but Gps reduces to one unsigned rank per entry, already turned
// for the direction, with ties broken by the name.
struct RankedRecord {
    std::uint64_t rank;
    SortName name;
};

// Gps: latitudes and longitudes that are not numbers have no rank.
struct GpsRecord {
    std::optional<GpsCoordinates> gps;
    SortName name;
};

constexpr std::weak_ordering directed(std::weak_ordering order, bool descending) {
    return descending ? 0 <=> order : order;
}

template <class E>
std::strong_ordering entry_names(const E& a, const E& b) {
    return compare_names(GalleryEntryTraits<E>::name(a), GalleryEntryTraits<E>::name(b));
}

// Latitude, then longitude; nothing when they are equal or either
// comparison cannot be made.
inline std::optional<std::weak_ordering> compare_positions(const GpsCoordinates& a, const GpsCoordinates& b,
                                                           bool descending) {
    std::partial_ordering order = a.latitude <=> b.latitude;
    if (order == 0) order = a.longitude <=> b.longitude;
    if (order == std::partial_ordering::less) return directed(std::weak_ordering::less, descending);
    if (order == std::partial_ordering::greater) {
        return directed(std::weak_ordering::greater, descending);
    }
    return std::nullopt;
}

constexpr std::uint32_t edge_of(const Dimensions& d, bool short_side) {
    return short_side ? std::min(d.first, d.second) : std::max(d.first, d.second);
}

// Present before absent in both directions; nullopt when both are present.
template <class A, class B>
std::optional<std::weak_ordering> presence(const std::optional<A>& a, const std::optional<B>& b) {
    if (a && b) return std::nullopt;
    if (a) return std::weak_ordering::less;
    if (b) return std::weak_ordering::greater;
    return std::weak_ordering::equivalent;
}

}  // namespace detail

// The rule of LongEdge (short_side false) and ShortEdge (short_side true).
template <GalleryEntry E>
std::weak_ordering compare_edge(const E& a, const E& b, bool descending, bool short_side) {
    using T = GalleryEntryTraits<E>;
    const std::optional<Dimensions> da = T::dimensions(a);
    const std::optional<Dimensions> db = T::dimensions(b);
    if (auto p = detail::presence(da, db)) {
        if (*p != 0) return *p;
        return detail::entry_names(a, b);
    }
    const std::weak_ordering order = detail::edge_of(*da, short_side) <=> detail::edge_of(*db, short_side);
    if (order != 0) return detail::directed(order, descending);
    return detail::entry_names(a, b);
}

// Not a strict weak order when a position is not a number (such a position
// is equal to every other one): sort only with a merge sort.
template <GalleryEntry E>
std::weak_ordering compare(const E& a, const E& b, SortSpec sort_by) {
    using T = GalleryEntryTraits<E>;
    const bool descending = sort_by.direction == SortDirection::Descending;
    switch (sort_by.key) {
        case SortKey::TakenAt: {
            const std::weak_ordering order = T::taken_at(a) <=> T::taken_at(b);
            if (order != 0) return detail::directed(order, descending);
            return detail::entry_names(a, b);
        }
        case SortKey::Name:
            return detail::directed(detail::entry_names(a, b), descending);
        case SortKey::Gps: {
            const std::optional<GpsCoordinates> ga = T::gps(a);
            const std::optional<GpsCoordinates> gb = T::gps(b);
            if (auto p = detail::presence(ga, gb)) {
                if (*p != 0) return *p;
                return detail::entry_names(a, b);
            }
            if (auto order = detail::compare_positions(*ga, *gb, descending)) return *order;
            return detail::entry_names(a, b);
        }
        case SortKey::LongEdge:
            return compare_edge(a, b, descending, false);
        case SortKey::ShortEdge:
            return compare_edge(a, b, descending, true);
    }
    return detail::entry_names(a, b);
}

namespace detail {

template <class E>
SortName sort_name(const E& e, std::size_t index) {
    const std::string_view name(GalleryEntryTraits<E>::name(e));
    return {name_prefix(name), name.data(), static_cast<std::uint32_t>(name.size()),
            static_cast<std::uint32_t>(index)};
}

// The rank under a key other than Gps: equal ranks fall to the name order,
// entries without the key's data rank after all others in both directions.
template <class E>
std::uint64_t rank_of(const E& e, SortSpec sort_by) {
    using T = GalleryEntryTraits<E>;
    const bool descending = sort_by.direction == SortDirection::Descending;
    switch (sort_by.key) {
        case SortKey::TakenAt: {
            const auto biased =
                static_cast<std::uint64_t>(Timestamp(T::taken_at(e)).seconds) ^ (std::uint64_t{1} << 63);
            return descending ? ~biased : biased;
        }
        case SortKey::LongEdge:
        case SortKey::ShortEdge: {
            const std::optional<Dimensions> d = T::dimensions(e);
            if (!d) return std::uint64_t{1} << 32;
            const std::uint32_t edge = edge_of(*d, sort_by.key == SortKey::ShortEdge);
            return descending ? ~edge : edge;
        }
        case SortKey::Name:
        case SortKey::Gps:
            break;
    }
    return 0;
}

template <class Record>
std::vector<std::size_t> indices_of(const std::vector<Record>& records) {
    std::vector<std::size_t> order(records.size());
    for (std::size_t k = 0; k < records.size(); ++k) order[k] = records[k].name.index;
    return order;
}

}  // namespace detail

// The stable order of `entries` under `sort_by`: position k of the result is
// the index of the entry that goes to position k. Agrees with `compare`; it
// sorts packed records so no entry moves until the order is known.
template <GalleryEntry E>
std::vector<std::size_t> sort_order(std::span<const E> entries, SortSpec sort_by) {
    const bool descending = sort_by.direction == SortDirection::Descending;
    // Merge sorts throughout: the Gps order is not a strict weak order where
    // positions are not numbers, which an introsort may run past the ends on.
    if (sort_by.key == SortKey::Gps) {
        std::vector<detail::GpsRecord> records;
        records.reserve(entries.size());
        for (std::size_t i = 0; i < entries.size(); ++i) {
            records.push_back({GalleryEntryTraits<E>::gps(entries[i]), detail::sort_name(entries[i], i)});
        }
        std::stable_sort(records.begin(), records.end(),
                         [descending](const detail::GpsRecord& a, const detail::GpsRecord& b) {
                             if (auto p = detail::presence(a.gps, b.gps); p && *p != 0) return *p < 0;
                             if (a.gps && b.gps) {
                                 if (auto order = detail::compare_positions(*a.gps, *b.gps, descending)) {
                                     return *order < 0;
                                 }
                             }
                             return detail::compare_sort_names(a.name, b.name) < 0;
                         });
        return detail::indices_of(records);
    }
    std::vector<detail::RankedRecord> records;
    records.reserve(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        records.push_back({detail::rank_of(entries[i], sort_by), detail::sort_name(entries[i], i)});
    }
    const bool names_reversed = sort_by.key == SortKey::Name && descending;
    std::stable_sort(records.begin(), records.end(),
                     [names_reversed](const detail::RankedRecord& a, const detail::RankedRecord& b) {
                         if (a.rank != b.rank) return a.rank < b.rank;
                         return names_reversed ? detail::compare_sort_names(b.name, a.name) < 0
                                               : detail::compare_sort_names(a.name, b.name) < 0;
                     });
    return detail::indices_of(records);
}

// Stable: entries that compare equal keep their relative order. Each entry
// is moved once, along the cycles of the permutation, with no second list.
template <GalleryEntry E>
void sort_entries(std::span<E> entries, SortSpec sort_by) {
    std::vector<std::size_t> order = sort_order(std::span<const E>(entries), sort_by);
    constexpr std::size_t kPlaced = static_cast<std::size_t>(-1);
    for (std::size_t start = 0; start < order.size(); ++start) {
        if (order[start] == kPlaced || order[start] == start) continue;
        E held = std::move(entries[start]);
        std::size_t to = start;
        for (;;) {
            const std::size_t from = order[to];
            order[to] = kPlaced;
            if (from == start) {
                entries[to] = std::move(held);
                break;
            }
            entries[to] = std::move(entries[from]);
            to = from;
        }
    }
}

template <GalleryEntry E>
void sort_entries(std::vector<E>& entries, SortSpec sort_by) {
    sort_entries(std::span<E>(entries), sort_by);
}

// Day runs of the list in its current order.
template <GalleryEntry E>
std::vector<DayGroup> group_by_day(std::span<const E> entries) {
    std::vector<DayGroup> groups;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::int64_t day = Timestamp(GalleryEntryTraits<E>::taken_at(entries[i])).unix_day();
        if (groups.empty() || groups.back().day != day) {
            groups.push_back(DayGroup{day, {}});
        }
        groups.back().indices.push_back(i);
    }
    return groups;
}

template <GalleryEntry E>
std::vector<DayGroup> group_by_day(const std::vector<E>& entries) {
    return group_by_day(std::span<const E>(entries));
}

}  // namespace sort
}  // namespace kavelon_domain
