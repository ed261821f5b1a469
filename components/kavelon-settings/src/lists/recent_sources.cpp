#include "kavelon_settings/recent_sources.hpp"

#include <algorithm>

#include "kavelon_base/unicode.hpp"
#include "kavelon_settings/single_values.hpp"
#include "lists/json_lists.hpp"

namespace kavelon_settings {

namespace {

template <class List, class Field>
void remove_matching(List& list, std::string_view text, Field field) {
    std::erase_if(list, [&](const auto& entry) { return entry.*field == text; });
}

// The url of a stored or recorded link text, if it names a folder or album.
std::optional<std::string> url_of(std::string_view link_text) {
    const auto link = kavelon_domain::ShareLink::parse(link_text);
    if (!link) return std::nullopt;
    return canonical_share_url(*link);
}

}  // namespace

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
        if (list.size() == RECENT_FOLDERS_MAX) break;
        const std::string_view trimmed = kavelon_base::trim_white_space(path);
        if (!trimmed.empty()) list.push_back({strip_verbatim_prefix(trimmed), time});
    }
    return list;
}

std::string RecentFoldersSetting::encode(const Value& list) {
    std::string out;
    json_lists::append_pairs(
        out, list, [](const RecentFolder& f) -> std::string_view { return f.path; },
        [](const RecentFolder& f) { return f.time; });
    return out;
}

void RecentFoldersSetting::record(Value& list, std::string_view path, std::uint64_t time) {
    remove(list, path);
    list.insert(list.begin(), RecentFolder{std::string(path), time});
    if (list.size() > RECENT_FOLDERS_MAX) list.resize(RECENT_FOLDERS_MAX);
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
        auto url = url_of(stored);
        const auto same = [&](const RecentShare& kept) { return kept.url == url; };
        if (url && std::ranges::none_of(list, same)) list.push_back({std::move(*url), time});
    }
    return list;
}

std::string RecentShareLinksSetting::encode(const Value& list) {
    std::string out;
    json_lists::append_pairs(
        out, list, [](const RecentShare& s) -> std::string_view { return s.url; },
        [](const RecentShare& s) { return s.time; });
    return out;
}

void RecentShareLinksSetting::record(Value& list, std::string_view link_text, std::uint64_t time) {
    auto url = url_of(link_text);
    if (!url) return;
    remove(list, *url);
    list.insert(list.begin(), RecentShare{std::move(*url), time});
    if (list.size() > RECENT_SHARES_MAX) list.resize(RECENT_SHARES_MAX);
}

void RecentShareLinksSetting::remove(Value& list, std::string_view url) {
    remove_matching(list, url, &RecentShare::url);
}

}  // namespace kavelon_settings
