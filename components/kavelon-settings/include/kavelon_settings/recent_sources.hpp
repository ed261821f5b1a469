#pragma once
// The recent local folders and public links of the "Recent sources" menu,
// newest first, each stored as a compact JSON list of [text, time] pairs.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kavelon_domain/share_link.hpp"

namespace kavelon_settings {

struct RecentFolder {
    std::string path;
    std::uint64_t time = 0;  // seconds since the Unix epoch

    friend bool operator==(const RecentFolder&, const RecentFolder&) = default;
};

struct RecentShare {
    std::string url;  // canonical, see canonical_share_url
    std::uint64_t time = 0;

    friend bool operator==(const RecentShare&, const RecentShare&) = default;
};

inline constexpr std::size_t RECENT_FOLDERS_MAX = 15;
inline constexpr std::size_t RECENT_SHARES_MAX = 10;

// The host of the Disk's public-folder addresses.
inline constexpr std::string_view DISK_WEB_HOST = "disk.yandex.ru";

// The address under which a folder or album link is remembered: its API key
// when that is an address, else the public-folder address of its key.
// Nothing for a link to a single file.
[[nodiscard]] std::optional<std::string> canonical_share_url(const kavelon_domain::ShareLink& link);

struct RecentFoldersSetting {
    using Value = std::vector<RecentFolder>;
    static constexpr std::string_view key = "recent_folders";
    static Value default_value() { return {}; }
    // Never fails: a text that is not such a list gives the empty list.
    // Blank paths are dropped, the others trimmed and freed of a verbatim
    // prefix; the first 15 stay.
    static std::expected<Value, std::string> decode(std::string_view text);
    static std::string encode(const Value& list);

    // Moves `path` (compared byte for byte) to the front with `time`.
    static void record(Value& list, std::string_view path, std::uint64_t time);
    static void remove(Value& list, std::string_view path);
};

struct RecentShareLinksSetting {
    using Value = std::vector<RecentShare>;
    static constexpr std::string_view key = "recent_share_links";
    static Value default_value() { return {}; }
    // Never fails: each stored text is parsed and made canonical; failures
    // and repeats of an earlier address are dropped; the first 10 stay.
    static std::expected<Value, std::string> decode(std::string_view text);
    static std::string encode(const Value& list);

    // Moves the link's canonical address to the front with `time`; a text
    // that is no folder or album link changes nothing.
    static void record(Value& list, std::string_view link_text, std::uint64_t time);
    static void remove(Value& list, std::string_view url);
};

}  // namespace kavelon_settings
