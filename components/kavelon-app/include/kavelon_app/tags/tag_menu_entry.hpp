#pragma once
// A tag entry of a frame's context menu, drawn from its layout.

#include <string_view>

#include "kavelon_tags/tag_menu_job.hpp"

namespace kavelon_app {

// A selectable as wide as the texts, filled with the tag's colour; true
// when clicked. `id` tells entries of equal names apart.
bool tag_menu_entry(const kavelon_tags::TagMenuJob& job, std::string_view id);

}  // namespace kavelon_app
