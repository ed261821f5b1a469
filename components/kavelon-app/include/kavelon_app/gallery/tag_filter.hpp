#pragma once
// The photos that carry every tag of the gallery's tag filter, worked out
// again only when the catalogue or the filter changed: the visible order
// asks for them several times in every frame.

#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <vector>

#include "kavelon_tags/tag_catalog.hpp"

namespace kavelon_app {

class TagFilterPhotos {
public:
    // Const: a cache of the catalogue's answer.
    std::span<const kavelon_domain::PhotoId> photos(const kavelon_tags::TagCatalog& catalog,
                                                    const std::set<kavelon_domain::TagId>& filter) const;

private:
    mutable std::optional<std::uint64_t> revision_;
    mutable std::set<kavelon_domain::TagId> filter_;
    mutable std::vector<kavelon_domain::PhotoId> photos_;
};

}  // namespace kavelon_app
