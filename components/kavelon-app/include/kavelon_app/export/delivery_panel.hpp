#pragma once
// State of the "Send to device" window: the LAN session as the backend last
// reported it, the internet form and transfer, and one error line. UI
// thread only; the backend's calls return at once.

#include <optional>
#include <string>
#include <vector>

#include "kavelon_app/backends/delivery_backend.hpp"

namespace kavelon_app {

struct InternetPanel {
    std::string service_url;
    std::string token;  // kept for the run, never stored or logged
    std::string invite_code;
    std::string receive_dir;  // display text
    std::string typed_code;
    InternetProgress progress;
    InternetDirection direction = InternetDirection::Send;
    bool running = false;
};

// The site service the internet form starts with.
inline constexpr std::string_view DEFAULT_SERVICE_URL = "https://kavelon.example";

struct DeliveryPanel {
    DeliveryPanel() { internet.service_url = std::string(DEFAULT_SERVICE_URL); }

    InternetPanel internet;
    std::optional<DeliverySession> session;
    DeliveryProgress progress;
    std::optional<std::string> error;  // stops polling while set
    bool open = false;
    bool finished = false;  // ended, and the backend was told to stop
    bool running = false;   // a LAN session started and is polled

    void begin(const DeliveryBackend* backend, std::vector<DeliveryFile> files);
    void begin_internet(const DeliveryBackend* backend, InternetRequest request);
    // Once per frame; true only when the device ended the LAN session, after
    // which the panel is already reset.
    bool tick(const DeliveryBackend* backend);
    void submit_internet_code(const DeliveryBackend* backend);
    void finish(const DeliveryBackend* backend);
    // Closes without the backend; the form texts stay.
    void reset();

    // Empty: no line.
    [[nodiscard]] std::string status_text() const;
    [[nodiscard]] std::string internet_status_text() const;
    [[nodiscard]] std::optional<std::string> speed_text() const;
};

}  // namespace kavelon_app
