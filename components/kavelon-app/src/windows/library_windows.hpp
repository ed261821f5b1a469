#pragma once
// The floating windows whose contents are drawn by kavelon-ui or are plain
// text.

#include "kavelon_app/windows/floating_window.hpp"

namespace kavelon_app {

// "How “Golden ratio” works": six paragraphs.
class GoldenHelpWindow final : public FloatingWindow {
public:
    std::string_view id() const override { return "kavelon_golden_help_window"; }
    std::string title() const override;
    bool& open_flag(KavelonApp& app) const override;
    WindowLook look() const override { return {WindowKind::Placed, false, ImVec2(520.0f, 0.0f), ImGuiWindowFlags_NoResize}; }
    void contents(KavelonApp& app, kavelon_ui::UiContext& ctx) override;
};

class LogsWindow final : public FloatingWindow {
public:
    std::string_view id() const override { return "kavelon_logs_window"; }
    std::string title() const override;
    bool& open_flag(KavelonApp& app) const override;
    WindowLook look() const override { return {WindowKind::Placed, false, ImVec2(780.0f, 440.0f), {}}; }
    void contents(KavelonApp& app, kavelon_ui::UiContext& ctx) override;
};

class DatabaseWindow final : public FloatingWindow {
public:
    std::string_view id() const override { return "kavelon_database_window"; }
    std::string title() const override;
    bool& open_flag(KavelonApp& app) const override;
    WindowLook look() const override { return {WindowKind::Placed, false, ImVec2(360.0f, 0.0f), ImGuiWindowFlags_NoResize}; }
    void contents(KavelonApp& app, kavelon_ui::UiContext& ctx) override;
};

// The help text's body, also used outside its window.
void golden_help_body();

}  // namespace kavelon_app
