#pragma once
// The "Keyboard shortcuts" window and its conflict window.

#include <string_view>
#include <vector>

#include <imgui.h>

#include "kavelon_app/windows/floating_window.hpp"
#include "kavelon_app/windows/shortcuts_dialog.hpp"

namespace kavelon_app {

class ShortcutsWindow final : public FloatingWindow {
public:
    std::string_view id() const override { return "kavelon_shortcuts_window"; }
    std::string title() const override;
    bool& open_flag(KavelonApp& app) const override;
    WindowLook look() const override {
        return {WindowKind::Placed, true, ImVec2(760.0f, 480.0f), ImGuiWindowFlags_NoCollapse};
    }
    void contents(KavelonApp& app, kavelon_ui::UiContext& ctx) override;

    // The small window asking what to do with a pending conflict.
    static ShortcutsOutcome render_conflict(ShortcutsDialog& dialog, KeyBindings& bindings);
};

namespace shortcuts {

// What the table's buttons asked for in one frame, applied after drawing.
struct TableRequests {
    std::optional<RecordingSlot> record;
    std::optional<RecordingSlot> reset_slot;
    std::optional<Action> reset_action;
};

// Draws the rows that are in view of the table's scroll area.
void draw_table(const std::vector<Row>& rows, const ShortcutsDialog& dialog, const KeyBindings& bindings,
                kavelon_domain::AppState central_view, ImFont* monospace, TableRequests& requests);

// A chord label in a framed box; returns its width.
float keycap(ImDrawList& draw, ImVec2 pos, std::string_view label, ImFont* monospace);
// A label on a tinted badge; returns its width.
float chip(ImDrawList& draw, ImVec2 pos, std::string_view label);
[[nodiscard]] float chip_width(std::string_view label);

// Stable ids of the window's buttons, the same in every language.
inline constexpr const char* SEARCH_ID = "##kavelon_shortcuts_search";
inline constexpr const char* CLOSE_ID = "###kavelon_shortcuts_close";
inline constexpr const char* RESET_ALL_ID = "###kavelon_shortcuts_reset_all";
inline constexpr const char* TABLE_ID = "kavelon_shortcuts_table";
inline constexpr const char* CONFLICT_ID = "###kavelon_shortcut_conflict_window";
inline constexpr const char* REPLACE_ID = "###replace";
inline constexpr const char* BACK_ID = "###back";
inline constexpr const char* CANCEL_ID = "###cancel";
// "###slot_<action id>_<slot>", "###unset_<action id>_<slot>", "###reset_<action id>".
[[nodiscard]] std::string slot_button_id(Action action, std::size_t slot);
[[nodiscard]] std::string slot_reset_id(Action action, std::size_t slot);
[[nodiscard]] std::string action_reset_id(Action action);

}  // namespace shortcuts

}  // namespace kavelon_app
