#include "kavelon_app/export/delivery_panel.hpp"

#include "kavelon_i18n/i18n.hpp"

namespace kavelon_app {

namespace {
constexpr i18n::Key DESKTOP_ONLY{791};
constexpr i18n::Key NO_FRAMES{792};
}  // namespace

void DeliveryPanel::begin(DeliveryBackend* backend, const std::vector<DeliveryFile>& files) {
    reset();
    open = true;
    if (backend == nullptr) {
        message = std::string(i18n::tr(DESKTOP_ONLY));
    } else if (files.empty()) {
        message = std::string(i18n::tr(NO_FRAMES));
    }
    // With a backend and files the network session starts here once the
    // delivery host exists.
}

void DeliveryPanel::finish(DeliveryBackend* backend) {
    if (backend != nullptr) {
        if (internet_active) {
            backend->stop_internet();
        } else if (lan_running) {
            backend->stop();
        }
    }
    reset();
}

}  // namespace kavelon_app
