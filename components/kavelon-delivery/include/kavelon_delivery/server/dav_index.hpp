#pragma once
// The names of a delivery's entries in the flat WebDAV share: unique, never
// empty and without separators, so nothing outside the manifest resolves.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "kavelon_delivery/manifest.hpp"

namespace kavelon_delivery::server {

class DavIndex {
public:
    explicit DavIndex(const Manifest& manifest);

    // Position i belongs to manifest entry i.
    [[nodiscard]] const std::vector<std::string>& names() const { return names_; }
    [[nodiscard]] std::optional<std::size_t> find(std::string_view name) const;

private:
    std::vector<std::string> names_;
    std::unordered_map<std::string, std::size_t> by_name_;
};

}  // namespace kavelon_delivery::server
