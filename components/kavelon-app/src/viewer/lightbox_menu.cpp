// The shown frame's right-click menu: the gallery cell's own menu, without
// its open entry and with the image copy, its choices taken as requests.

#include "kavelon_domain/remote.hpp"
#include "viewer/lightbox.hpp"

namespace kavelon_app::viewer {

void LightboxRequests::merge(const CellMenu& menu) {
    toggle_pick = toggle_pick || menu.toggle_pick;
    toggle_mark = toggle_mark || menu.toggle_mark;
    start_comparison = start_comparison || menu.compare;
    clear_selection = clear_selection || menu.clear_selection;
    copy_image = copy_image || menu.copy_image;
    if (menu.copy_text) copy_text = menu.copy_text;
    if (menu.toggle_tag) toggle_tag = menu.toggle_tag;
    if (menu.new_tag) create_tag = menu.new_tag;
}

CellMenuInput frame_menu_input(const KavelonApp& app, const LightboxFrame& frame) {
    CellMenuInput m;
    // A remote frame's media path is its address, with no file behind it.
    if (frame.path && !kavelon_domain::RemotePath::from_uri_path(frame.path->native())) m.local_path = frame.path;
    m.tags = frame.tags;
    m.frame_tags = frame.frame_tags;
    m.file_name = frame.name;
    m.selection_count = app.selection.comparison.size();
    m.is_picked = frame.picked;
    m.is_marked = frame.marked;
    m.can_copy_image = true;
    return m;
}

void lightbox_context_menu(KavelonApp& app, const LightboxFrame& frame, LightboxRequests& requests) {
    requests.merge(app.viewer.frame_menu.show(frame_menu_input(app, frame)));
}

}  // namespace kavelon_app::viewer
