/*
 * Maps sort keys and directions to text tokens and back, using one table for the keys and two
 * literals for the directions. Parsing a token that matches nothing gives nullopt, and from_tokens
 * relies on that to fall back field by field.
 */
#include <array>

#include "kavelon_domain/sort.hpp"

namespace kavelon_domain {
namespace {

constexpr std::array<std::pair<SortKey, std::string_view>, 5> kKeyTokens{{
    {SortKey::TakenAt, "taken_at"},
    {SortKey::Name, "name"},
    {SortKey::Gps, "gps"},
    {SortKey::LongEdge, "long_edge"},
    {SortKey::ShortEdge, "short_edge"},
}};

}  // namespace

std::string_view sort_key_token(SortKey key) {
    for (const auto& [k, token] : kKeyTokens) {
        if (k == key) return token;
    }
    // Reached only for a key value without a table row; the first row's token then stands in.
    return kKeyTokens[0].second;
}

std::optional<SortKey> sort_key_from_token(std::string_view token) {
    for (const auto& [k, t] : kKeyTokens) {
        if (t == token) return k;
    }
    return std::nullopt;
}

std::string_view sort_direction_token(SortDirection direction) {
    return direction == SortDirection::Descending ? "desc" : "asc";
}

std::optional<SortDirection> sort_direction_from_token(std::string_view token) {
    if (token == "asc") return SortDirection::Ascending;
    if (token == "desc") return SortDirection::Descending;
    return std::nullopt;
}

SortSpec SortSpec::from_tokens(std::string_view key, std::string_view direction) {
    SortSpec sort_by;
    // An unknown token leaves that field at its default, so ("name", "up") changes only the key.
    if (auto k = sort_key_from_token(key)) sort_by.key = *k;
    if (auto d = sort_direction_from_token(direction)) sort_by.direction = *d;
    return sort_by;
}

}  // namespace kavelon_domain
