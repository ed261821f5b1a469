#pragma once
// The JSON shapes of the stored lists, read strictly: any other shape is a
// fault of the reader, and the caller falls back to the empty value.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kavelon_base/json_reader.hpp"

namespace kavelon_settings::json_lists {

using TextCount = std::pair<std::string, std::uint64_t>;

// An array of exactly `N` elements, each read by `read_element(i)`.
template <class ReadElement>
bool read_tuple(kavelon_base::JsonReader& reader, std::size_t n, ReadElement&& read_element) {
    if (!reader.begin_array("a tuple")) return false;
    for (std::size_t i = 0; i < n; ++i) {
        if (!reader.next_element()) return reader.ok() && reader.fail("invalid length, expected a longer tuple");
        if (!read_element(i)) return false;
    }
    if (reader.next_element()) return reader.fail("trailing characters");
    return reader.ok();
}

// [[text, count], ...]
bool read_pairs(kavelon_base::JsonReader& reader, std::vector<TextCount>& out);

// The whole text as read_pairs; white space may follow.
std::optional<std::vector<TextCount>> pairs_from_json(std::string_view text);

// [[text, count], ...] from any range of elements `e` with text_of(e) and
// count_of(e).
template <class Range, class TextOf, class CountOf>
void append_pairs(std::string& out, const Range& items, TextOf&& text_of, CountOf&& count_of);

// ["a","b"]
void append_strings(std::string& out, std::span<const std::string> items);

}  // namespace kavelon_settings::json_lists

#include "lists/json_lists_inl.hpp"
