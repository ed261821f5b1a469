#pragma once
// What the toolbar's rows and menus asked for during one frame; the toolbar
// applies it once it is drawn.

#include <optional>
#include <string>

namespace kavelon_app {

// A newer release offered by the menu bar's "Update" button.
struct UpdateOffer {
    std::string version;
    std::optional<std::string> link;  // none when the release names a link that is not https
};

struct ToolbarRequests {
    std::optional<std::string> folder_to_open;  // from the recent sources
    std::optional<std::string> link_to_open;
    bool open_folder = false;
    bool demo_tour = false;
    std::optional<UpdateOffer> update_offer;
};

}  // namespace kavelon_app
