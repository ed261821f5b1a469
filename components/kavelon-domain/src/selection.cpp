/*
 * Keeps the chosen photos in the order they were added; add refuses new ones once MAX_COMPARISON
 * are held.
 */
#include "kavelon_domain/selection.hpp"

#include <algorithm>

namespace kavelon_domain {

bool Selection::contains(const PhotoId& id) const {
    return std::find(ids_.begin(), ids_.end(), id) != ids_.end();
}

std::expected<void, SelectionFull> Selection::add(const PhotoId& id) {
    // Comes before the limit test, so adding a photo already held succeeds even when the selection
    // is full.
    if (contains(id)) return {};
    if (ids_.size() >= MAX_COMPARISON) return std::unexpected(SelectionFull{MAX_COMPARISON});
    ids_.push_back(id);
    return {};
}

std::expected<void, SelectionFull> Selection::toggle(const PhotoId& id) {
    const auto it = std::find(ids_.begin(), ids_.end(), id);
    if (it != ids_.end()) {
        ids_.erase(it);
        return {};
    }
    return add(id);
}

}  // namespace kavelon_domain
