#pragma once
// A QR code as a reader finds it: black modules on a white square with the
// quiet zone of four modules around the code, which cameras need to tell
// the code from what lies around it. UI thread only.

#include <imgui.h>

#include <cstdint>
#include <vector>

namespace kavelon_ui {

inline constexpr std::uint64_t QR_QUIET_MODULES = 4;

// Fills the square of `side` points at `corner` white and draws the dark
// modules of the `size` × `size` matrix (rows from the top, true dark)
// centred in it, each a whole number of pixels wide; the quiet zone is at
// least QR_QUIET_MODULES modules wherever the square has room for the
// code and both zones at one pixel a module. Only the white square for a
// matrix with fewer than size² modules.
void paint_qr(ImDrawList& draw, ImVec2 corner, float side, const std::vector<bool>& modules,
              std::uint64_t size);

}  // namespace kavelon_ui
