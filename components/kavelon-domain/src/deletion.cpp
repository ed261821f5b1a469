/*
 * Keeps photo ids in marking order in a list, with a set of the same ids to refuse duplicates.
 */
#include "kavelon_domain/deletion.hpp"

#include <algorithm>

namespace kavelon_domain {

DeletionQueue::DeletionQueue(std::span<const PhotoId> ids) {
    for (const PhotoId& id : ids) mark(id);
}

bool DeletionQueue::mark(const PhotoId& id) {
    if (!set_.insert(id).second) return false;
    ids_.push_back(id);
    return true;
}

bool DeletionQueue::remove(const PhotoId& id) {
    if (set_.erase(id) == 0) return false;
    // The set held the id, so the list does too and find cannot miss.
    ids_.erase(std::find(ids_.begin(), ids_.end(), id));
    return true;
}

void DeletionQueue::clear() {
    ids_.clear();
    set_.clear();
}

}  // namespace kavelon_domain
