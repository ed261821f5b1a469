/*
 * Recovers the table key and placeholder values behind a text that was already shown, then says it
 * in another language. The search in said_again compares the text with the table's templates
 * through fits, and said_in refills the template it settles on. Captured values go through
 * carried, which can start the same search on a value, so a text nested in another is translated
 * too. The functions that take a key skip the search and test that key's template alone. A text
 * that fits nothing gives nullopt, except from in_current_lang_text, which hands its input back.
 */
#include "kavelon_i18n/i18n.hpp"

#include "internal.hpp"
#include "kavelon_i18n/message.hpp"

#include <charconv>
#include <map>
#include <vector>

namespace i18n {
namespace {

using Captures = std::map<std::string_view, std::string_view>;

// The name of the placeholder that starts `text` ("{name}"), or none.
std::optional<std::string_view> placeholder_at(std::string_view text) {
    if (text.empty() || text.front() != '{') return std::nullopt;
    const std::size_t close = text.find('}');
    // A close at index 1 is "{}", which has no name. Such a brace, an unclosed one, or one whose
    // name holds a space or another brace is matched as literal text.
    if (close == std::string_view::npos || close == 1) return std::nullopt;
    const std::string_view name = text.substr(1, close - 1);
    if (name.find_first_of("{ ") != std::string_view::npos) return std::nullopt;
    return name;
}

// Whether `shown` is `pattern` with its placeholders filled; each value is
// the shortest that lets the rest match.
bool fits(std::string_view pattern, std::string_view shown, Captures& captures) {
    while (!pattern.empty()) {
        if (const auto name = placeholder_at(pattern)) {
            pattern.remove_prefix(name->size() + 2);
            // Lengths are tried from zero up, so a value may be empty, and a mismatch further on
            // comes back here for a longer one. With "{a}: {b}" and "x: y: z", `a` takes "x" and
            // `b` takes "y: z".
            for (std::size_t length = 0; length <= shown.size(); ++length) {
                // Each attempt works on its own copy, so a failed branch leaves no captures behind
                // in the caller's map.
                Captures tried = captures;
                const auto [at, fresh] = tried.try_emplace(*name, shown.substr(0, length));
                // A name used twice in a template has to stand for the same value both times.
                if (!fresh && at->second != shown.substr(0, length)) continue;
                if (fits(pattern, shown.substr(length), tried)) {
                    captures = std::move(tried);
                    return true;
                }
            }
            return false;
        }
        if (shown.empty() || shown.front() != pattern.front()) return false;
        pattern.remove_prefix(1);
        shown.remove_prefix(1);
    }
    return shown.empty();
}

// Declared ahead because the calls form a loop: said_again, said_in, carried, and said_again once
// more for a nested text.
std::optional<std::string> said_again(std::string_view shown, Lang from, Lang to);

// A whole number as `from` writes it (grouped or not), or none.
std::optional<std::int64_t> whole_number(std::string_view value, Lang from) {
    const std::string_view group = from == Lang::En ? std::string_view(",") : std::string_view("\u00a0");
    std::string digits;
    for (std::size_t i = 0; i < value.size();) {
        // A separator at the very start is kept as a digit candidate, so the parse below rejects
        // the value. "-1,234" in English becomes "-1234" and is accepted.
        if (value.substr(i).starts_with(group) && i > 0) {
            i += group.size();
        } else {
            digits.push_back(value[i++]);
        }
    }
    std::int64_t number = 0;
    const char* end = digits.data() + digits.size();
    const auto [stop, error] = std::from_chars(digits.data(), end, number);
    // The parse must use up the whole text. An empty value, trailing letters or a number beyond 64
    // bits gives nullopt, and callers then treat the value as text.
    if (digits.empty() || error != std::errc() || stop != end) return std::nullopt;
    return number;
}

// A whole number as `from` writes it, written as `to` does; a text of the
// table (a status inside a status) said again; others stay as shown.
std::string carried(std::string_view value, Lang from, Lang to) {
    const auto number = whole_number(value, from);
    if (!number) {
        if (auto again = said_again(value, from, to)) return std::move(*again);
        return std::string(value);
    }
    std::string out;
    format_int_to(out, *number, to);
    return out;
}

// A captured value as an argument: a whole number is kept as the number,
// anything else as it was shown.
Arg value_of(std::string_view value, Lang from) {
    if (const auto number = whole_number(value, from)) return Arg::integer(*number);
    return Arg::text(value);
}

// Counts the template's bytes outside placeholders. said_again uses this to rank matching
// templates by how much fixed wording they share with the text.
std::size_t literal_length(std::string_view pattern) {
    std::size_t length = 0;
    while (!pattern.empty()) {
        if (const auto name = placeholder_at(pattern)) {
            pattern.remove_prefix(name->size() + 2);
        } else {
            ++length;
            pattern.remove_prefix(1);
        }
    }
    return length;
}

// The key's text in `to` with the values read from its text in `from`.
std::string said_in(Key key, const Captures& captures, Lang from, Lang to) {
    std::vector<std::string> values;
    std::vector<Placeholder> args;
    values.reserve(captures.size());
    for (const auto& [name, value] : captures) values.push_back(carried(value, from, to));
    std::size_t i = 0;
    // Both loops walk the same map in the same order, so values[i] belongs to the i-th name. The
    // values go in as text because carried has already written them for `to`.
    for (const auto& entry : captures) args.push_back({entry.first, Arg::text(values[i++])});
    return fill_placeholders(tr_in(key, to), args, to);
}

std::optional<std::string> said_again(std::string_view shown, Lang from, Lang to) {
    if (shown.empty()) return std::nullopt;
    std::optional<Key> best;
    Captures best_captures;
    std::size_t best_literal = 0;
    for (std::uint16_t id = 0; id < KEY_COUNT; ++id) {
        const std::string_view pattern = tr_in(Key{id}, from);
        if (pattern == shown) return std::string(tr_in(Key{id}, to));
        if (pattern.find('{') == std::string_view::npos) continue;
        const std::size_t literal = literal_length(pattern);
        // The longest fixed wording wins, and a tie keeps the lower id. Checking this first also
        // spares the backtracking match for templates that could not win.
        if (best && literal <= best_literal) continue;
        Captures captures;
        if (!fits(pattern, shown, captures)) continue;
        best = Key{id};
        best_captures = std::move(captures);
        best_literal = literal;
    }
    if (!best) return std::nullopt;
    return said_in(*best, best_captures, from, to);
}

}  // namespace

std::optional<std::string> retranslate(std::string_view shown, Lang from, Lang to) {
    if (from == to) return std::nullopt;
    return said_again(shown, from, to);
}

std::string in_current_lang_text(std::string text) {
    const Lang now = detail::current;
    // The source is taken to be the other of the two languages, so a text already in the current
    // one normally finds no match and is returned as it came.
    if (auto again = said_again(text, now == Lang::En ? Lang::Ru : Lang::En, now)) return std::move(*again);
    return text;
}

std::optional<Message> reread(Key key, std::string_view shown, Lang from) {
    const std::string_view pattern = tr_in(key, from);
    Captures captures;
    if (pattern.empty() || !fits(pattern, shown, captures)) return std::nullopt;
    std::vector<Placeholder> args;
    for (const auto& [name, value] : captures) args.push_back({name, value_of(value, from)});
    Message read(key, args);
    // Keeps the exact wording for `from`, so an ungrouped number is not regrouped when the message
    // is read in that language.
    read.written_.emplace(from, std::string(shown));
    return read;
}

std::optional<std::string> retranslate(Key key, std::string_view shown, Lang from, Lang to) {
    const std::string_view pattern = tr_in(key, from);
    Captures captures;
    // An id outside the table also ends here, since tr_in gives it an empty template. The match
    // comes before the language check, so equal languages still confirm that the text belongs to
    // the key.
    if (pattern.empty() || !fits(pattern, shown, captures)) return std::nullopt;
    if (from == to) return std::string(shown);
    return said_in(key, captures, from, to);
}

}  // namespace i18n
