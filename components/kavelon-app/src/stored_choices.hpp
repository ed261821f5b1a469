#pragma once
// A changed choice written back at once; a failed write puts its reason
// into the status line.

#include "kavelon_app/app.hpp"

namespace kavelon_app::stored {

void gallery_ui(KavelonApp& app);
void gallery_view(KavelonApp& app);
void similarity(KavelonApp& app);

}  // namespace kavelon_app::stored
