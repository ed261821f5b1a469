/*
 * Decides which tiers share a decode and runs those decodes. plan_groups divides the wanted tiers,
 * order_of turns a group into a TierOrder, and decode_group applies it to bytes already read or
 * reads them itself. An empty optional means no bytes were read yet; an error inside it is passed
 * on as the result.
 */
#include "tier_groups.hpp"

#include <algorithm>

namespace kavelon_preview {

namespace {

MadeTiers decode_bytes(const std::expected<SharedBytes, MediaError>& bytes, const TierOrder& order) {
    if (!bytes) return std::unexpected(bytes.error());
    return decode_tiers(**bytes, order);
}

}  // namespace

std::vector<TierGroup> plan_groups(const RequestState& s, const std::optional<std::expected<SharedBytes, MediaError>>& bytes,
                                   const std::vector<PreviewSize>& wanted) {
    std::vector<TierGroup> groups;
    if (!bytes) {
        // Full gets a group of its own and the other tiers share this one: {Medium, Full} becomes
        // {Medium} and {Full}. With Full alone this group stays empty and is erased below.
        groups.push_back({true, {}, {}});
        for (const PreviewSize t : wanted) (t == PreviewSize::Full ? groups.emplace_back() : groups[0]).tiers.push_back(t);
    } else {
        const bool jpeg = *bytes && kavelon_image::guess_format(***bytes) == kavelon_image::ImageFormat::Jpeg;
        // Medium is decoded apart only when its DCT scale is smaller: 2 eighths against 8 splits,
        // 8 against 8 does not. wanted must not be empty.
        const bool split = jpeg && s.source_size && wanted.front() == PreviewSize::Medium &&
                           tier_eighths(*s.source_size, TIER_SIDES[1]) < tier_eighths(*s.source_size, s.request.max_side);
        groups.push_back({false, split ? std::vector{PreviewSize::Medium} : wanted, {}});
        if (split) groups.push_back({false, {wanted.begin() + 1, wanted.end()}, {}});
    }
    // An empty group would give an order without sides, which cannot be reduced.
    std::erase_if(groups, [](const TierGroup& g) { return g.tiers.empty(); });
    return groups;
}

TierOrder order_of(const TierGroup& g, const RequestState& s, bool stored) {
    TierOrder order;
    for (const PreviewSize tier : g.tiers) order.sides.push_back(tier_side(tier, s.request.max_side));
    order.image_per_side = s.request.recipe.is_identity();
    const auto full = std::find(g.tiers.begin(), g.tiers.end(), PreviewSize::Full);
    if (stored && order.image_per_side && full != g.tiers.end()) {
        // The position within the group, not the tier: 1 for {Medium, Full}, 0 for {Full}.
        order.store_copy_of = static_cast<std::size_t>(full - g.tiers.begin());
    }
    return order;
}

MadeTiers decode_group(const std::optional<std::expected<SharedBytes, MediaError>>& bytes,
                       const std::filesystem::path& path, const TierGroup& g, const TierOrder& order) {
    if (bytes) return decode_bytes(*bytes, order);
    // A remote frame's preview when the source has one that decodes, else
    // its original.
    bool is_preview = false;
    if (g.preview_source) {
        MadeTiers made = decode_bytes(media_source::read_preview(path, is_preview), order);
        // Only a preview that failed falls through to the original; any other failure is final.
        if (made || !is_preview) return made;
    }
    return decode_bytes(media_source::read(path), order);
}

}  // namespace kavelon_preview
