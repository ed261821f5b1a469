/*
 * Checks the fonts of the interface in two steps: find_face must locate installed faces with the
 * needed characters, and FontSetup must bring them into an ImGui atlas. The atlas tests create an
 * ImGui context first and destroy it after the FontSetup has left its scope. There, a typographic
 * sign that no installed face offers is passed over, so how much is checked depends on the
 * machine's fonts.
 */
#include "shell/fonts.hpp"
#include "kavelon_ui/pictographs.hpp"

#include <gtest/gtest.h>

namespace {

TEST(Fonts, InterfaceFaceCoversCyrillicAndEveryTypographicSign) {
    const auto main = kavelon_desktop::find_face("sans-serif", {U'A', U'Я', U'ж'});
    ASSERT_TRUE(main) << "no scalable sans-serif face installed";
    EXPECT_TRUE(kavelon_desktop::face_has(*main, U'Я'));
    EXPECT_TRUE(kavelon_desktop::face_has(*main, U'ё'));
    // A sign may come from another face than the main one. The face found for it is asked again,
    // so one returned without the sign counts as none.
    for (const char32_t c : kavelon_desktop::typographic_characters()) {
        if (kavelon_desktop::face_has(*main, c)) continue;
        const auto fallback = kavelon_desktop::find_face("sans-serif", {c});
        EXPECT_TRUE(fallback && kavelon_desktop::face_has(*fallback, c)) << "no face has U+" << std::hex
                                                                         << static_cast<unsigned>(c);
    }
}

TEST(Fonts, MonospaceFaceExists) {
    const auto mono = kavelon_desktop::find_face("monospace", {U'0', U'Я'});
    ASSERT_TRUE(mono);
    EXPECT_TRUE(kavelon_desktop::face_has(*mono, U'0'));
}

// The capture data over a frame is set in monospace, its print size line
// starting with "≈".
TEST(Fonts, TheMonospaceFaceDrawsTheTypographicSignsToo) {
    ImGui::CreateContext();
    {
        kavelon_desktop::FontSetup fonts;
        ImGuiIO& io = ImGui::GetIO();
        fonts.load(io, 16.0f);
        ImFont* mono = fonts.monospace();
        ASSERT_NE(mono, nullptr);
        for (const ImWchar c : {ImWchar(U'≈'), ImWchar(U'×'), ImWchar(U'·'), ImWchar(U'ƒ'), ImWchar(U'Ж')}) {
            // The plain FindGlyph would return the fallback glyph for a missing character and hide
            // the gap.
            EXPECT_NE(mono->FindGlyphNoFallback(c), nullptr) << "U+" << std::hex << static_cast<unsigned>(c);
        }
        for (const char32_t c : kavelon_desktop::typographic_characters()) {
            const auto face = kavelon_desktop::find_face("sans-serif", {c});
            if (!face || !kavelon_desktop::face_has(*face, c)) continue;
            EXPECT_NE(mono->FindGlyphNoFallback(static_cast<ImWchar>(c)), nullptr)
                << "U+" << std::hex << static_cast<unsigned>(c);
        }
    }
    ImGui::DestroyContext();
}

TEST(Fonts, AtlasBuildsWithTheFoundFaces) {
    ImGui::CreateContext();
    {
        kavelon_desktop::FontSetup fonts;
        ImGuiIO& io = ImGui::GetIO();
        fonts.load(io, 16.0f);
        unsigned char* pixels = nullptr;
        int w = 0, h = 0;
        // Builds the atlas if needed and gives four bytes per pixel. The pixels stay the atlas's
        // own, so they are not freed here.
        io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
        ASSERT_NE(pixels, nullptr);
        ImFont* font = io.Fonts->Fonts[0];
        for (const ImWchar c : {ImWchar(U'Ж'), ImWchar(U'«'), ImWchar(U'—'), ImWchar(U'…'), ImWchar(U'➡')}) {
            const ImFontGlyph* g = font->FindGlyphNoFallback(c);
            EXPECT_NE(g, nullptr) << std::hex << static_cast<unsigned>(c);
        }
        // Every sign some installed face has is drawn, from whichever face.
        for (const char32_t c : kavelon_desktop::typographic_characters()) {
            const auto face = kavelon_desktop::find_face("sans-serif", {c});
            if (!face || !kavelon_desktop::face_has(*face, c)) continue;
            EXPECT_NE(font->FindGlyphNoFallback(static_cast<ImWchar>(c)), nullptr)
                << "U+" << std::hex << static_cast<unsigned>(c);
        }
        EXPECT_NE(fonts.monospace(), nullptr);

        // The pictographs are drawn at their stand-ins, in the atlas the
        // painter uploads.
        for (const auto& code : kavelon_ui::pictograph_codes()) {
            const ImFontGlyph* g = font->FindGlyphNoFallback(static_cast<ImWchar>(code.stand_in));
            ASSERT_NE(g, nullptr) << std::hex << static_cast<unsigned>(code.stand_in);
            // The advance is wider than the drawn box, which keeps the next character from
            // touching the pictograph.
            EXPECT_GT(g->AdvanceX, g->X1 - g->X0);
            // Texture coordinates are fractions of the atlas size. Adding a half rounds to the
            // nearest pixel: 0.25 of 512 may come out as 127.9999, which a bare cast would cut to
            // 127.
            const int x0 = static_cast<int>(g->U0 * w + 0.5f), x1 = static_cast<int>(g->U1 * w + 0.5f);
            const int y0 = static_cast<int>(g->V0 * h + 0.5f), y1 = static_cast<int>(g->V1 * h + 0.5f);
            ASSERT_LT(x0, x1);
            ASSERT_LT(y0, y1);
            // The expected coverage is made for a single side length, so the box has to be square.
            ASSERT_EQ(x1 - x0, y1 - y0);
            const int side = x1 - x0;
            const auto coverage = kavelon_ui::pictograph_coverage(code.shape, side);
            std::vector<std::uint8_t> alpha;
            for (int y = y0; y < y1; ++y) {
                // Alpha is the fourth byte of a pixel. In an atlas 512 wide, the pixel at x = 2, y
                // = 1 has it at 4 * (512 + 2) + 3 = 2059.
                for (int x = x0; x < x1; ++x) alpha.push_back(pixels[4 * (std::size_t(y) * w + x) + 3]);
            }
            EXPECT_EQ(alpha, coverage);
        }
    }
    ImGui::DestroyContext();
}

}  // namespace
