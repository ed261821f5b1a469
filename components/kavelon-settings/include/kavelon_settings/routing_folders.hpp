#pragma once
// The destination folders of the routing copy and the active one, stored
// under "routing_folders" as [[folder, ...], index or null].

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kavelon_settings {

struct RoutingFolders {
    std::vector<std::string> folders;
    std::optional<std::size_t> active;  // always below folders.size()

    friend bool operator==(const RoutingFolders&, const RoutingFolders&) = default;
};

struct RoutingFoldersSetting {
    using Value = RoutingFolders;
    static constexpr std::string_view key = "routing_folders";
    static Value default_value() { return {}; }
    // Never fails: any other shape gives no folders. Folders lose a
    // verbatim prefix but are neither trimmed nor filtered; an index past
    // the list means no active folder.
    static std::expected<Value, std::string> decode(std::string_view text);
    static std::string encode(const Value& routing);
};

}  // namespace kavelon_settings
