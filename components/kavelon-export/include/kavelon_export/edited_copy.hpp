#pragma once
// Edited copies: the frame decoded upright, its recipe applied, encoded by
// the target's extension into a new file with no metadata. Reentrant; two
// calls must not share a target.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "kavelon_domain/edits/recipe.hpp"
#include "kavelon_export/new_file.hpp"

namespace kavelon_export::routing {

// The frame's file name with "_ed" after the stem; never a folder.
[[nodiscard]] std::string edited_file_name(std::string_view name);

// Renders into a temporary beside `target`, flushed, then renamed onto
// `target`, replacing a file there. The error is the failing step's own
// text; no temporary of ours is left. Quality 0 counts as 1, above 100 as
// 100.
std::expected<void, std::string> write_edited(std::string_view source, const std::filesystem::path& target,
                                              const kavelon_domain::EditRecipe& recipe, std::uint8_t quality);

// The same, never replacing: Taken when a file appeared at `target`.
std::expected<Placement, std::string> write_edited_new(std::string_view source,
                                                       const std::filesystem::path& target,
                                                       const kavelon_domain::EditRecipe& recipe,
                                                       std::uint8_t quality);

}  // namespace kavelon_export::routing
