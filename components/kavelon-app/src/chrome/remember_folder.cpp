#include "kavelon_app/app.hpp"

namespace kavelon_app {

void KavelonApp::remember_opened_folder(const std::filesystem::path&, const std::filesystem::path&, bool) {}

}  // namespace kavelon_app
