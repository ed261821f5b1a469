#pragma once
// Where the grid scrolls after a page key moved the active frame.

#include <cstdint>

namespace kavelon_app {

// A page's worth of rows down (or up) from `offset`, never above the top.
// A page is `page_frames` over `columns` rows (each at least 1), and at
// least one row.
[[nodiscard]] float page_scroll_target(float offset, float row_step, std::uint32_t page_frames,
                                       std::uint32_t columns, bool down);

}  // namespace kavelon_app
