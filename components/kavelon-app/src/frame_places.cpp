// Frame steps whose areas are not built yet. Each area replaces its step
// here with its own file (see CONTRIBUTING.md).

#include <filesystem>

#include "kavelon_app/app.hpp"

namespace kavelon_app {

// Background results whose sources are not built yet, in their order:
// delivery.
void KavelonApp::poll_delivery() {}

std::vector<DeliveryFile> KavelonApp::delivery_files() const { return {}; }

}  // namespace kavelon_app
