#pragma once
// A viewer preview request as the settings make it.

#include <filesystem>

#include "kavelon_app/app.hpp"

namespace kavelon_app::viewer {

// The long-side cap of the sharpest tier for the detail setting.
[[nodiscard]] std::uint32_t preview_cap(kavelon_settings::PreviewDetail detail);

[[nodiscard]] kavelon_preview::Request preview_request(const KavelonApp& app, const PhotoId& id,
                                                       const std::filesystem::path& path,
                                                       const kavelon_domain::EditRecipe& recipe, bool original);

}  // namespace kavelon_app::viewer

namespace kavelon_app::viewer {

// Tiers ranked by their long side; the full tier counts as 4096.
[[nodiscard]] std::uint32_t tier_rank(kavelon_preview::PreviewSize tier);

}  // namespace kavelon_app::viewer
