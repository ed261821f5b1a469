/*
 * Declares five placed windows on top of FloatingWindow, each giving the base its id, title, open
 * flag and look. While a window's flag is set, draw calls before_drawing, then contents between
 * Begin and End when the window is visible, then after_drawing once it has ended. State that must
 * pass from one of these calls to the next, or to a later frame, therefore lives in private
 * members. Nothing here draws or places a window by itself.
 */
#pragma once
// The information windows: About, What's new, License, Statistics and the
// first-run welcome.

#include <optional>
#include <string_view>

#include "kavelon_app/embedded.hpp"
#include "kavelon_app/windows/floating_window.hpp"
#include "widgets/wrapped_text.hpp"
#include "kavelon_app/windows/stats_report.hpp"
#include "kavelon_settings/app_settings.hpp"

namespace kavelon_app {

using embedded::DONATION_ADDRESS;

class AboutWindow final : public FloatingWindow {
public:
    // Hashed as "###" plus this text to key the remembered placement and the toolkit's own state,
    // so changing it loses the window's stored place, while the title may change freely.
    std::string_view id() const override { return "kavelon_about_window"; }
    std::string title() const override;
    bool& open_flag(KavelonApp& app) const override;
    // NoResize with a height of zero: draw passes this size every frame, and the toolkit fits the
    // height to the contents at a fixed width of 400.
    WindowLook look() const override { return {WindowKind::Placed, true, ImVec2(400.0f, 0.0f), ImGuiWindowFlags_NoResize}; }
    // Asked on each open frame after before_drawing and just before Begin; an answer that stayed
    // true would take the focus again every frame.
    bool take_focus(KavelonApp& app) override;
    void before_drawing(KavelonApp& app, kavelon_ui::UiContext& ctx) override;
    void contents(KavelonApp& app, kavelon_ui::UiContext& ctx) override;
    // Also runs in the frame whose close button cleared the open flag, since draw tests the flag
    // only at its start.
    void after_drawing(KavelonApp& app, kavelon_ui::UiContext& ctx) override;

private:
    void update_status(KavelonApp& app, kavelon_ui::UiContext& ctx);
    void support_card(KavelonApp& app, kavelon_ui::UiContext& ctx);
    bool site_card(KavelonApp& app);

    bool stats_ = false;
    bool license_ = false;
    bool whats_new_ = false;
    widgets::WrappedText about_text_;
};

class ChangelogWindow final : public FloatingWindow {
public:
    std::string_view id() const override { return "kavelon_changelog_window"; }
    std::string title() const override;
    bool& open_flag(KavelonApp& app) const override;
    WindowLook look() const override { return {WindowKind::Placed, true, ImVec2(460.0f, 0.0f), ImGuiWindowFlags_NoResize}; }
    void before_drawing(KavelonApp& app, kavelon_ui::UiContext& ctx) override;
    void contents(KavelonApp& app, kavelon_ui::UiContext& ctx) override;
    void after_drawing(KavelonApp& app, kavelon_ui::UiContext& ctx) override;

    // At most this many versions until the full history is asked for.
    static constexpr std::size_t FIRST_VERSIONS = 10;

private:
    // Kept in the window object, so closing the window does not by itself reset it: this class
    // does not override while_closed.
    bool full_history_ = false;
    bool technical_ = false;
};

class LicenseWindow final : public FloatingWindow {
public:
    std::string_view id() const override { return "kavelon_license_window"; }
    std::string title() const override;
    bool& open_flag(KavelonApp& app) const override;
    // Resizable, so 520 by 440 is only a first-use size and gives way to the one the user leaves.
    WindowLook look() const override { return {WindowKind::Placed, false, ImVec2(520.0f, 440.0f), {}}; }
    void contents(KavelonApp& app, kavelon_ui::UiContext& ctx) override;

    // The licence as the window shows and copies it.
    static std::string_view text();
};

class StatsWindow final : public FloatingWindow {
public:
    std::string_view id() const override { return "kavelon_stats_window"; }
    std::string title() const override;
    bool& open_flag(KavelonApp& app) const override;
    WindowLook look() const override { return {WindowKind::Placed, false, ImVec2(460.0f, 0.0f), ImGuiWindowFlags_NoResize}; }
    void before_drawing(KavelonApp& app, kavelon_ui::UiContext& ctx) override;
    void contents(KavelonApp& app, kavelon_ui::UiContext& ctx) override;
    void after_drawing(KavelonApp& app, kavelon_ui::UiContext& ctx) override;

    // The figures of this frame, read from the application.
    static StatsReport report_of(KavelonApp& app);

private:
    StatsReport report_;
    bool copy_ = false;
};

class WelcomeWindow final : public FloatingWindow {
public:
    std::string_view id() const override { return "kavelon_welcome_window"; }
    std::string title() const override;
    bool& open_flag(KavelonApp& app) const override;
    // Never takes the keyboard from a window the user opened meanwhile.
    WindowLook look() const override {
        // NoCollapse also takes one button out of the width that title_width reserves.
        return {WindowKind::Placed, false, ImVec2(520.0f, 0.0f),
                ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoFocusOnAppearing};
    }
    void before_drawing(KavelonApp& app, kavelon_ui::UiContext& ctx) override;
    void contents(KavelonApp& app, kavelon_ui::UiContext& ctx) override;
    void after_drawing(KavelonApp& app, kavelon_ui::UiContext& ctx) override;

private:
    kavelon_settings::AppSettings edited_;
    bool ok_ = false;
};

}  // namespace kavelon_app
