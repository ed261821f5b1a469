/*
 * Plans which stored photo ids should give way to the ids of frames in the gallery. Pairs found
 * through an item's path text come first, then frames without state of their own are matched to
 * remembered ids by size, modification time and name. A single match becomes a pair when the old
 * file is proved gone, or else a candidate when it lies on the account disk.
 */
#include "kavelon_app/identity/adoption.hpp"

#include <map>
#include <string>
#include <tuple>

#include "kavelon_app/identity/identity.hpp"

namespace kavelon_app::identity {

namespace {

using FingerprintKey = std::tuple<std::uint64_t, std::int64_t, std::string>;

FingerprintKey key_of(const kavelon_domain::MediaFingerprint& fp) { return {fp.size, fp.modified, fp.name}; }

// Stored ids by fingerprint, each list in the order the index gave them.
std::map<FingerprintKey, std::vector<const PhotoId*>> index_of(std::span<const PhotoFingerprint> remembered) {
    std::map<FingerprintKey, std::vector<const PhotoId*>> index;
    for (const auto& [id, fp] : remembered) index[key_of(fp)].push_back(&id);
    return index;
}

}  // namespace

std::vector<MovePair> legacy_pairs(std::span<const kavelon_gallery::GalleryItem> items,
                                   const std::function<bool(const PhotoId&)>& has_rows) {
    std::vector<MovePair> pairs;
    for (const auto& item : items) {
        // Without path text, or when it equals the id, there is no older id to move from.
        if (!item.path_text || *item.path_text == item.id.view()) continue;
        PhotoId old_id(*item.path_text);
        if (has_rows(old_id)) pairs.emplace_back(std::move(old_id), item.id);
    }
    return pairs;
}

AdoptionPlan plan_adoption(const AdoptionInputs& in, std::vector<MovePair> legacy) {
    AdoptionPlan plan;
    std::unordered_set<PhotoId> claimed;
    // Read before the move below empties legacy; claiming these ids keeps the fingerprint matching
    // from using them again.
    for (const auto& pair : legacy) claimed.insert(pair.first);
    plan.pairs = std::move(legacy);
    std::unordered_set<PhotoId> listed;
    listed.reserve(in.items.size());
    for (const auto& item : in.items) listed.insert(item.id);
    const auto index = index_of(in.remembered);
    const auto carries_something = [&](const PhotoId& id) {
        return (in.tagged != nullptr && in.tagged->contains(id)) ||
               (in.recipe_ids != nullptr && in.recipe_ids->contains(id));
    };

    for (const auto& item : in.items) {
        if (!item.fingerprint) continue;
        if (in.has_own_state && in.has_own_state(item.id)) continue;
        const auto entry = index.find(key_of(*item.fingerprint));
        if (entry == index.end()) continue;
        const PhotoId* only = nullptr;
        std::size_t passing = 0;
        for (const PhotoId* stored : entry->second) {
            // An old id still in the gallery belongs to a present frame, so a match with it
            // suggests a copy rather than a move.
            if (*stored == item.id || claimed.contains(*stored) || listed.contains(*stored)) continue;
            if (!same_source(*stored, item.id) || !carries_something(*stored)) continue;
            only = stored;
            ++passing;
        }
        // Two passing ids would leave it open whose rows to take, so the frame gets none.
        if (passing != 1) continue;
        // Claimed even when nothing moves, so no later frame takes it.
        claimed.insert(*only);
        // An unproved id outside the account disk yields neither a pair nor a candidate.
        if (proves_move(*only, in.local_root)) {
            plan.pairs.emplace_back(*only, item.id);
        } else if (on_the_account_disk(*only)) {
            const bool had_edit = in.recipe_ids != nullptr && in.recipe_ids->contains(*only);
            plan.candidates.push_back({*only, item.id, had_edit});
        }
    }
    return plan;
}

}  // namespace kavelon_app::identity
