#pragma once
// The "--clear-cache" start option: empties the preview store of a data
// folder and gives the one line the program prints about it.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace kavelon_storage {

// Opens "previews.db" and "previews" directly in `data_dir`, clears them and
// closes the store again. `display` turns the preview folder into text for
// the message. Never fails: every outcome is a message.
std::string clear_preview_store(const std::optional<std::filesystem::path>& data_dir,
                                const std::function<std::string(const std::filesystem::path&)>& display);

}  // namespace kavelon_storage
