#pragma once
// The comparison set: the frames the compare view shows side by side.

#include <cstddef>
#include <expected>
#include <span>
#include <vector>

#include "kavelon_domain/ids.hpp"

namespace kavelon_domain {

inline constexpr std::size_t MAX_COMPARISON = 4;
// The fewest frames a comparison starts or stays open with; checked by the
// caller, not by Selection.
inline constexpr std::size_t MIN_COMPARISON = 2;

// Refusal of a frame beyond the limit.
struct SelectionFull {
    std::size_t limit = MAX_COMPARISON;
    friend bool operator==(const SelectionFull&, const SelectionFull&) = default;
};

class Selection {
public:
    // A frame already in the set is accepted without change.
    std::expected<void, SelectionFull> add(const PhotoId& id);
    // Removes the frame when present, else adds it as `add` does.
    std::expected<void, SelectionFull> toggle(const PhotoId& id);
    void clear() { ids_.clear(); }
    bool contains(const PhotoId& id) const;

    std::span<const PhotoId> ids() const { return ids_; }
    std::size_t len() const { return ids_.size(); }
    std::size_t size() const { return ids_.size(); }
    bool empty() const { return ids_.empty(); }

    friend bool operator==(const Selection&, const Selection&) = default;

private:
    std::vector<PhotoId> ids_;
};

}  // namespace kavelon_domain
