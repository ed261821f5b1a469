#pragma once
// The site's base addresses: the first the primary, the others reserves.

#include <kavelon_site_client/error.hpp>

#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kavelon_site_client {

struct SiteEndpoints {
    std::vector<std::string> hosts;  // validated, no trailing "/", each once, never empty

    // Trims each text and its trailing slashes, skips blanks and repeats;
    // a control character anywhere or a bad address refuses the whole list,
    // and a list with nothing left is Unreachable.
    static std::expected<SiteEndpoints, SiteError> from_hosts(std::span<const std::string> texts);
};

namespace endpoints {
// http:// or https:// followed by something that does not start with "/".
std::expected<void, SiteError> validate_host(std::string_view text);
}  // namespace endpoints

// The base address followed directly by the path.
[[nodiscard]] inline std::string join(std::string_view base, std::string_view path) {
    std::string out(base);
    out += path;
    return out;
}

}  // namespace kavelon_site_client
