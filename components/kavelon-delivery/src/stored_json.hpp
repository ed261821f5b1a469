/*
 * Reads JSON strings into typed values through a JsonReader, with a bool telling whether it
 * worked.
 */
#pragma once
// Reading the values of the delivery's stored JSON forms.

#include <span>
#include <string>
#include <string_view>

#include "kavelon_base/json_reader.hpp"
#include "kavelon_delivery/hash.hpp"
#include "names.hpp"

namespace kavelon_delivery::stored_json {

bool read_digest(kavelon_base::JsonReader& r, Sha256Digest& out);
bool fail_unknown_name(kavelon_base::JsonReader& r, std::string_view name, std::span<const std::string_view> table);

// Looks the string up in table and writes out only on a match. An unlisted name goes to
// fail_unknown_name, whose result is returned.
template <class E, std::size_t N>
bool read_enum(kavelon_base::JsonReader& r, const std::array<std::string_view, N>& table, E& out) {
    std::string text;
    if (!r.read_string(text)) return false;
    auto found = names::find<E>(table, text);
    if (!found) return fail_unknown_name(r, text, table);
    out = *found;
    return true;
}

}  // namespace kavelon_delivery::stored_json
