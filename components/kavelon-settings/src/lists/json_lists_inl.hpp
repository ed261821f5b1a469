/*
 * Template body of append_pairs, included at the end of json_lists.hpp so that callers can
 * instantiate it. An empty range gives [], and the text is escaped by append_json_string.
 */
#pragma once

#include "kavelon_domain/json_text.hpp"

namespace kavelon_settings::json_lists {

template <class Range, class TextOf, class CountOf>
void append_pairs(std::string& out, const Range& items, TextOf&& text_of, CountOf&& count_of) {
    out += '[';
    bool first = true;
    for (const auto& item : items) {
        if (!first) out += ',';
        first = false;
        out += '[';
        kavelon_domain::append_json_string(out, text_of(item));
        out += ',';
        kavelon_domain::append_json_uint(out, count_of(item));
        out += ']';
    }
    out += ']';
}

}  // namespace kavelon_settings::json_lists
