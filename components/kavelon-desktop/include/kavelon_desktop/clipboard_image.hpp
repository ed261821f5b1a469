#pragma once
// Images on the desktop clipboard. GLFW carries text only, so images go
// through GTK on its own thread; the image stays offered until another
// program takes the clipboard.

#include <cstdint>
#include <vector>

#include "kavelon_desktop/file_dialogs.hpp"

namespace kavelon_desktop {

// 8-bit RGBA, rows top to bottom; returns at once. False when GTK cannot
// start or the pixels do not make an image of that size.
bool copy_image_to_clipboard(GtkFileDialogs& gtk, std::uint32_t width, std::uint32_t height,
                             std::vector<std::uint8_t> rgba);

}  // namespace kavelon_desktop
