// The colours the frame draws follow the chosen theme: the window grounds,
// the cells, the day bands and the viewer's bars, read back from the draw
// lists of whole frames.

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cmath>
#include <string_view>

#include "compare/style.hpp"
#include "gallery_support.hpp"
#include "kavelon_i18n/keys.hpp"
#include "kavelon_ui/palette.hpp"

namespace {

using kavelon_settings::Theme;

float lightness(ImU32 colour) {
    const ImVec4 c = ImGui::ColorConvertU32ToFloat4(colour);
    return 0.299f * c.x + 0.587f * c.y + 0.114f * c.z;
}

ImGuiWindow* active_window(std::string_view prefix) {
    for (ImGuiWindow* w : GImGui->Windows) {
        if (w->Active && std::string_view(w->Name).starts_with(prefix)) return w;
    }
    return nullptr;
}

// The colour of the largest filled, nearly opaque rectangle the window drew:
// its ground.
ImU32 ground_of(const ImGuiWindow& window) {
    const ImDrawList& list = *window.DrawList;
    float best = -1.0f;
    ImU32 colour = 0;
    for (int i = 0; i + 3 < list.VtxBuffer.Size; i += 4) {
        const ImDrawVert* v = &list.VtxBuffer[i];
        const bool rect = v[0].pos.y == v[1].pos.y && v[2].pos.y == v[3].pos.y && v[0].pos.x == v[3].pos.x &&
                          v[1].pos.x == v[2].pos.x && v[0].col == v[2].col && (v[0].col >> IM_COL32_A_SHIFT) >= 0xC0 &&
                          v[0].col != IM_COL32_WHITE;  // pictures are drawn untinted
        const float area = (v[1].pos.x - v[0].pos.x) * (v[2].pos.y - v[0].pos.y);
        if (rect && area > best) {
            best = area;
            colour = v[0].col;
        }
    }
    return colour;
}

class ThemeColours : public app_test::AppFixture {
protected:
    void show(Theme theme) {
        app->chrome.theme = theme;
        frame();
        kavelon_gallery::Gallery g;
        for (int i = 0; i < 8; ++i) {
            const std::string id = "p" + std::to_string(i);
            g.items.push_back(app_test::make_item({id.c_str(), nullptr, 86'400 * (i / 4)}));
        }
        app->install_gallery(std::move(g));
        for (int i = 0; i < 3; ++i) frame();
    }
};

TEST_F(ThemeColours, EveryGroundTheFrameDrawsFollowsTheTheme) {
    for (const Theme theme : {Theme::Light, Theme::Dark, Theme::Light}) {
        show(theme);
        const bool light = theme == Theme::Light;
        for (const char* name : {"kavelon_body", "kavelon_toolbar", "kavelon_status_bar", "kavelon_gallery_scroll"}) {
            const ImGuiWindow* window = active_window(name);
            if (std::string_view(name) == "kavelon_gallery_scroll") window = active_window("kavelon_body/kavelon_gallery_scroll");
            ASSERT_NE(window, nullptr) << name;
            const float l = lightness(ground_of(*window));
            if (light) {
                EXPECT_GT(l, 0.7f) << name << " in the light theme";
            } else {
                EXPECT_LT(l, 0.3f) << name << " in the dark theme";
            }
        }
    }
}

// The theme is chosen inside a window that has colours of its own pushed,
// as the settings window has; what it pops must not bring the old ones back.
TEST_F(ThemeColours, AThemeChosenInsideAWindowHoldsAfterIt) {
    show(Theme::Dark);
    ui.frame([&] {
        ImGui::PushStyleColor(ImGuiCol_WindowBg, ImGui::GetStyle().Colors[ImGuiCol_WindowBg]);
        ImGui::Begin("chooser");
        app->set_theme(Theme::Light);
        ImGui::End();
        ImGui::PopStyleColor();
    });
    frame();
    frame();
    EXPECT_GT(lightness(ImGui::GetColorU32(ImGuiCol_WindowBg)), 0.7f);
    EXPECT_GT(lightness(ground_of(*active_window("kavelon_body"))), 0.7f);
}

TEST_F(ThemeColours, TheViewersBarsFollowTheThemeAroundTheBlackBackdrop) {
    for (const Theme theme : {Theme::Light, Theme::Dark}) {
        show(theme);
        app->viewer.open_index = 0;
        frame();
        frame();
        const ImGuiWindow* viewer = active_window(std::string(i18n::tr(i18n::keys::frame_viewer)));
        ASSERT_NE(viewer, nullptr);
        const ImDrawList& list = *viewer->DrawList;
        ASSERT_GT(list.VtxBuffer.Size, 4);
        // The top bar's band starts at the window's top edge.
        bool band = false;
        for (const ImDrawVert& v : list.VtxBuffer) {
            if (v.pos.y == viewer->Pos.y && (v.col >> IM_COL32_A_SHIFT) == 0xFF && v.col != IM_COL32_BLACK) {
                const bool light = lightness(v.col) > 0.7f;
                band = band || light == (theme == Theme::Light);
            }
        }
        EXPECT_TRUE(band) << (theme == Theme::Light ? "light" : "dark");
        app->viewer.open_index.reset();
    }
}

// What the frame applies is the palette whose every text and control was
// measured, not the toolkit's own colours.
TEST_F(ThemeColours, TheChosenThemeIsTheMeasuredPalette) {
    using kavelon_ui::Palette;
    for (const auto& [theme, palette] : {std::pair{Theme::Light, Palette::Light}, std::pair{Theme::Dark, Palette::Dark},
                                         std::pair{Theme::System, Palette::Dark}}) {
        show(theme);
        ImGuiStyle measured;
        kavelon_ui::apply_palette(palette, measured);
        const ImGuiStyle& style = ImGui::GetStyle();
        for (int c = 0; c < ImGuiCol_COUNT; ++c) {
            EXPECT_EQ(ImGui::ColorConvertFloat4ToU32(style.Colors[c]), ImGui::ColorConvertFloat4ToU32(measured.Colors[c]))
                << ImGui::GetStyleColorName(c);
        }
        EXPECT_EQ(style.FrameBorderSize, measured.FrameBorderSize);
    }
}

// The compare view's "temporary" label on either ground.
TEST_F(ThemeColours, TheTemporaryLabelReadsOnBothThemes) {
    for (const Theme theme : {Theme::Dark, Theme::Light}) {
        show(theme);
        const float ground = lightness(ImGui::GetColorU32(ImGuiCol_WindowBg));
        const float label =
            lightness(ImGui::ColorConvertFloat4ToU32(kavelon_app::compare::style::temporary_text()));
        EXPECT_GT(std::fabs(ground - label), 0.45f) << (theme == Theme::Light ? "light" : "dark");
    }
}

}  // namespace
