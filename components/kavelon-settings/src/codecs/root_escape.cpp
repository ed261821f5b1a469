/*
 * Escapes the three characters that would break a "key=value;" text and restores them, by plain
 * replacement in a fixed order.
 */
#include "codecs/root_escape.hpp"

namespace kavelon_settings::root_escape {

namespace {

// Left to right, never looking at text it has just put in.
std::string replace_all(std::string_view text, std::string_view from, std::string_view to) {
    // `from` must not be empty, or the search would find the same place forever.
    std::string out;
    out.reserve(text.size());
    std::size_t at = 0;
    for (std::size_t hit; (hit = text.find(from, at)) != std::string_view::npos; at = hit + from.size()) {
        out.append(text, at, hit - at);
        out += to;
    }
    out.append(text.substr(at));
    return out;
}

}  // namespace

std::string encode(std::string_view root) {
    // "%" goes first: done last, it would turn the "%3B" made from ";" into "%253B".
    return replace_all(replace_all(replace_all(root, "%", "%25"), ";", "%3B"), "=", "%3D");
}

std::string decode(std::string_view stored) {
    // "%25" goes last, so a folder named "%3B", stored as "%253B", comes back as "%3B" and not as
    // ";".
    return replace_all(replace_all(replace_all(stored, "%3D", "="), "%3B", ";"), "%25", "%");
}

}  // namespace kavelon_settings::root_escape
