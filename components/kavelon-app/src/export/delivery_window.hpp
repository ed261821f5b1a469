#pragma once
// "Send to device": the QR code and confirmation code of the LAN session,
// its WebDAV share, what is sent, and the status and speed lines. The body
// draws copies; the window applies the answer right after.

#include <optional>
#include <cstdint>
#include <string>
#include <vector>

#include <imgui.h>

#include "kavelon_app/backends/delivery_backend.hpp"
#include "kavelon_app/export/delivery_panel.hpp"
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
    InternetPanel internet;  // the form's texts, edited in place
    std::string internet_status;
};

struct DeliveryAnswer {
    bool finish = false;
    bool content_changed = false;
    bool start = false;
    bool confirm = false;
    bool choose_folder = false;
};

// The QR square's side for the width there is.
[[nodiscard]] float qr_side(float available);

void render_delivery_window(DeliveryWindowView& view, DeliveryAnswer& answer);
// The internet transfer once started: the count, the status, the code field.
void render_internet_running(DeliveryWindowView& view, DeliveryAnswer& answer);
// "Send over the internet" under the LAN view.
void render_internet_form(DeliveryWindowView& view, DeliveryAnswer& answer);

// How long the sender waits for the other device.
inline constexpr std::uint64_t INTERNET_PEER_WAIT_SECS = 300;
// The drawn form's texts and direction that changed, into the panel.
void write_back_form(InternetPanel& panel, const InternetPanel& drawn);
// Start's request: the texts trimmed, an empty folder as none.
[[nodiscard]] InternetRequest internet_request(const InternetPanel& form, std::vector<DeliveryFile> frames,
                                               bool relay_consent);

// After drawing: a new content choice is saved, the form's texts go back to
// the panel, then one of Finish (or a closed window, its flag already off),
// Start, Confirm and a new content choice, in that priority.
void apply_delivery_answer(KavelonApp& app, const DeliveryWindowView& view, DeliveryAnswer answer);

class DeliveryWindow final : public FloatingWindow {
public:
    std::string_view id() const override { return "kavelon_delivery_window"; }
    std::string title() const override;
    bool& open_flag(KavelonApp& app) const override;
    WindowLook look() const override;
    void before_drawing(KavelonApp& app, kavelon_ui::UiContext& ctx) override;
    void contents(KavelonApp& app, kavelon_ui::UiContext& ctx) override;
    void after_drawing(KavelonApp& app, kavelon_ui::UiContext& ctx) override;
    void while_closed(KavelonApp&) override { had_session_ = false; }

private:
    DeliveryWindowView view_;
    DeliveryAnswer answer_;
    bool had_session_ = false;
};

}  // namespace kavelon_app
