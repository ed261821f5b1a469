#pragma once
// Finding the tag window's widgets in a headless frame: items are located
// by their toolkit id, hovering along the line of their row until the
// toolkit reports that id under the pointer.

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <optional>
#include <string>

#include "support.hpp"

namespace app_test {

class TagWindowProbe : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        app->windows.tag_window.open = true;
    }

    kavelon_domain::Tag make_tag(const char* name, kavelon_domain::TagColor colour = {229, 57, 53}) {
        auto made = app->catalogue.tags.create_tag(name, colour);
        EXPECT_TRUE(made.has_value()) << name;
        return *made;
    }

    static ImGuiWindow* window() { return ImGui::FindWindowByID(ImHashStr("###kavelon_tag_window")); }
    // The scroll area of the rows; none while no tag is listed.
    static ImGuiWindow* list() {
        for (ImGuiWindow* w : GImGui->Windows) {
            if (w->ParentWindow == window() &&
                std::string_view(w->Name).find("/kavelon_tag_list_") != std::string_view::npos)
                return w;
        }
        return nullptr;
    }

    // An item of a tag row: "##label" after the label text, "###delete", ...
    static ImGuiID row_item(const kavelon_domain::Tag& tag, const std::string& item) {
        const ImGuiID row = ImHashStr(("tag:" + tag.id.text()).c_str(), 0, list()->ID);
        return ImHashStr(item.c_str(), 0, row);
    }
    static ImGuiID label_of(const kavelon_domain::Tag& tag, const std::string& label) {
        return row_item(tag, label + "##label");
    }
    static ImGuiID window_item(const char* item) { return ImHashStr(item, 0, window()->ID); }

    // The centre line of the i-th row of the list.
    static float row_y(std::size_t i) {
        return list()->DC.CursorStartPos.y + static_cast<float>(i) * ImGui::GetFrameHeightWithSpacing() +
               ImGui::GetFrameHeight() * 0.5f;
    }

    // Hovers along the line at `y` inside `w` until `id` is under the
    // pointer; leaves the pointer there.
    std::optional<ImVec2> find(ImGuiID id, ImGuiWindow* w, float y, float step = 3.0f) {
        for (float x = w->InnerRect.Min.x + 1.0f; x < w->InnerRect.Max.x; x += step) {
            ui.set_mouse(ImVec2(x, y), false);
            frame();
            if (GImGui->HoveredId == id) return ImVec2(x, y);
        }
        return std::nullopt;
    }

    // A placed window takes its place over its first frames.
    void settle() {
        for (int i = 0; i < 3; ++i) frame();
    }

    // Press and release at `at`, one frame each.
    void click(ImVec2 at, kavelon_ui::Modifiers held = {}) {
        ui.hold(held);
        ui.set_mouse(at, true);
        frame();
        ui.set_mouse(at, false);
        frame();
        ui.hold({});
    }

    bool click_on_row(ImGuiID id, std::size_t row, kavelon_ui::Modifiers held = {}) {
        settle();
        const auto at = find(id, list(), row_y(row));
        if (!at) return false;
        click(*at, held);
        return true;
    }

    // Grabs at `from`, moves in steps to `to` and lets go there; `during`
    // runs in every frame after the toolkit's, for extra drop targets.
    template <class F>
    void drag(ImVec2 from, ImVec2 to, F&& during) {
        auto step = [&](ImVec2 at, bool down) {
            ui.set_mouse(at, down);
            time_ += 1.0 / 60.0;
            ui.set_time(time_);
            ui.frame([&] {
                app->ui(ui);
                during();
            });
        };
        step(from, false);
        step(from, true);
        step(ImVec2(from.x + 12.0f, from.y + 12.0f), true);  // past the drag threshold
        step(ImVec2((from.x + to.x) * 0.5f, (from.y + to.y) * 0.5f), true);
        step(to, true);
        step(to, true);
        step(to, false);
        step(to, false);
    }
};

}  // namespace app_test
