/*
 * Samples the gallery's key bindings into one flag per action, so later code can ask by action
 * without the bindings or the input.
 */
#include "kavelon_app/gallery/gallery_keys.hpp"

#include <algorithm>

namespace kavelon_app {

bool GalleryKeys::operator[](kavelon_settings::Action action) const {
    // The flag has the same index as its action in GALLERY_KEY_ACTIONS; an action not listed there
    // reads as not pressed.
    const auto* found = std::find(GALLERY_KEY_ACTIONS.begin(), GALLERY_KEY_ACTIONS.end(), action);
    if (found == GALLERY_KEY_ACTIONS.end()) return false;
    return pressed[static_cast<std::size_t>(found - GALLERY_KEY_ACTIONS.begin())];
}

bool GalleryKeys::any() const { return std::find(pressed.begin(), pressed.end(), true) != pressed.end(); }

GalleryKeys read_gallery_keys(const kavelon_settings::KeyBindings& bindings,
                              const kavelon_settings::KeyInput& input) {
    GalleryKeys keys;
    for (std::size_t i = 0; i < GALLERY_KEY_ACTIONS.size(); ++i) {
        keys.pressed[i] = bindings.pressed(GALLERY_KEY_ACTIONS[i], input);
    }
    return keys;
}

}  // namespace kavelon_app
