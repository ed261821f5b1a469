#pragma once
// "Send to device": the QR code and confirmation code of the LAN session,
// its WebDAV share, what is sent, and the status and speed lines. The body
// draws copies; the window applies the answer right after.

#include <optional>
#include <string>

#include <imgui.h>

#include "kavelon_app/backends/delivery_backend.hpp"
#include "kavelon_app/windows/floating_window.hpp"
#include "kavelon_settings/app_settings.hpp"

namespace kavelon_app {

struct DeliveryWindowView {
    std::optional<DeliverySession> session;
    LanStatus status = LanStatus::Preparing;
    std::string status_text;
    std::optional<std::string> speed_text;
    kavelon_settings::DeliveryContent content = kavelon_settings::DeliveryContent::Both;
    bool backend = false;
    ImFont* monospace = nullptr;
};

struct DeliveryAnswer {
    bool finish = false;
    bool content_changed = false;
};

// The QR square's side for the width there is.
[[nodiscard]] float qr_side(float available);
// White square, then one black square per dark module.
void paint_qr(ImDrawList& draw, ImVec2 corner, float side, const DeliverySession& session);

void render_delivery_window(DeliveryWindowView& view, DeliveryAnswer& answer);

class DeliveryWindow final : public FloatingWindow {
public:
    std::string_view id() const override { return "kavelon_delivery_window"; }
    std::string title() const override;
    bool& open_flag(KavelonApp& app) const override;
    WindowLook look() const override;
    void before_drawing(KavelonApp& app, kavelon_ui::UiContext& ctx) override;
    void contents(KavelonApp& app, kavelon_ui::UiContext& ctx) override;
    void after_drawing(KavelonApp& app, kavelon_ui::UiContext& ctx) override;

private:
    DeliveryWindowView view_;
    DeliveryAnswer answer_;
};

}  // namespace kavelon_app
