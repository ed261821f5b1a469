#pragma once
// The edit panel alone in a tall headless window, over a view whose render
// worker is the test. Controls are found by their toolkit id: the pointer
// walks down a column until the toolkit reports that id as hovered.

#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>

#include <initializer_list>
#include <optional>
#include <string>

#include "compare_support.hpp"
#include "kavelon_app/compare/panel.hpp"
#include "kavelon_i18n/keys.hpp"
#include "kavelon_ui/headless.hpp"

namespace panel_test {

using compare_test::ProbedView;
using kavelon_domain::EditRecipe;

inline constexpr const char* WINDOW = "panel_test";
inline constexpr float WIDTH = 420.0f;
inline constexpr float HEIGHT = 2400.0f;

class Panel : public ::testing::Test {
protected:
    void SetUp() override {
        i18n::set_current_lang(i18n::Lang::En);
        probe->sync_edits = false;
        frame();
        (void)probe.sent();
    }
    void TearDown() override { i18n::set_current_lang(i18n::Lang::Ru); }

    // One pass of the panel, then the gesture closed as the view closes it.
    void frame() {
        time += 0.05;
        ui.set_time(time);
        ui.frame([&] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(WIDTH, HEIGHT));
            ImGui::Begin(WINDOW, nullptr, ImGuiWindowFlags_NoDecoration);
            ImGui::LogToBuffer();
            kavelon_app::compare::panel::edit_controls(*probe, ui);
            drawn = GImGui->LogBuffer.c_str();
            ImGui::LogFinish();
            ImGui::End();
        });
        probe->close_gestures(time, ui.input().buttons_down[0]);
    }

    static ImGuiWindow* window() { return ImGui::FindWindowByName(WINDOW); }

    // The id of `label` inside the pushed ids of `scope` (a section's).
    static ImGuiID id(std::initializer_list<std::string> scope, const std::string& label) {
        ImGuiID seed = ImHashStr(WINDOW);
        for (const std::string& s : scope) seed = ImHashStr(s.c_str(), 0, seed);
        return ImHashStr(label.c_str(), 0, seed);
    }
    static ImGuiID id(const std::string& label) { return id({}, label); }
    // A chip of the crop section, by position.
    static ImGuiID chip(int index) {
        const ImGuiID crop = ImHashStr("crop", 0, ImHashStr(WINDOW));
        return ImHashStr("chip", 0, ImHashData(&index, sizeof(index), crop));
    }

    // A section's header opened as if the user had opened it earlier.
    void open(i18n::Key title) {
        window()->StateStorage.SetInt(window()->GetID(std::string(i18n::tr(title)).c_str()), 1);
        frame();
    }

    // Where the pointer hovers the control: walks down the left column,
    // then down columns further right.
    std::optional<ImVec2> find(ImGuiID wanted) {
        for (float x = 12.0f; x < WIDTH; x += 40.0f) {
            for (float y = 2.0f; y < last_y(); y += 4.0f) {
                ui.set_mouse(ImVec2(x, y), false);
                frame();
                if (GImGui->HoveredId == wanted) {
                    found_disabled = GImGui->HoveredIdDisabled;
                    away();
                    return ImVec2(x, y);
                }
            }
        }
        away();
        return std::nullopt;
    }

    void press_at(ImVec2 at) {
        ui.set_mouse(at, true);
        frame();
        ui.set_mouse(at, false);
        frame();
        away();
    }
    // Finds and clicks a control; fails the test when there is none.
    void click(ImGuiID control) {
        const auto at = find(control);
        ASSERT_TRUE(at) << "no such control";
        press_at(*at);
    }
    // Wheel movement over a control, in points.
    void wheel(ImGuiID control, float points, bool shift = false) {
        const auto at = find(control);
        ASSERT_TRUE(at) << "no such control";
        ui.set_mouse(*at, false);
        frame();
        ui.hold({false, shift, false, false});
        ui.scroll({0.0f, points});
        frame();
        ui.hold({});
        away();
    }
    void away() {
        ui.set_mouse(ImVec2(WIDTH + 40.0f, 10.0f), false);
        frame();
    }
    // Found and taking clicks.
    bool enabled(ImGuiID control) { return find(control) && !found_disabled; }
    bool shows(const std::string& text) const { return drawn.find(text) != std::string::npos; }

    EditRecipe& recipe(std::size_t frame = 0) { return probe->entries[frame].recipe; }

    kavelon_ui::HeadlessUi ui{ImVec2(WIDTH + 60.0f, HEIGHT)};
    ProbedView probe{2};
    std::string drawn;
    double time = 0.0;
    bool found_disabled = false;  // what the toolkit said of the control last found

private:
    float last_y() const { return window() ? window()->DC.CursorMaxPos.y + 4.0f : HEIGHT; }
};

}  // namespace panel_test
