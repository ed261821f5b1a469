/*
 * Reads lists of text and count pairs and writes string lists. Reading is all or nothing for
 * callers of pairs_from_json, while read_pairs can also read a list nested in a larger value.
 */
#include "lists/json_lists.hpp"

namespace kavelon_settings::json_lists {

bool read_pairs(kavelon_base::JsonReader& reader, std::vector<TextCount>& out) {
    if (!reader.begin_array("a sequence")) return false;
    while (reader.next_element()) {
        TextCount pair;
        const bool read = read_tuple(reader, 2, [&](std::size_t i) {
            return i == 0 ? reader.read_string(pair.first) : reader.read_u64(pair.second);
        });
        if (!read) return false;
        out.push_back(std::move(pair));
    }
    // The loop ends both at the closing bracket and on a fault, so the reader's state decides.
    // After a failure `out` may hold the pairs read so far.
    return reader.ok();
}

std::optional<std::vector<TextCount>> pairs_from_json(std::string_view text) {
    kavelon_base::JsonReader reader(text);
    std::vector<TextCount> pairs;
    if (!read_pairs(reader, pairs) || !reader.finish()) return std::nullopt;
    return pairs;
}

void append_strings(std::string& out, std::span<const std::string> items) {
    out += '[';
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) out += ',';
        kavelon_domain::append_json_string(out, items[i]);
    }
    out += ']';
}

}  // namespace kavelon_settings::json_lists
