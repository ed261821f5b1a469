#include "widgets/fitted_text.hpp"

#include <algorithm>
#include <iterator>
#include <optional>
#include <vector>

namespace kavelon_app::widgets {

namespace {

constexpr std::string_view PART_BREAK = " \u00b7 ";
constexpr std::string_view ELLIPSIS = "\u2026";

bool continues_character(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// A dash or a middle dot between words, which must not end a cut line.
bool is_mark(std::string_view word) {
    for (const std::string_view mark : {"\u2014", "\u2013", "\u00b7", "-", "|", ":", ";", ","}) {
        if (word == mark) return true;
    }
    return false;
}

std::string_view last_word(std::string_view head) {
    const std::size_t space = head.rfind(' ');
    return space == std::string_view::npos ? head : head.substr(space + 1);
}

// The longest run of leading pieces, each ending where `next` says the
// next piece starts, that `fits` accepts. A longer run never fits where a
// shorter one does not, so the ends are searched by halves.
template <class Next, class Fits>
std::optional<std::string_view> longest_whole(std::string_view text, Next next, Fits fits) {
    std::vector<std::size_t> ends;
    for (std::size_t end = next(text, 0); end != std::string_view::npos && end < text.size(); end = next(text, end))
        ends.push_back(end);
    const auto first_too_long = std::partition_point(ends.begin(), ends.end(),
                                                     [&](std::size_t end) { return fits(text.substr(0, end)); });
    if (first_too_long == ends.begin()) return std::nullopt;
    return text.substr(0, *std::prev(first_too_long));
}

std::size_t next_part(std::string_view text, std::size_t from) {
    const std::size_t at = text.find(PART_BREAK, from == 0 ? 0 : from + PART_BREAK.size());
    return at;
}

std::size_t next_word(std::string_view text, std::size_t from) {
    std::size_t at = from;
    while (at < text.size() && text[at] == ' ') ++at;  // past the space that ended the last word
    return text.find(' ', at);
}

std::size_t next_character(std::string_view text, std::size_t from) {
    std::size_t at = from + 1;
    while (at < text.size() && continues_character(text[at])) ++at;
    return at;
}

}  // namespace

FittedText fit_whole(std::string_view text, float room, const TextWidth& width) {
    if (width(text) <= room) return {std::string(text), false};
    const auto with_ellipsis = [&](std::string_view head) { return width(std::string(head) + std::string(ELLIPSIS)) <= room; };
    if (auto parts = longest_whole(text, next_part, [&](std::string_view head) { return width(head) <= room; })) {
        return {std::string(*parts), true};
    }
    if (auto words = longest_whole(text, next_word, with_ellipsis)) {
        std::string_view head = *words;
        while (is_mark(last_word(head)) && head.rfind(' ') != std::string_view::npos) {
            head = head.substr(0, head.rfind(' '));
        }
        return {std::string(head) + std::string(ELLIPSIS), true};
    }
    if (auto characters = longest_whole(text, next_character, with_ellipsis)) {
        return {std::string(*characters) + std::string(ELLIPSIS), true};
    }
    if (width(ELLIPSIS) <= room) return {std::string(ELLIPSIS), true};
    return {std::string(), true};
}

}  // namespace kavelon_app::widgets
