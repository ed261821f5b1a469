/*
 * Checks how a QR code is painted by reading back the vertices it adds to a draw list. A headless
 * frame runs the painter, and each four vertices become one square: first the white ground, then
 * the dark modules. The tests compare those squares with each other, so they hold for different
 * sides and matrix sizes.
 */
#include "kavelon_ui/qr_code.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "kavelon_ui/headless.hpp"

namespace {

struct Square {
    ImVec2 min, max;
    ImU32 colour;
};

// The filled rectangles the painter added, four corners each.
std::vector<Square> painted(float side, const std::vector<bool>& modules, std::uint64_t size, ImVec2 corner) {
    kavelon_ui::HeadlessUi ui;
    std::vector<Square> out;
    ui.frame([&] {
        ImGui::Begin("qr_probe");
        ImDrawList& list = *ImGui::GetWindowDrawList();
        // Begin may already have drawn the window itself; only vertices from here on belong to the
        // painter.
        const int before = list.VtxBuffer.Size;
        kavelon_ui::paint_qr(list, corner, side, modules, size);
        // The toolkit writes a filled rectangle's corners in turn around it, so vertices i and i +
        // 2 are opposite ones.
        for (int i = before; i + 3 < list.VtxBuffer.Size; i += 4) {
            out.push_back({list.VtxBuffer[i].pos, list.VtxBuffer[i + 2].pos, list.VtxBuffer[i].col});
        }
        ImGui::End();
    });
    return out;
}

// A matrix dark in its four corner modules.
std::vector<bool> corners(std::uint64_t n) {
    // Row by row: for n = 25 the corners are 0, 24, 600 and 624. n must be at least 1, or n - 1
    // wraps around.
    std::vector<bool> m(n * n, false);
    m[0] = m[n - 1] = m[(n - 1) * n] = m[n * n - 1] = true;
    return m;
}

TEST(QrCode, DarkModulesKeepAQuietZoneOfFourWholePixelModules) {
    const struct {
        float side;
        std::uint64_t size;
    } cases[] = {{200.0f, 2}, {160.0f, 25}, {320.0f, 33}, {233.5f, 41}};
    // With four light modules on either side, a side holds size + 8 of them: 160 pixels over 33
    // leave at most 4 whole pixels each.
    for (const auto& c : cases) {
        // The broken x shows that modules land on whole pixels even if the given corner does not.
        const ImVec2 corner(10.3f, 20.0f);
        const auto squares = painted(c.side, corners(c.size), c.size, corner);
        // The white ground and four dark modules. At size 2 these touch, so the count also demands
        // one rectangle per module.
        ASSERT_EQ(squares.size(), 5u) << c.size;
        const Square& white = squares[0];
        EXPECT_EQ(white.colour, IM_COL32(255, 255, 255, 255));
        const float module = squares[1].max.x - squares[1].min.x;
        EXPECT_GE(module, 1.0f);
        EXPECT_EQ(module, std::floor(module)) << "modules of whole pixels";
        for (std::size_t i = 1; i < squares.size(); ++i) {
            const Square& s = squares[i];
            EXPECT_EQ(s.colour, IM_COL32(0, 0, 0, 255));
            EXPECT_EQ(s.min.x, std::floor(s.min.x));
            EXPECT_GE(s.min.x - white.min.x, 4.0f * module) << c.size;
            EXPECT_GE(s.min.y - white.min.y, 4.0f * module) << c.size;
            EXPECT_GE(white.max.x - s.max.x, 4.0f * module) << c.size;
            EXPECT_GE(white.max.y - s.max.y, 4.0f * module) << c.size;
        }
        // The code is centred: the zones left and right differ by a pixel at most.
        EXPECT_LE(std::fabs((squares[1].min.x - white.min.x) - (white.max.x - squares[2].max.x)), 1.0f);
    }
}

TEST(QrCode, AShortMatrixLeavesTheWhiteSquareAlone) {
    // Three flags cannot fill a 2 by 2 matrix, so no module is drawn, not even the dark ones that
    // are there.
    EXPECT_EQ(painted(200.0f, std::vector<bool>(3, true), 2, ImVec2(0, 0)).size(), 1u);
    EXPECT_EQ(painted(200.0f, {}, 0, ImVec2(0, 0)).size(), 1u);
}

}  // namespace
