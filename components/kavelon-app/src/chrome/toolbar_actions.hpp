#pragma once
// What the toolbar, its menus and the start screen start, each from more
// than one of them.

#include "kavelon_app/app.hpp"

namespace kavelon_app {

// The sources asked for, once the asking rows are drawn.
void open_requested_sources(KavelonApp& app, kavelon_ui::UiContext& ctx, const ToolbarRequests& requests);

// Raised and focused, with the site's texts fetched afresh.
void open_about(KavelonApp& app);

}  // namespace kavelon_app
