#pragma once
// The gallery's and the viewer's key actions of one frame, read in one pass
// over its input with exactly matching modifiers; what each does is up to
// the key handling that reads the flags.

#include <array>
#include <cstddef>

#include "kavelon_settings/action.hpp"
#include "kavelon_settings/key_bindings.hpp"

namespace kavelon_app {

// The actions in the order of their flags.
inline constexpr std::array<kavelon_settings::Action, 23> GALLERY_KEY_ACTIONS{
    kavelon_settings::Action::GallerySelect,
    kavelon_settings::Action::GalleryCompare,
    kavelon_settings::Action::GalleryMarkRejected,
    kavelon_settings::Action::GalleryCycleView,
    kavelon_settings::Action::GalleryOpenViewer,
    kavelon_settings::Action::GalleryClearMarks,
    kavelon_settings::Action::GalleryPrevious,
    kavelon_settings::Action::GalleryNext,
    kavelon_settings::Action::GalleryFirst,
    kavelon_settings::Action::GalleryLast,
    kavelon_settings::Action::GalleryRowUp,
    kavelon_settings::Action::GalleryRowDown,
    kavelon_settings::Action::GalleryPageUp,
    kavelon_settings::Action::GalleryPageDown,
    kavelon_settings::Action::ViewerGrid,
    kavelon_settings::Action::ViewHistogram,
    kavelon_settings::Action::ViewExif,
    kavelon_settings::Action::GalleryToolbar,
    kavelon_settings::Action::GalleryGroupByDay,
    kavelon_settings::Action::ViewerClose,
    kavelon_settings::Action::GallerySelectAll,
    kavelon_settings::Action::GalleryGoldenRatio,
    kavelon_settings::Action::GalleryCycleEditFilter,
};

struct GalleryKeys {
    std::array<bool, GALLERY_KEY_ACTIONS.size()> pressed{};

    // The flag of one of the actions above; false for any other.
    [[nodiscard]] bool operator[](kavelon_settings::Action action) const;
    [[nodiscard]] bool any() const;
};

[[nodiscard]] GalleryKeys read_gallery_keys(const kavelon_settings::KeyBindings& bindings,
                                            const kavelon_settings::KeyInput& input);

}  // namespace kavelon_app
