/*
 * Gives each photo the number of its set of kept tags and builds a set's nested folders once. The
 * constructor fixes the order of the tags; of turns a photo's tags into positions in that order,
 * and equal lists of positions share a number. It uses picked_ and key_ as scratch space, so calls
 * on one object must not overlap.
 */
#include "tag_picks.hpp"

#include <algorithm>

#include "kavelon_export/layout.hpp"
#include "kavelon_tags/tag_catalog.hpp"

namespace kavelon_export::placement {

TagPicks::TagPicks(const kavelon_tags::TagCatalog* catalog, kavelon_settings::TagRule rule)
    : catalog_(catalog), rule_(rule) {
    sets_.emplace(std::string(), 0);
    if (!catalog_) return;
    ordered_ = catalog_->tags_by_order();
    for (const auto& tag : ordered_) {
        const std::string& name = tag.name.text();
        LayoutTag entry;
        // A leading "!" rules a tag out under any rule; the Enabled rule also wants it exported.
        entry.kept = !name.starts_with('!') && (rule != kavelon_settings::TagRule::Enabled || tag.exported);
        routing::push_tag_path(entry.folders, name);
        order_.try_emplace(tag.id.text(), static_cast<std::uint32_t>(tags_.size()));
        tags_.push_back(std::move(entry));
    }
}

std::uint32_t TagPicks::of(const kavelon_domain::PhotoId& photo) {
    if (!catalog_ || tags_.empty()) return 0;
    picked_.clear();
    catalog_->visit_tag_ids(photo, [&](const kavelon_domain::TagId& id) {
        const auto found = order_.find(id.text());
        if (found != order_.end() && tags_[found->second].kept) picked_.push_back(found->second);
    });
    // Sorting makes the visiting order irrelevant and must precede the cut: positions 5 and 2
    // leave 2 under the First rule.
    std::ranges::sort(picked_);
    if (rule_ == kavelon_settings::TagRule::First && picked_.size() > 1) picked_.resize(1);
    // Sorted positions give equal sets equal bytes. No positions give the empty key, which is set
    // 0 from the constructor.
    key_.assign(reinterpret_cast<const char*>(picked_.data()), picked_.size() * sizeof(std::uint32_t));
    const auto [at, added] = sets_.try_emplace(key_, static_cast<std::uint32_t>(paths_.size()));
    if (added) {
        std::string path;
        for (const std::uint32_t position : picked_) routing::push_component(path, tags_[position].folders);
        paths_.push_back(std::move(path));
    }
    return at->second;
}

}  // namespace kavelon_export::placement
