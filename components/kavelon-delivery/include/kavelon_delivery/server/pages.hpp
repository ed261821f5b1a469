#pragma once
// The two HTML pages of the LAN server, in the language the browser asks
// for.

#include <string>
#include <string_view>

#include "kavelon_delivery/manifest.hpp"
#include "kavelon_i18n/i18n.hpp"

namespace kavelon_delivery::server::pages {

// Russian when the Accept-Language value prefers it to English, else
// English (also without the header).
[[nodiscard]] i18n::Lang page_lang(std::string_view accept_language);

[[nodiscard]] std::string index_page(i18n::Lang lang);

// The page a browser gets after pairing; the token stands only inside its
// script.
[[nodiscard]] std::string transfer_page(std::string_view fingerprint, std::string_view access_token,
                                        const Manifest& manifest, i18n::Lang lang);

// The script's texts as a JSON object, and its functions that write sizes
// as the window does from them (`fmt(bytes)`): the page holds both.
[[nodiscard]] std::string script_texts(i18n::Lang lang);
extern const std::string_view kSizeScript;

}  // namespace kavelon_delivery::server::pages
