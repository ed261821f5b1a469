#pragma once

#include <optional>
#include <string>

#include "kavelon_settings/first_frame.hpp"

namespace kavelon_settings::detail {

// Reads `last_folder` and, when one is stored, `local_root`, and decides
// what to reopen. A read failure of the folder goes into `status`.
LastFolderPlan plan_last_folder(const SettingsEngine& engine, std::optional<i18n::Message>& status);

}  // namespace kavelon_settings::detail
