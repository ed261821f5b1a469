#pragma once
// The desktop around the program: the browser and the file manager, both
// through xdg-open started without a shell.

#include <filesystem>
#include <string_view>

namespace kavelon_desktop {

// "http://" or "https://" in any case, followed by something, with no
// control characters or spaces.
bool is_web_address(std::string_view url);

// False when the address is not a web address or xdg-open cannot start.
bool open_url(std::string_view url);

// Opens an existing folder in the file manager.
bool reveal_folder(const std::filesystem::path& folder);

}  // namespace kavelon_desktop
