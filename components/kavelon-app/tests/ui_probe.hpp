#pragma once
// Driving the application's frames like a user: every text a frame drew,
// and clicks on items found by their label, in a headless context.

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "locate.hpp"
#include "support.hpp"

namespace app_test {

// The texts of the last frame read back from its draw lists: each glyph is
// found by its place in the font atlas. One line per row of glyphs of a
// draw list, a space where the pen jumped. Glyphs the font lacks read "?".
inline std::string screen_text() {
    const ImDrawData* data = ImGui::GetDrawData();
    if (data == nullptr) return {};
    const ImFont* font = ImGui::GetIO().Fonts->Fonts[0];
    std::map<std::pair<float, float>, const ImFontGlyph*> by_corner;
    for (const ImFontGlyph& g : font->Glyphs) by_corner.emplace(std::pair{g.U0, g.V0}, &g);
    struct Placed {
        float line, pen;
        const ImFontGlyph* glyph;
    };
    std::string out;
    for (int l = 0; l < data->CmdListsCount; ++l) {
        const ImVector<ImDrawVert>& v = data->CmdLists[l]->VtxBuffer;
        std::vector<Placed> placed;
        for (int i = 0; i + 2 < v.Size; ++i) {
            const auto found = by_corner.find({v[i].uv.x, v[i].uv.y});
            if (found == by_corner.end()) continue;
            const ImFontGlyph* g = found->second;
            if (v[i + 1].uv.x != g->U1 || v[i + 1].uv.y != g->V0 || v[i + 2].uv.y != g->V1) continue;
            placed.push_back({std::round(v[i].pos.y - g->Y0), v[i].pos.x - g->X0, g});
            i += 3;
        }
        std::stable_sort(placed.begin(), placed.end(), [](const Placed& a, const Placed& b) {
            return a.line != b.line ? a.line < b.line : a.pen < b.pen;
        });
        for (std::size_t i = 0; i < placed.size(); ++i) {
            const Placed& p = placed[i];
            if (i > 0 && p.line != placed[i - 1].line) {
                out += '\n';
            } else if (i > 0 && p.pen > placed[i - 1].pen + placed[i - 1].glyph->AdvanceX + 1.0f) {
                out += ' ';
            }
            const unsigned c = p.glyph->Codepoint;
            if (c < 0x80) {
                out += static_cast<char>(c);
            } else {
                out += static_cast<char>(0xC0 | (c >> 6));
                out += static_cast<char>(0x80 | (c & 0x3F));
            }
        }
        out += '\n';
    }
    return out;
}

// A text as the default font draws it: what it lacks becomes "?".
inline std::string as_drawn(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        const std::size_t length = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        const bool latin1 = c < 0x80 || (length == 2 && c <= 0xC3);
        out += latin1 ? std::string(text.substr(i, length)) : std::string("?");
        i += length;
    }
    return out;
}

// An application fixture that can read what was drawn and click on it.
class UiProbe : public AppFixture {
protected:
    // One frame; every text drawn in it.
    std::string drawn() {
        frame();
        return screen_text();
    }

    // Wrapping breaks lines anywhere: compared without white space.
    static bool has(const std::string& haystack, std::string_view needle) {
        return squeezed(haystack).find(squeezed(as_drawn(needle))) != std::string::npos;
    }
    static std::string squeezed(std::string text) {
        std::erase_if(text, [](char c) { return c == ' ' || c == '\n'; });
        return text;
    }

    // The window whose name begins with `prefix`, drawn in the last frame.
    static ImGuiWindow* window_named(std::string_view prefix) {
        for (ImGuiWindow* w : GImGui->Windows) {
            if (w->Active && std::string_view(w->Name).starts_with(prefix)) return w;
        }
        return nullptr;
    }
    // The floating window of this id, whatever its title's language.
    static ImGuiWindow* window_with_id(std::string_view id) {
        ImGuiWindow* w = window_by_id(std::string(id));
        return w != nullptr && w->Active ? w : nullptr;
    }
    // Nothing the window drew lies below its inner bottom edge: its last
    // row is whole.
    static bool shows_all(const ImGuiWindow* w) { return w->DC.CursorMaxPos.y <= w->InnerRect.Max.y + 0.5f; }
    static ImGuiWindow* toolbar() { return window_named("kavelon_toolbar"); }
    static ImGuiWindow* menu_bar() { return window_named("kavelon_toolbar/kavelon_menu_bar"); }
    // The popup or menu opened last.
    static ImGuiWindow* top_popup() {
        return GImGui->OpenPopupStack.empty() ? nullptr : GImGui->OpenPopupStack.back().Window;
    }

    // Moves the pointer over `window` until the item labelled `label` is
    // hovered; its position, or none.
    // Items are at least a step wide and high.
    // `scope` is the id pushed around the item, such as a menu bar's.
    std::optional<ImVec2> find(ImGuiWindow* window, std::string_view label, float step_x = 16.0f,
                               float step_y = 5.0f, const char* scope = nullptr) {
        if (window == nullptr) return std::nullopt;
        const ImGuiID base = scope ? ImHashStr(scope, 0, window->ID) : window->ID;
        const ImGuiID id = ImHashData(label.data(), label.size(), base);
        return find_id(window, id, step_x, step_y);
    }

    // As find, for an item whose id the caller made. A window that just
    // appeared is measured first.
    std::optional<ImVec2> find_id(ImGuiWindow* window, ImGuiID id, float step_x = 16.0f, float step_y = 5.0f) {
        if (window == nullptr) return std::nullopt;
        frame();
        const Grid grid{ImVec2(6.0f, 2.0f), ImVec2(step_x, step_y)};
        return locate_in_frames(ui, [this] { frame(); }, window->Rect(), id, false, grid);
    }

    // Presses and releases the primary button at `at`, one frame each.
    void click_at(ImVec2 at) {
        click_in_frames(ui, [this] { frame(); }, at);
    }

    // Finds and clicks the item; false when there is none.
    bool click(ImGuiWindow* window, std::string_view label, float step_x = 16.0f, const char* scope = nullptr) {
        const auto at = find(window, label, step_x, 5.0f, scope);
        if (!at) return false;
        click_at(*at);
        return true;
    }

    // Opens a menu of the bar and chooses one of its items.
    bool choose(std::string_view menu, std::string_view item) {
        frame();
        if (!click_bar(menu)) return false;
        // Menu items span the whole width of the menu.
        return click(top_popup(), item, 1000.0f);
    }

    // An item of the toolbar's menu bar.
    bool click_bar(std::string_view label) { return click(menu_bar(), label, 8.0f, "##menubar"); }

    // Closes every open menu and popup, as a click elsewhere would.
    void close_menus() {
        if (!GImGui->OpenPopupStack.empty()) ImGui::ClosePopupToLevel(0, true);
        pointer_away();
    }

    void pointer_away() {
        ui.set_mouse(ImVec2(-100.0f, -100.0f), false);
        frame();
    }
};

}  // namespace app_test
