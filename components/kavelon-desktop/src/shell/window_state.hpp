#pragma once
// The window-state file: Dear ImGui's settings text with one more section,
// "[Kavelon][Window]", holding the native window's geometry.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kavelon_desktop {

struct WindowGeometry {
    std::optional<std::pair<int, int>> size;
    std::optional<std::pair<int, int>> pos;
    bool maximized = false;

    friend bool operator==(const WindowGeometry&, const WindowGeometry&) = default;
};

// Registers the geometry section with the current ImGui context; `geometry`
// is read into on load and written out on save, so it must outlive the
// context.
void register_window_state_handler(WindowGeometry* geometry);

// Loads into the current context what filter_window_state keeps of the file
// (a missing or empty file loads nothing); a damaged or unreadable file is
// logged with its path token and the rest, if any, is loaded.
void load_window_state(const std::filesystem::path& file);

// Writes the current context's settings atomically; false on failure.
bool save_window_state(const std::filesystem::path& file);

}  // namespace kavelon_desktop
