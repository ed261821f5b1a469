/*
 * Opens a comparison only for a photo that belongs to a large enough selection.
 */
#include "kavelon_app/app.hpp"

namespace kavelon_app {

bool opens_comparison(const kavelon_domain::Selection& selection, const PhotoId& id) {
    return selection.size() >= kavelon_domain::MIN_COMPARISON && selection.contains(id);
}

}  // namespace kavelon_app
