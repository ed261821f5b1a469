#pragma once
// The sort and search bar drawn alone in a window of its own, and its items
// found by their toolkit ids: the pointer sweeps the bar's lines until the
// toolkit reports the id under it.

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <optional>

#include "keys_support.hpp"

namespace app_test {

class SortBarProbe : public KeysFixture {
protected:
    static constexpr const char* WINDOW = "kavelon_sort_bar_probe";

    void bar_frame() {
        time_ += 1.0 / 60.0;
        ui.set_time(time_);
        ui.frame([&] {
            ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
            ImGui::SetNextWindowSize(ImVec2(1280.0f, 200.0f));
            ImGui::Begin(WINDOW, nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
            app->sort_bar(ui);
            ImGui::End();
        });
    }

    static ImGuiWindow* window() { return ImGui::FindWindowByName(WINDOW); }
    // The id of a labelled item, inside an id scope when one is named.
    ImGuiID item(const char* label, const char* scope = nullptr) {
        if (window() == nullptr) bar_frame();
        ImGuiID seed = window()->ID;
        if (scope != nullptr) seed = ImHashStr(scope, 0, seed);
        return ImHashStr(label, 0, seed);
    }

    std::optional<ImVec2> find(ImGuiID id) {
        bar_frame();
        const ImGuiWindow* w = window();
        const float bottom = w->DC.CursorMaxPos.y;
        for (float y = w->DC.CursorStartPos.y + 2.0f; y < bottom; y += 5.0f) {
            for (float x = w->InnerRect.Min.x + 1.0f; x < w->InnerRect.Max.x; x += 6.0f) {
                ui.set_mouse(ImVec2(x, y), false);
                bar_frame();
                if (GImGui->HoveredId == id) return ImVec2(x, y);
            }
        }
        return std::nullopt;
    }

    // Pointer over the item, pressed, released: one frame each.
    bool click(ImGuiID id) {
        const auto at = find(id);
        if (!at) return false;
        ui.set_mouse(*at, true);
        bar_frame();
        ui.set_mouse(*at, false);
        bar_frame();
        ui.set_pointer(std::nullopt);
        bar_frame();
        return true;
    }
};

}  // namespace app_test
