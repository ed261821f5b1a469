#pragma once
// What of a window-state file may reach Dear ImGui. The toolkit trusts its
// settings text: a table section with a negative column count crashes it,
// a huge one makes it allocate without bound. So only the sections and
// lines that the shell and the toolkit write are kept, each number within
// the range its reader can take.

#include <string>
#include <string_view>

namespace kavelon_desktop {

struct FilteredWindowState {
    std::string text;      // the kept sections and lines
    bool dropped = false;  // something else was in the file
};

FilteredWindowState filter_window_state(std::string_view file_text);

}  // namespace kavelon_desktop
