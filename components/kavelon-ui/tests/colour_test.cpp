/*
 * Checks that a colour given with premultiplied channels comes back as a straight-alpha colour
 * that blends to the same result.
 */
#include <gtest/gtest.h>

#include "kavelon_ui/colour.hpp"

namespace {

// Straight alpha over black and white must give what the premultiplied
// colour gives: channel + background × (1 − alpha).
TEST(PremultipliedColour, BlendsLikeThePremultipliedForm) {
    struct Case {
        std::uint8_t r, g, b, a;
    };
    for (const Case c : {Case{40, 40, 40, 40}, Case{210, 210, 210, 210}, Case{0, 0, 0, 238}, Case{30, 60, 90, 120},
                         Case{255, 255, 255, 255}}) {
        const ImU32 colour = kavelon_ui::premultiplied(c.r, c.g, c.b, c.a);
        const ImVec4 straight = ImGui::ColorConvertU32ToFloat4(colour);
        const float alpha = c.a / 255.0f;
        EXPECT_FLOAT_EQ(straight.w, alpha);
        for (const float background : {0.0f, 1.0f}) {
            const float wanted[] = {c.r / 255.0f, c.g / 255.0f, c.b / 255.0f};
            const float got[] = {straight.x, straight.y, straight.z};
            for (int i = 0; i < 3; ++i) {
                // For {30, 60, 90, 120} the straight red must be near 30 / 120 = 0.25, as 0.25 ×
                // 120 / 255 = 30 / 255. One 8-bit step is allowed for rounding.
                EXPECT_NEAR(got[i] * alpha + background * (1 - alpha), wanted[i] + background * (1 - alpha), 1.0f / 255);
            }
        }
    }
}

TEST(PremultipliedColour, TransparentAndAdditiveColours) {
    EXPECT_EQ(kavelon_ui::premultiplied(200, 10, 10, 0), IM_COL32(0, 0, 0, 0));
    // Channels above alpha cannot be represented in straight form: 255 / 70 exceeds 1, so they
    // stay at 255.
    EXPECT_EQ(kavelon_ui::premultiplied(255, 255, 255, 70), IM_COL32(255, 255, 255, 70));
}

}  // namespace
