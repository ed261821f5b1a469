#pragma once
// State of the "Send to device" window as the rest of the frame sees it:
// whether it is open, what runs, and its message.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "kavelon_app/backends/delivery_backend.hpp"

namespace kavelon_app {

struct DeliveryFile {
    std::filesystem::path path;
    std::string name;
    std::uint64_t size = 0;
};

struct DeliveryPanel {
    bool open = false;
    bool lan_running = false;
    bool internet_active = false;
    std::optional<std::string> message;
    std::string receive_folder;  // display text

    // Opens the window afresh. Without a backend it says the feature is the
    // desktop version's; without files it asks for frames.
    void begin(DeliveryBackend* backend, const std::vector<DeliveryFile>& files);
    // Stops what runs through the backend, then closes the window.
    void finish(DeliveryBackend* backend);
    void reset() { *this = DeliveryPanel{}; }
};

}  // namespace kavelon_app
