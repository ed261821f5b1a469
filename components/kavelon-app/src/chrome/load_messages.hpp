#pragma once
// The load session's messages as the frame applies them: the poll of the
// current session, and the first message of a source being opened.

#include <optional>
#include <string>

#include "kavelon_app/app.hpp"

namespace kavelon_app {

// One message of `session`, the current gallery's load.
void apply_load_message(KavelonApp& app, kavelon_ui::UiContext& ctx, const kavelon_preview::GalleryLoadSession& session,
                        kavelon_preview::LoadMessage& message);
// A load that failed: logged, in the status line and, for a public link,
// in the link window with the link and the reason.
void report_load_failure(KavelonApp& app, const std::optional<kavelon_domain::PhotoSource>& source,
                         const i18n::Message& text);

}  // namespace kavelon_app
