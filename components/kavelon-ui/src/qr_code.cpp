/*
 * Paints a QR matrix, stored row by row, as black cells on a white square. A matrix that is empty
 * or too short leaves only the white square.
 */
#include "kavelon_ui/qr_code.hpp"

#include <algorithm>
#include <cmath>

namespace kavelon_ui {

void paint_qr(ImDrawList& draw, ImVec2 corner, float side, const std::vector<bool>& modules,
              std::uint64_t size) {
    corner = ImVec2(std::round(corner.x), std::round(corner.y));
    side = std::round(side);
    draw.AddRectFilled(corner, ImVec2(corner.x + side, corner.y + side), IM_COL32(255, 255, 255, 255));
    if (size == 0 || modules.size() < size * size) return;
    // Whole pixels keep every module the same width on the screen.
    const float span = static_cast<float>(size + 2 * QR_QUIET_MODULES);
    // With a side of 200, a size of 21 and a span of 29, a module is 6 pixels wide and the margin
    // (200 - 126) / 2 = 37. The side must be at least size pixels, since a module never gets
    // narrower than one.
    const float module = std::max(1.0f, std::floor(side / span));
    const float margin = std::floor((side - module * static_cast<float>(size)) * 0.5f);
    for (std::uint64_t row = 0; row < size; ++row) {
        for (std::uint64_t col = 0; col < size; ++col) {
            if (!modules[row * size + col]) continue;
            const ImVec2 min(corner.x + margin + static_cast<float>(col) * module,
                             corner.y + margin + static_cast<float>(row) * module);
            draw.AddRectFilled(min, ImVec2(min.x + module, min.y + module), IM_COL32(0, 0, 0, 255));
        }
    }
}

}  // namespace kavelon_ui
