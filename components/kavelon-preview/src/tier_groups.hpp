#pragma once
// Which decodes make a request's tiers. A local JPEG whose first tier needs
// a smaller scale than its full tier gets that tier from a decode of its
// own, beside one decode for the rest; a remote frame's first tiers come
// from its server-side preview and its full tier from the original; any
// other frame is decoded once for all of them.

#include <optional>
#include <vector>

#include "request_state.hpp"
#include "tier_decode.hpp"

namespace kavelon_preview {

using MadeTiers = std::expected<TierImages, MediaError>;

// Tiers that one decode makes, from the preview source or the original.
struct TierGroup {
    bool preview_source = false;
    std::vector<PreviewSize> tiers;
    std::optional<MadeTiers> made;
};

// `bytes` are a local frame's, none for a remote one.
std::vector<TierGroup> plan_groups(const RequestState& s, const std::optional<std::expected<SharedBytes, MediaError>>& bytes,
                                   const std::vector<PreviewSize>& wanted);

// Without a recipe each tier is the reduction itself, so tiers of one size
// and, when `stored`, the store get copies written while the rows are
// reduced; with one, the tier is rendered once and copied after.
TierOrder order_of(const TierGroup& g, const RequestState& s, bool stored);

MadeTiers decode_group(const std::optional<std::expected<SharedBytes, MediaError>>& bytes,
                       const std::filesystem::path& path, const TierGroup& g, const TierOrder& order);

}  // namespace kavelon_preview
