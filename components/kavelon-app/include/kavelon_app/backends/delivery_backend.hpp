#pragma once
// Delivery of chosen frames to a phone on the network or to another desktop.

namespace kavelon_app {

class DeliveryBackend {
public:
    virtual ~DeliveryBackend() = default;
    // Ends the running network session, if any.
    virtual void stop() = 0;
    // Ends the running internet transfer, if any.
    virtual void stop_internet() = 0;
};

}  // namespace kavelon_app
