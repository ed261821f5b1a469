/*
 * Cuts a window-state text down to the lines that a small grammar for each section accepts.
 * filter_window_state walks the text line by line and remembers which section the last header
 * opened. Each line below it is tested whole against that section's grammar by a Cursor that eats
 * matched text from the left. Kept lines are copied unchanged, and a refused line or header sets
 * the dropped flag. The walk starts in the Dropped section, so lines before the first accepted
 * header go too.
 */
#include "shell/window_state_filter.hpp"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <optional>

#include <imgui.h>
#include <imgui_internal.h>

namespace kavelon_desktop {

namespace {

// One line, read from the left the way the toolkit's readers scan it.
struct Cursor {
    // The text still unread. It shrinks only after a match, so a failed read leaves it where it
    // was.
    std::string_view rest;

    bool literal(std::string_view word) {
        if (!rest.starts_with(word)) return false;
        rest.remove_prefix(word.size());
        return true;
    }
    // A decimal integer within [lo, hi]; no sign but "-".
    std::optional<std::int64_t> integer(std::int64_t lo, std::int64_t hi) {
        std::int64_t value = 0;
        // from_chars skips no leading blanks and reports a value beyond 64 bits as an error, so "
        // 5" and a 30-digit number both fail instead of wrapping.
        const auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), value);
        if (ec != std::errc{} || value < lo || value > hi) return std::nullopt;
        rest.remove_prefix(static_cast<std::size_t>(end - rest.data()));
        return value;
    }
    bool number_at_least(float lo) {
        float value = 0.0f;
        const auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), value);
        // from_chars also reads "inf" and "nan"; a NaN would slip past the comparison with lo, so
        // finiteness is tested first.
        if (ec != std::errc{} || !std::isfinite(value) || value < lo) return false;
        rest.remove_prefix(static_cast<std::size_t>(end - rest.data()));
        return true;
    }
    // A stretch weight; -1 (as a width too) stands for one not set yet.
    bool weight() {
        float value = 0.0f;
        const auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), value);
        if (ec != std::errc{} || !std::isfinite(value) || (value < 0.0f && value != -1.0f)) return false;
        rest.remove_prefix(static_cast<std::size_t>(end - rest.data()));
        return true;
    }
    bool hex8() {
        // Without this test remove_prefix(8) would run past the end of a shorter text.
        if (rest.size() < 8) return false;
        for (char c : rest.substr(0, 8)) {
            if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
        }
        rest.remove_prefix(8);
        return true;
    }
    void skip_blanks() {
        while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
    }
    bool done() const { return rest.empty(); }
};

// An optional tests true when it holds any number, so a 0 counts as read. "10,20" fits; "10,20,30"
// fails at done().
bool integer_pair(Cursor& c, std::int64_t lo, std::int64_t hi) {
    return c.integer(lo, hi) && c.literal(",") && c.integer(lo, hi) && c.done();
}

// The toolkit keeps window places and sizes in 16 bits.
bool window_line(std::string_view line) {
    Cursor c{line};
    if (c.literal("Pos=")) return integer_pair(c, SHRT_MIN, SHRT_MAX);
    if (c.literal("Size=")) return integer_pair(c, 0, SHRT_MAX);
    return c.literal("Collapsed=") && c.integer(0, 1) && c.done();
}

bool shell_line(std::string_view line) {
    Cursor c{line};
    // Unlike a toolkit window, the shell's own window may not have a zero side: "Size=0,600" is
    // dropped.
    if (c.literal("Size=")) return integer_pair(c, 1, INT_MAX);
    if (c.literal("Pos=")) return integer_pair(c, INT_MIN, INT_MAX);
    return c.literal("Maximized=") && c.integer(0, 1) && c.done();
}

