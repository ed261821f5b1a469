/*
 * Remembers the photos the catalogue returned for a set of tags and asks again when the
 * catalogue's revision or the set differs; the returned span holds until a later call rebuilds the
 * list.
 */
#include "kavelon_app/gallery/tag_filter.hpp"

namespace kavelon_app {

std::span<const kavelon_domain::PhotoId> TagFilterPhotos::photos(
    const kavelon_tags::TagCatalog& catalog, const std::set<kavelon_domain::TagId>& filter) const {
    if (revision_ != catalog.revision() || filter_ != filter) {
        const std::vector<kavelon_domain::TagId> chosen(filter.begin(), filter.end());
        const std::set<kavelon_domain::PhotoId> found = catalog.photos_with_all(chosen);
        photos_.assign(found.begin(), found.end());
        revision_ = catalog.revision();
        filter_ = filter;
    }
    return photos_;
}

}  // namespace kavelon_app
