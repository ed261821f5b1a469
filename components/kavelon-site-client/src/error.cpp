#include <kavelon_site_client/error.hpp>

#include <fmt/format.h>

namespace kavelon_site_client {

std::string SiteError::display_text() const {
    switch (kind) {
        case Kind::Unreachable: return "no site host is reachable";
        case Kind::InvalidHost: return fmt::format("invalid site host `{}`", detail);
        case Kind::Request: return fmt::format("site request failed: {}", detail);
        case Kind::Status: return fmt::format("site service returned status {}", status);
        case Kind::Decode: return fmt::format("site response could not be decoded: {}", detail);
    }
    return "no site host is reachable";
}

}  // namespace kavelon_site_client
