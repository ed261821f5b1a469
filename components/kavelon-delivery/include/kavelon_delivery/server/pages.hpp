#pragma once
// The two HTML pages of the LAN server.

#include <string>
#include <string_view>

#include "kavelon_delivery/manifest.hpp"

namespace kavelon_delivery::server::pages {

extern const std::string_view kIndexPage;

// The page a browser gets after pairing; the token stands only inside its
// script.
std::string transfer_page(std::string_view fingerprint, std::string_view access_token, const Manifest& manifest);

}  // namespace kavelon_delivery::server::pages
