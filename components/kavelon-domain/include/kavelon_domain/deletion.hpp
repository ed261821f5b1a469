#pragma once
// Deletion marks: frames marked as rejects, waiting for the review. Marking
// touches no file.

#include <cstddef>
#include <span>
#include <unordered_set>
#include <vector>

#include "kavelon_domain/ids.hpp"

namespace kavelon_domain {

class DeletionQueue {
public:
    DeletionQueue() = default;
    // Duplicates after the first are dropped.
    explicit DeletionQueue(std::span<const PhotoId> ids);

    // True when added at the end, false when already marked.
    bool mark(const PhotoId& id);
    // Keeps the order of the rest; false when the id was not marked.
    bool remove(const PhotoId& id);
    bool contains(const PhotoId& id) const { return set_.contains(id); }
    void clear();

    std::span<const PhotoId> ids() const { return ids_; }
    std::size_t len() const { return ids_.size(); }
    std::size_t size() const { return ids_.size(); }
    bool empty() const { return ids_.empty(); }

    friend bool operator==(const DeletionQueue& a, const DeletionQueue& b) { return a.ids_ == b.ids_; }

private:
    std::vector<PhotoId> ids_;
    std::unordered_set<PhotoId> set_;
};

}  // namespace kavelon_domain
