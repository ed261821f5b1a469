/*
 * Turns a changelog written in a small subset of Markdown into versions, each with sections, items
 * and an optional plan. The parser walks the text line by line and keeps one open item between
 * lines, because an item may run over several of them. A new heading, item, plan or blank line
 * first flushes the open item into the newest version, so the flush must come before a version or
 * section is added.
 */
#include <utility>

#include "kavelon_app/windows/changelog.hpp"
#include "kavelon_base/unicode.hpp"

namespace kavelon_app::changelog {

namespace {

constexpr std::string_view VERSION_MARK = "## ";
constexpr std::string_view SECTION_MARK = "### ";
constexpr std::string_view ITEM_MARK = "- ";
constexpr std::string_view PLAN_MARK = "План:";
constexpr std::string_view SUB_ITEM_JOIN = "\n\u2013 ";  // a line break, an en dash and a space

void erase_all(std::string& text, std::string_view what) {
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at)) text.erase(at, what.size());
}

// The text without trailing White_Space.
std::string_view trim_end(std::string_view line) {
    // The trimmed view lies inside the line, so the pointer difference is the length of the
    // indent. For "  ab " that is 2, plus 2 for "ab", which keeps "  ab".
    const std::string_view both = kavelon_base::trim_white_space(line);
    if (both.empty()) return {};
    return line.substr(0, static_cast<std::size_t>(both.data() - line.data()) + both.size());
}

// Splits at the first " - ", so "1.4 - May" gives version "1.4" and date "May". Without that
// separator the whole text is the version and the date stays empty.
VersionEntry version_line(std::string_view rest) {
    VersionEntry entry;
    const std::size_t dash = rest.find(" - ");
    if (dash == std::string_view::npos) {
        entry.version = std::string(kavelon_base::trim_white_space(rest));
    } else {
        entry.version = std::string(kavelon_base::trim_white_space(rest.substr(0, dash)));
        entry.date = std::string(kavelon_base::trim_white_space(rest.substr(dash + 3)));
    }
    return entry;
}

// An indented "- " line becomes a sub-item on a new line within the same string; other text is
// joined with one space, as a wrapped sentence.
void continue_item(std::string& item, std::string_view r) {
    if (r.starts_with(ITEM_MARK)) {
        item += SUB_ITEM_JOIN;
        item += clean(r.substr(ITEM_MARK.size()));
        return;
    }
    const std::string more = clean(r);
    if (more.empty()) return;
    if (!item.empty()) item += ' ';
    item += more;
}

// l keeps its indent and r does not. Items are matched on l, so only a dash in the first column
// opens a new item, while headings and plans may be indented.
void read_line(std::string_view line, std::optional<std::string>& item, Changelog& entries) {
    const std::string_view l = trim_end(line);
    const std::string_view r = kavelon_base::trim_white_space(l);
    if (r.starts_with(VERSION_MARK)) {
        flush_item(item, entries);
        entries.push_back(version_line(r.substr(VERSION_MARK.size())));
    } else if (r.starts_with(SECTION_MARK)) {
        flush_item(item, entries);
        // A section or plan that comes before the first version has nowhere to go and is dropped.
        if (!entries.empty()) entries.back().sections.push_back({clean(r.substr(SECTION_MARK.size())), {}});
    } else if (l.starts_with(ITEM_MARK)) {
        flush_item(item, entries);
        item = clean(l.substr(ITEM_MARK.size()));
    } else if (r.starts_with(PLAN_MARK)) {
        flush_item(item, entries);
        if (!entries.empty()) entries.back().plan = clean(r.substr(PLAN_MARK.size()));
    } else if (l.empty()) {
        // After a blank line no item is open, so plain text that follows is ignored until the next
        // item starts.
        flush_item(item, entries);
    } else if (item) {
        continue_item(*item, r);
    }
}

}  // namespace

std::string clean(std::string_view text) {
    std::string out(kavelon_base::trim_white_space(text));
    erase_all(out, "**");
    erase_all(out, "`");
    return out;
}

// The open item is emptied even when there is no version to take it. A version whose items come
// before its first section heading gets a section with an empty heading to hold them.
void flush_item(std::optional<std::string>& item, Changelog& entries) {
    std::optional<std::string> taken = std::exchange(item, std::nullopt);
    if (!taken || entries.empty()) return;
    VersionEntry& last = entries.back();
    if (last.sections.empty()) last.sections.push_back({});
    last.sections.back().items.push_back(std::move(*taken));
}

Changelog parse(std::string_view text) {
    Changelog entries;
    std::optional<std::string> item;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
        read_line(line, item, entries);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    // The last item has no later line to close it, so it is flushed here.
    flush_item(item, entries);
    return entries;
}

}  // namespace kavelon_app::changelog
