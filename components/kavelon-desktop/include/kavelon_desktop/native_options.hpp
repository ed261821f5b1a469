#pragma once
// The options the native window starts with.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kavelon_desktop/renderer.hpp"

namespace kavelon_desktop {

inline constexpr std::string_view PROGRAM_VERSION = "1.507.0";
inline constexpr std::string_view WINDOW_STATE_FILE = "window-state.ini";

struct IconImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;
};

struct NativeOptions {
    std::string title;
    int width = 1280;
    int height = 800;
    int min_width = 800;
    int min_height = 600;
    std::optional<IconImage> icon;
    // On with no path: the shell's own default place.
    bool persist_window = true;
    std::optional<std::filesystem::path> persistence_path;
    Renderer renderer = Renderer::Gpu;
};

// RGBA pixels of a PNG; none when it cannot be decoded.
std::optional<IconImage> decode_icon(std::span<const std::uint8_t> png);

// With a data folder the window state lives in it; when its file cannot be
// opened for writing, persistence is off for the run and one warning is
// logged.
NativeOptions native_options(Renderer renderer, const std::optional<std::filesystem::path>& data_dir);

// The same with the user's data folder.
NativeOptions native_options(Renderer renderer);

}  // namespace kavelon_desktop
