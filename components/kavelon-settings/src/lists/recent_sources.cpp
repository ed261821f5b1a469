/*
 * Keeps two capped lists of recently opened places, folders and share links, and converts them to
 * and from JSON pairs of text and time. Both share the same helpers, which get a member pointer to
 * the text field that identifies an entry. Share links are first brought to one canonical url, so
 * different spellings of a link meet in a single entry. The order of the list carries the meaning;
 * the times are stored but never sorted by.
 */
#include "kavelon_settings/recent_sources.hpp"

#include <algorithm>

#include "kavelon_base/unicode.hpp"
#include "kavelon_settings/single_values.hpp"
#include "lists/json_lists.hpp"

namespace kavelon_settings {

namespace {

// Both lists: entries of a text and a time, newest first.
template <class Entry>
using TextField = std::string Entry::*;

// `text` must not point into `list`, since erase_if moves entries while it is still comparing with
// it.
template <class Entry>
void remove_matching(std::vector<Entry>& list, std::string_view text, TextField<Entry> field) {
    std::erase_if(list, [&](const Entry& entry) { return entry.*field == text; });
}

template <class Entry>
void put_front(std::vector<Entry>& list, std::string text, std::uint64_t time, TextField<Entry> field,
               std::size_t max) {
    // Dropping the old entry first makes a repeated text move to the front instead of appearing
    // twice: recording B into A, B, C gives B, A, C. It also keeps a full list from losing its
    // last entry on a repeat.
    remove_matching(list, text, field);
    Entry entry;
    entry.*field = std::move(text);
    entry.time = time;
    list.insert(list.begin(), std::move(entry));
    if (list.size() > max) list.resize(max);
}

template <class Entry>
std::string encode_entries(const std::vector<Entry>& list, TextField<Entry> field) {
    std::string out;
    json_lists::append_pairs(
        out, list, [&](const Entry& e) -> std::string_view { return e.*field; }, [](const Entry& e) { return e.time; });
    return out;
}

// The url of a stored or recorded link text, if it names a folder or album.
std::optional<std::string> url_of(std::string_view link_text) {
    const auto link = kavelon_domain::ShareLink::parse(link_text);
    if (!link) return std::nullopt;
    return canonical_share_url(*link);
}

}  // namespace

// Single files have no canonical url here and so never enter the list. A key that already holds a
// full url is used as it is; otherwise the url is built from the web host and the link's key.
std::optional<std::string> canonical_share_url(const kavelon_domain::ShareLink& link) {
    if (link.kind == kavelon_domain::ShareKind::File) return std::nullopt;
    std::string key = link.api_key();
    if (key.find("://") != std::string::npos) return key;
    return "https://" + std::string(DISK_WEB_HOST) + "/d/" + link.key;
}

std::expected<RecentFoldersSetting::Value, std::string> RecentFoldersSetting::decode(std::string_view text) {
    Value list;
    const auto pairs = json_lists::pairs_from_json(text);
    if (!pairs) return list;
    for (const auto& [path, time] : *pairs) {
        // The limit counts kept entries, so blank ones that were skipped take up no place.
        if (list.size() == RECENT_FOLDERS_MAX) break;
        const std::string_view trimmed = kavelon_base::trim_white_space(path);
        if (!trimmed.empty()) list.push_back({strip_verbatim_prefix(trimmed), time});
    }
    return list;
}

std::string RecentFoldersSetting::encode(const Value& list) { return encode_entries(list, &RecentFolder::path); }

void RecentFoldersSetting::record(Value& list, std::string_view path, std::uint64_t time) {
    // The path is copied before the list changes, so it may be a view of an entry that is about to
    // be removed.
    put_front(list, std::string(path), time, &RecentFolder::path, RECENT_FOLDERS_MAX);
}

void RecentFoldersSetting::remove(Value& list, std::string_view path) {
    remove_matching(list, path, &RecentFolder::path);
}

std::expected<RecentShareLinksSetting::Value, std::string> RecentShareLinksSetting::decode(std::string_view text) {
    Value list;
    const auto pairs = json_lists::pairs_from_json(text);
    if (!pairs) return list;
    for (const auto& [stored, time] : *pairs) {
        if (list.size() == RECENT_SHARES_MAX) break;
        // Stored text is parsed again, so entries that no longer parse as a folder or album link
        // are dropped. Of entries with the same url the first one wins, which is the newest.
        auto url = url_of(stored);
        const auto same = [&](const RecentShare& kept) { return kept.url == url; };
        if (url && std::ranges::none_of(list, same)) list.push_back({std::move(*url), time});
    }
    return list;
}

std::string RecentShareLinksSetting::encode(const Value& list) { return encode_entries(list, &RecentShare::url); }

void RecentShareLinksSetting::record(Value& list, std::string_view link_text, std::uint64_t time) {
    // A text that yields no url leaves the list as it was.
    if (auto url = url_of(link_text)) put_front(list, std::move(*url), time, &RecentShare::url, RECENT_SHARES_MAX);
}

// Takes the canonical url as kept in the list and compares it exactly; unlike record, it does not
// parse link text.
void RecentShareLinksSetting::remove(Value& list, std::string_view url) {
    remove_matching(list, url, &RecentShare::url);
}

}  // namespace kavelon_settings
