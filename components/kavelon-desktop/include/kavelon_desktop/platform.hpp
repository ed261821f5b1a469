#pragma once
// The desktop around the program: the browser and the file manager, both
// through xdg-open started without a shell.

#include <filesystem>
#include <functional>
#include <string_view>

namespace kavelon_desktop {

// "http://" or "https://" in any case, followed by something, with no
// control characters or spaces.
bool is_web_address(std::string_view url);

// False when the address is not a web address or xdg-open cannot start.
bool open_url(std::string_view url);

// Where open_url hands web addresses instead of the browser; tests record
// them so no browser starts. An empty one restores the browser.
using UrlOpener = std::function<void(std::string_view url)>;
void set_url_opener(UrlOpener opener);

// Opens an existing folder in the file manager.
bool reveal_folder(const std::filesystem::path& folder);

}  // namespace kavelon_desktop