// "Column <n>" and its fields, in the order the toolkit writes them.
bool table_line(std::string_view line, int columns) {
    Cursor c{line};
    if (c.literal("RefScale=")) return c.number_at_least(0.0f) && c.done();
    // The index is bound by the count in the table's header: with 3 columns "Column 2" passes and
    // "Column 3" does not.
    if (!c.literal("Column ") || !c.integer(0, columns - 1)) return false;
    c.skip_blanks();
    // A field that is absent is fine, but one that is present with a bad value fails the line.
    // Each name is tried once in a fixed order, so in "Column 0 Weight=1 Width=5" the width stays
    // unread and done() refuses the line.
    const auto field = [&](std::string_view name, auto&& value) {
        if (!c.literal(name)) return true;
        if (!value()) return false;
        c.skip_blanks();
        return true;
    };
    // The toolkit writes the id bare and reads it after "0x"; either is an id.
    const auto user_id = [&] {
        c.literal("0x");
        return c.hex8();
    };
    const auto sort = [&] { return c.integer(0, columns - 1) && (c.literal("v") || c.literal("^")); };
    return field("UserID=", user_id) && field("Width=", [&] { return c.integer(-1, INT_MAX).has_value(); }) &&
           field("Weight=", [&] { return c.weight(); }) &&
           field("Visible=", [&] { return c.integer(0, 1).has_value(); }) &&
           field("Order=", [&] { return c.integer(0, columns - 1).has_value(); }) && field("Sort=", sort) &&
           c.done();
}

// "0x<8 hex digits>,<column count>"; the count, or nothing.
std::optional<int> table_columns(std::string_view name) {
    Cursor c{name};
    if (!c.literal("0x") || !c.hex8() || !c.literal(",")) return std::nullopt;
    // The upper bound also keeps the later cast to int from losing anything.
    const auto count = c.integer(1, IMGUI_TABLE_MAX_COLUMNS);
    if (!count || !c.done()) return std::nullopt;
    return static_cast<int>(*count);
}

bool plain_name(std::string_view name) {
    if (name.empty()) return false;
    for (char c : name) {
        // Without the cast, UTF-8 bytes from 0x80 up would be negative where char is signed and
        // would count as control characters.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return false;
    }
    return true;
}

enum class Section { Dropped, Window, Table, Shell };

// "[Type][Name]" as the toolkit splits it: the type ends at its first "]".
Section section_of(std::string_view line, int& columns) {
    const auto close = line.find("][");
    if (close == std::string_view::npos) return Section::Dropped;
    // For "[Window][Main]" close is 7, so the type is 6 characters from 1 and the name 4
    // characters from 9. The caller has checked the outer brackets, so the name's length cannot go
    // below zero.
    const std::string_view type = line.substr(1, close - 1);
    const std::string_view name = line.substr(close + 2, line.size() - close - 3);
    if (type.find_first_of("[]") != std::string_view::npos) return Section::Dropped;
    if (type == "Window" && plain_name(name)) return Section::Window;
    if (type == "Kavelon" && name == "Window") return Section::Shell;
    if (type == "Table") {
        if (auto count = table_columns(name)) {
            // Set only for an accepted table; line_fits uses the count in no other section.
            columns = *count;
            return Section::Table;
        }
    }
    return Section::Dropped;
}

bool line_fits(Section section, std::string_view line, int columns) {
    switch (section) {
        case Section::Window: return window_line(line);
        case Section::Table: return table_line(line, columns);
        case Section::Shell: return shell_line(line);
        case Section::Dropped: return false;
    }
    return false;
}

}  // namespace

FilteredWindowState filter_window_state(std::string_view file_text) {
    FilteredWindowState out;
    Section section = Section::Dropped;
    int columns = 0;
    std::size_t start = 0;
    while (start < file_text.size()) {
        // Either character ends a line, so "\r\n" yields an extra empty line, which is skipped
        // without counting as dropped.
        std::size_t end = file_text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) end = file_text.size();
        const std::string_view line = file_text.substr(start, end - start);
        start = end + 1;
        if (line.empty()) continue;
        // The toolkit's own test for a section header.
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            // The section changes even when the header is refused; otherwise the lines below it
            // would be tested against the section before.
            section = section_of(line, columns);
            if (section == Section::Dropped) {
                out.dropped = true;
                continue;
            }
            // Blank lines were skipped on reading, so one is put back before each kept header but
            // the first.
            if (!out.text.empty()) out.text += '\n';
        } else if (!line_fits(section, line, columns)) {
            out.dropped = true;
            continue;
        }
        out.text.append(line);
        out.text += '\n';
    }
    return out;
}

}  // namespace kavelon_desktop
