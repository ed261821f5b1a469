// Frame steps whose areas are not built yet. Each area replaces its step
// here with its own file (see CONTRIBUTING.md).

#include <filesystem>

#include "kavelon_app/app.hpp"

namespace kavelon_app {

// Usage reports: poll the sender, flush and start a due report.
void KavelonApp::poll_usage_reports(kavelon_ui::UiContext&) {}

// Demo tour: its next step while a tour runs.
void KavelonApp::run_demo_tour(kavelon_ui::UiContext&) {}

// Background results whose sources are not built yet, in their order:
// delivery.
void KavelonApp::poll_delivery() {}

std::vector<DeliveryFile> KavelonApp::delivery_files() const { return {}; }

// Usage figures: stored and reported once the site client exists.
void KavelonApp::flush_usage_delta() {}

}  // namespace kavelon_app
