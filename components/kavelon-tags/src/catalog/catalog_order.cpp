// Export order and deletion, which renumbers the export order.

#include <algorithm>

#include "kavelon_tags/tag_catalog.hpp"

namespace kavelon_tags {

// Makes each listed tag's position its sort_order and returns only the tags that changed. Stored
// orders 0, 2, 3 become 0, 1, 2, and the last two tags are returned. Ids not in the catalogue are
// skipped but still use up their position.
std::vector<Tag> TagCatalog::apply_order(std::span<const Tag> ordered) {
    std::vector<Tag> changed;
    for (std::size_t i = 0; i < ordered.size(); ++i) {
        const auto found = entries_.find(ordered[i].id);
        if (found == entries_.end() || found->second.tag.sort_order == i) continue;
        found->second.tag.sort_order = static_cast<std::uint32_t>(i);
        changed.push_back(found->second.tag);
    }
    if (!changed.empty()) ++revision_;
    return changed;
}

// An unknown id removes nothing, yet the order is still renumbered, so tags can be returned in
// that case too.
std::vector<Tag> TagCatalog::delete_tag(const TagId& id) {
    if (const auto found = entries_.find(id); found != entries_.end()) {
        // Has to come before the erase below, which invalidates found.
        ids_by_key_.erase(found->second.key);
        entries_.erase(found);
        for (auto& [photo, set] : assignments_) std::erase(set, id);
        drop_empty_sets();
        ++revision_;
    }
    return apply_order(tags_by_order());
}

std::vector<Tag> TagCatalog::move_tag(const TagId& id, std::int64_t step) {
    std::vector<Tag> list = tags_by_order();
    const auto at = std::find_if(list.begin(), list.end(), [&](const Tag& t) { return t.id == id; });
    if (at == list.end()) return {};
    const auto from = static_cast<std::int64_t>(at - list.begin());
    // Compared without forming from + step, which could overflow.
    if (step < -from || step >= static_cast<std::int64_t>(list.size()) - from) return {};
    // Swaps the two ends and leaves what lies between: moving A by 2 in A, B, C gives C, B, A.
    std::swap(list[from], list[from + step]);
    return apply_order(list);
}

std::vector<Tag> TagCatalog::move_tag_to(const TagId& id, std::size_t position) {
    std::vector<Tag> list = tags_by_order();
    const auto at = std::find_if(list.begin(), list.end(), [&](const Tag& t) { return t.id == id; });
    if (at == list.end()) return {};
    const auto from = static_cast<std::size_t>(at - list.begin());
    // A position past the end means last. The list holds at least the found tag, so size() - 1
    // cannot wrap.
    const std::size_t to = std::min(position, list.size() - 1);
    if (to == from) return {};
    if (to < from) {
        // The tags between shift one place later: in A, B, C, D, moving D to 1 gives A, D, B, C.
        std::rotate(list.begin() + to, list.begin() + from, list.begin() + from + 1);
    } else {
        // The tags between shift one place earlier: moving A to 2 gives B, C, A, D.
        std::rotate(list.begin() + from, list.begin() + from + 1, list.begin() + to + 1);
    }
    return apply_order(list);
}

}  // namespace kavelon_tags
