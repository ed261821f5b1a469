/*
 * Works out export summaries again and again while keeping what it learned about the gallery
 * between calls. summarise checks the root, then renew drops what has changed, resolve maps the
 * ids to item indices, and facts_of fills in an item's tag set and edited flag when they are
 * stale. Layout and sums are done afresh each time. The order matters: resolve and facts_of index
 * tables that renew has to match to the current items first.
 */
#include "kavelon_export/planner.hpp"

#include "item_slots.hpp"
#include "placement.hpp"
#include "plan_figures.hpp"
#include "tag_picks.hpp"

namespace kavelon_export {

namespace {

using kavelon_gallery::GalleryItem;

// Marks an id without an item in resolved_, which keeps one entry per id so that positions still
// line up with ids next time.
constexpr std::uint32_t UNKNOWN = UINT32_MAX;

}  // namespace

ExportPlanner::ExportPlanner() = default;
ExportPlanner::~ExportPlanner() = default;
ExportPlanner::ExportPlanner(ExportPlanner&&) noexcept = default;
ExportPlanner& ExportPlanner::operator=(ExportPlanner&&) noexcept = default;

// resolved_ and facts_ are indexed by item position, so they have to go together with the old
// slots.
void ExportPlanner::forget_items() {
    slots_ = std::make_unique<placement::ItemSlots>(*items_);
    resolved_.clear();
    facts_.assign(items_->size(), {});
}

void ExportPlanner::renew(const ExportSource& source, Revisions revisions) {
    const auto& items = source.gallery->items;
    // Only the address, the data pointer and the size are compared. Items rearranged within the
    // same storage pass this test and are left to resolve.
    if (&items != items_ || items.data() != item_data_ || items.size() != item_count_) {
        items_ = &items;
        item_data_ = items.data();
        item_count_ = items.size();
        forget_items();
    }
    const TagsKey tags{placement::uses_root(source.layout) ? source.tags : nullptr, revisions.tags,
                       source.layout.tag_rule};
    if (tags_key_ != tags) {
        tags_key_ = tags;
        picks_ = std::make_unique<placement::TagPicks>(
            static_cast<const kavelon_tags::TagCatalog*>(tags.catalog), tags.rule);
        // A new round makes the facts of all items stale at once without touching them. This is
        // needed because set numbers belong to the TagPicks that gave them out.
        ++tags_round_;
    }
    if (recipes_revision_ != revisions.recipes) {
        recipes_revision_ = revisions.recipes;
        ++recipes_round_;
    }
}

// The chosen frames' items: those before and after the frames that changed
// since the last time are kept as they were, when they still name the same
// items; the others are looked up. An item not where the table put it
// means the items moved, and everything is worked out again once.
void ExportPlanner::resolve(std::span<const PhotoId> ids, bool may_rebuild) {
    const auto& items = *items_;
    const auto same = [&](const PhotoId& id, std::uint32_t item) {
        return item != UNKNOWN && items[item].id == id;
    };
    // Going from A B C D to A X D, common is 3, front keeps A and back keeps D, so only X is
    // looked up. Limiting back to common - front stops a frame from being kept from both ends.
    const std::size_t common = std::min(ids.size(), resolved_.size());
    std::size_t front = 0, back = 0;
    while (front < common && same(ids[front], resolved_[front])) ++front;
    while (back < common - front && same(ids[ids.size() - 1 - back], resolved_[resolved_.size() - 1 - back]))
        ++back;
    std::vector<std::uint32_t> next(resolved_.begin(),
                                    resolved_.begin() + static_cast<std::ptrdiff_t>(front));
    next.reserve(ids.size());
    for (std::size_t i = front; i < ids.size() - back; ++i) {
        auto found = slots_->find(ids[i]);
        // The rebuild also empties resolved_, so the second pass looks up each id afresh. It runs
        // with may_rebuild false, so an id that is in no item ends as UNKNOWN instead of recursing
        // forever.
        if (!found && may_rebuild) {
            forget_items();
            return resolve(ids, false);
        }
        next.push_back(found.value_or(UNKNOWN));
    }
    next.insert(next.end(), resolved_.end() - static_cast<std::ptrdiff_t>(back), resolved_.end());
    resolved_ = std::move(next);
}

const ExportPlanner::ItemFacts& ExportPlanner::facts_of(const ExportSource& source, std::uint32_t item) {
    ItemFacts& facts = facts_[item];
    const GalleryItem& it = (*items_)[item];
    // Tags and recipes age separately, so a change in one does not ask for the other again.
    if (facts.tags_round != tags_round_) {
        facts.tags_round = tags_round_;
        facts.picks = picks_->of(it.id);
    }
    if (facts.recipes_round != recipes_round_) {
        facts.recipes_round = recipes_round_;
        // has_recipe is preferred when set; otherwise the recipe itself is fetched just to see
        // whether there is one. With neither, the frame counts as not edited.
        facts.edited =
            source.has_recipe ? source.has_recipe(it) : source.recipe && source.recipe(it).has_value();
    }
    return facts;
}

std::expected<ExportSummary, std::string> ExportPlanner::summarise(const ExportSource& source,
                                                                   std::span<const PhotoId> ids,
                                                                   ExportMode mode, Revisions revisions) {
    if (auto checked = check_export_root(source.layout); !checked) return std::unexpected(checked.error());
    if (!source.gallery) return ExportSummary{};
    renew(source, revisions);
    resolve(ids);
    // Only the outputs are counted: no recipe is read.
    std::vector<placement::Frame> frames;
    frames.reserve(resolved_.size());
    std::size_t missing = 0;
    for (const std::uint32_t item : resolved_) {
        if (item == UNKNOWN) continue;
        if (!(*items_)[item].media_path) {
            ++missing;
            continue;
        }
        const ItemFacts& facts = facts_of(source, item);
        const bool copy = placement::has_edited_copy(mode, facts.edited);
        // For lay_out and sum_up any value but NO_RECIPE means an edited copy. The 0 points at
        // nothing, as placed.recipes stays empty here.
        frames.push_back({item, facts.picks, copy ? 0 : placement::NO_RECIPE});
    }
    placement::Placements placed = placement::lay_out(source.layout, *items_, frames, *picks_, mode);
    placed.missing = missing;
    return plan_figures::sum_up(placed, *items_, source.layout);
}

}  // namespace kavelon_export
