/*
 * Holds the state of the settings window for one frame. before_drawing fills the copies and lowers
 * the flags, contents lets the controls change them, and after_drawing passes the differences on,
 * so the three must run in that order. Between frames the application's own values are the ones
 * that count.
 */
#pragma once
// The "Settings" window. Its contents edit copies; after drawing, the frame
// stores every change in the same frame.

#include <optional>

#include "kavelon_app/windows/floating_window.hpp"
#include "kavelon_domain/golden.hpp"
#include "kavelon_preview/preview_cache_backend.hpp"
#include "kavelon_settings/app_settings.hpp"

namespace kavelon_app {

class SettingsWindow final : public FloatingWindow {
public:
    std::string_view id() const override { return "kavelon_settings_window"; }
    std::string title() const override;
    bool& open_flag(KavelonApp& app) const override;
    // A height of 0 is ImGui's way of asking for a fit to the contents, which suits rows that come
    // and go with the store.
    WindowLook look() const override { return {WindowKind::Placed, true, ImVec2(560.0f, 0.0f), ImGuiWindowFlags_NoResize}; }
    void before_drawing(KavelonApp& app, kavelon_ui::UiContext& ctx) override;
    void contents(KavelonApp& app, kavelon_ui::UiContext& ctx) override;
    void after_drawing(KavelonApp& app, kavelon_ui::UiContext& ctx) override;

private:
    void interface_grid(KavelonApp& app);
    void settings_grid(kavelon_ui::UiContext& ctx);
    void cache_rows(KavelonApp& app);
    void privacy(KavelonApp& app);

    // Overwritten at the start of each frame; not a place to keep an unsaved edit.
    kavelon_settings::AppSettings edited_;
    // Kept apart from edited_ because mode and order live in the gallery state and are stored by
    // their own calls.
    kavelon_domain::GoldenMode mode_ = kavelon_domain::GoldenMode::Complete;
    kavelon_domain::GoldenOrder order_ = kavelon_domain::GoldenOrder::HottestFirst;
    // Empty when there is no preview store.
    std::optional<kavelon_preview::CacheLocations> locations_;
    // Speaks for edited_ alone; mode_ and order_ are compared instead.
    bool changed_ = false;
    // Carries the press of the clear button from drawing to after_drawing, where the request is
    // made.
    bool clear_ = false;
};

}  // namespace kavelon_app
