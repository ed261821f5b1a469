// Every text of both looks reads on every ground it is drawn on (4.5:1)
// and every control stands out from its ground (3:1), by the contrast
// ratio of relative luminances. Translucent colours count as they are
// blended over what lies under them.

#include "kavelon_ui/palette.hpp"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "kavelon_ui/headless.hpp"
#include "kavelon_ui/toasts.hpp"

namespace kavelon_ui {
namespace {

constexpr double TEXT = 4.5;
constexpr double CONTROL = 3.0;

double linear(double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }

double luminance(const ImVec4& c) {
    return 0.2126 * linear(c.x) + 0.7152 * linear(c.y) + 0.0722 * linear(c.z);
}

double contrast(const ImVec4& a, const ImVec4& b) {
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// `top` blended over the opaque `under`.
ImVec4 over(const ImVec4& top, const ImVec4& under) {
    const float a = top.w;
    return ImVec4(top.x * a + under.x * (1 - a), top.y * a + under.y * (1 - a), top.z * a + under.z * (1 - a),
                  1.0f);
}

ImVec4 opaque(const ImVec4& c) { return ImVec4(c.x, c.y, c.z, 1.0f); }
ImVec4 bytes(Rgb c) { return ImVec4(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, 1.0f); }

struct Pair {
    std::string what;
    ImVec4 fore;
    ImVec4 ground;
    double least;
};

const char* name(Palette p) { return p == Palette::Light ? "light" : "dark"; }

class PaletteContrast : public ::testing::TestWithParam<Palette> {
protected:
    void SetUp() override { apply_palette(GetParam(), style); }
    ImVec4 colour(ImGuiCol c) const { return style.Colors[c]; }
    // The window's ground: the window fill over the same colour, as the
    // shell clears the screen with it.
    ImVec4 window() const { return opaque(colour(ImGuiCol_WindowBg)); }
    ImVec4 on_window(ImGuiCol c) const { return over(colour(c), window()); }
    ImVec4 popup() const { return on_window(ImGuiCol_PopupBg); }

    // Every ground a text of the toolkit's own colours is drawn on.
    std::vector<std::pair<std::string, ImVec4>> text_grounds() const {
        std::vector<std::pair<std::string, ImVec4>> out{
            {"window", window()},
            {"child", on_window(ImGuiCol_ChildBg)},
            {"popup and tooltip", popup()},
            {"menu bar", on_window(ImGuiCol_MenuBarBg)},
            {"table header", on_window(ImGuiCol_TableHeaderBg)},
            {"alternate table row", on_window(ImGuiCol_TableRowBgAlt)},
            {"selected text in a field", over(colour(ImGuiCol_TextSelectedBg), on_window(ImGuiCol_FrameBg))},
        };
        const std::pair<const char*, ImGuiCol> fills[] = {
            {"title", ImGuiCol_TitleBg},
            {"active title", ImGuiCol_TitleBgActive},
            {"collapsed title", ImGuiCol_TitleBgCollapsed},
            {"frame", ImGuiCol_FrameBg},
            {"hovered frame", ImGuiCol_FrameBgHovered},
            {"active frame", ImGuiCol_FrameBgActive},
            {"button", ImGuiCol_Button},
            {"hovered button", ImGuiCol_ButtonHovered},
            {"pressed button", ImGuiCol_ButtonActive},
            {"header", ImGuiCol_Header},
            {"hovered header", ImGuiCol_HeaderHovered},
            {"selected header", ImGuiCol_HeaderActive},
        };
        for (const auto& [what, c] : fills) out.emplace_back(what, on_window(c));
        // Menus and lists in popups: rows over the popup's fill.
        for (const ImGuiCol c : {ImGuiCol_Header, ImGuiCol_HeaderHovered, ImGuiCol_HeaderActive}) {
            out.emplace_back(std::string("popup row ") + ImGui::GetStyleColorName(c),
                             over(colour(c), popup()));
        }
        return out;
    }

    std::vector<Pair> text_pairs() const {
        std::vector<Pair> out;
        for (const auto& [ground, g] : text_grounds())
            out.push_back({"text on " + ground, colour(ImGuiCol_Text), g, TEXT});
        // Weak text is information, not a disabled control: it is drawn on
        // windows, bars and headers. On a field it is only the hint of an
        // empty one, which the toolkit draws in its colour of disabled text.
        for (const auto& [ground, g] : text_grounds()) {
            if (ground == "window" || ground == "child" || ground == "popup and tooltip" ||
                ground == "menu bar" || ground == "table header" || ground == "alternate table row") {
                out.push_back({"weak text on " + ground, colour(ImGuiCol_TextDisabled), g, TEXT});
            }
        }
        const Palette p = GetParam();
        for (const auto& [role, c] :
             {std::pair{"error", error_text(p)}, std::pair{"warning", warning_text(p)}}) {
            out.push_back({std::string(role) + " text on window", c, window(), TEXT});
            out.push_back({std::string(role) + " text on popup", c, popup(), TEXT});
        }
        out.push_back({"link on window", link_text(p), window(), TEXT});
        // A slider draws its value over its grab, which sits in the middle
        // of a range that is centred on zero.
        for (const ImGuiCol c : {ImGuiCol_FrameBg, ImGuiCol_FrameBgHovered}) {
            out.push_back({std::string("text on the slider grab on ") + ImGui::GetStyleColorName(c),
                           colour(ImGuiCol_Text), over(colour(ImGuiCol_SliderGrab), on_window(c)), TEXT});
        }
        out.push_back({"text on the dragged grab", colour(ImGuiCol_Text),
                       over(colour(ImGuiCol_SliderGrabActive), on_window(ImGuiCol_FrameBgActive)), TEXT});
        return out;
    }

    std::vector<Pair> control_pairs() const {
        std::vector<Pair> out;
        const auto frame = [&](ImGuiCol c) { return on_window(c); };
        for (const ImGuiCol c : {ImGuiCol_FrameBg, ImGuiCol_FrameBgHovered}) {
            const std::string state = ImGui::GetStyleColorName(c);
            out.push_back({"check mark on " + state, colour(ImGuiCol_CheckMark), frame(c), CONTROL});
            out.push_back(
                {"slider grab on " + state, over(colour(ImGuiCol_SliderGrab), frame(c)), frame(c), CONTROL});
        }
        out.push_back({"dragged grab on the active frame",
                       over(colour(ImGuiCol_SliderGrabActive), frame(ImGuiCol_FrameBgActive)),
                       frame(ImGuiCol_FrameBgActive), CONTROL});
        const ImVec4 track = on_window(ImGuiCol_ScrollbarBg);
        for (const ImGuiCol c :
             {ImGuiCol_ScrollbarGrab, ImGuiCol_ScrollbarGrabHovered, ImGuiCol_ScrollbarGrabActive}) {
            out.push_back({std::string(ImGui::GetStyleColorName(c)) + " on its track", over(colour(c), track),
                           track, CONTROL});
        }
        return out;
    }

    // A check box, radio button, slider or field against the ground it
    // stands on: its fill, or the border drawn around it where there is one.
    double edge(const ImVec4& ground) const {
        const double fill = contrast(over(colour(ImGuiCol_FrameBg), ground), ground);
        if (style.FrameBorderSize <= 0.0f) return fill;
        return std::max(fill, contrast(over(colour(ImGuiCol_Border), ground), ground));
    }

    ImGuiStyle style;
};

TEST_P(PaletteContrast, EveryTextReadsOnItsGround) {
    for (const Pair& p : text_pairs()) {
        EXPECT_GE(contrast(p.fore, p.ground), p.least) << name(GetParam()) << ": " << p.what;
    }
}

TEST_P(PaletteContrast, EveryControlStandsOutFromItsGround) {
    for (const auto& [what, ground] : {std::pair{"window", window()}, std::pair{"popup", popup()}}) {
        EXPECT_GE(edge(ground), CONTROL) << name(GetParam()) << ": frames and boxes on the " << what;
    }
    for (const Pair& p : control_pairs()) {
        EXPECT_GE(contrast(p.fore, p.ground), p.least) << name(GetParam()) << ": " << p.what;
    }
}

// The banners are dark in both looks; their text, read back from what was
// drawn, must be light in both.
TEST_P(PaletteContrast, ToastTextReadsOnEveryKind) {
    HeadlessUi ui;
    apply_palette(GetParam(), ImGui::GetStyle());
    for (const ToastKind kind : {ToastKind::Warning, ToastKind::Success, ToastKind::Error, ToastKind::Hint}) {
        Toasts toasts;
        toasts.push(ui, i18n::Message::verbatim("Copied 3 files"), kind);
        ui.frame([&] { toasts.ui(ui, {}); });
        const ImGuiWindow* w = ImGui::FindWindowByName("kavelon_toasts");
        ASSERT_NE(w, nullptr);
        const ToastColors colours = toast_colors(kind);
        const ImU32 fill = IM_COL32(colours.fill.r, colours.fill.g, colours.fill.b, 255);
        const ImU32 outline = IM_COL32(colours.outline.r, colours.outline.g, colours.outline.b, 255);
        std::set<ImU32> inks;
        for (const ImDrawVert& v : w->DrawList->VtxBuffer) {
            if ((v.col & IM_COL32_A_MASK) == IM_COL32_A_MASK && v.col != fill && v.col != outline)
                inks.insert(v.col);
        }
        ASSERT_FALSE(inks.empty()) << "no text drawn";
        for (const ImU32 ink : inks) {
            EXPECT_GE(contrast(ImGui::ColorConvertU32ToFloat4(ink), bytes(colours.fill)), TEXT)
                << name(GetParam()) << ": toast kind " << static_cast<int>(kind);
        }
    }
}

// The text roles follow the ground they are drawn on, also where a window
// pushed a ground of its own.
TEST(Palette, TextRolesFollowTheGround) {
    HeadlessUi ui;
    for (const Palette p : {Palette::Light, Palette::Dark}) {
        apply_palette(p, ImGui::GetStyle());
        EXPECT_EQ(palette_of(ImGui::GetStyle()), p);
        const ImVec4 e = error_text();
        const ImVec4 expected = error_text(p);
        EXPECT_EQ((std::tuple{e.x, e.y, e.z}), (std::tuple{expected.x, expected.y, expected.z}));
    }
    ImGui::PushStyleColor(ImGuiCol_WindowBg, ImVec4(0.0f, 0.0f, 0.0f, 0.93f));
    EXPECT_EQ(palette_of(ImGui::GetStyle()), Palette::Dark) << "a black viewer in the light look";
    ImGui::PopStyleColor();
}

INSTANTIATE_TEST_SUITE_P(Looks, PaletteContrast, ::testing::Values(Palette::Dark, Palette::Light),
                         [](const auto& info) { return std::string(name(info.param)); });

}  // namespace
}  // namespace kavelon_ui
