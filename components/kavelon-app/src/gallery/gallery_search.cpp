#include "kavelon_app/gallery/gallery_search.hpp"

namespace kavelon_app {

kavelon_domain::PhotoQuery GallerySearch::query() const {
    using kavelon_domain::PhotoQuery;
    return PhotoQuery::build(PhotoQuery::parse_day(from), PhotoQuery::parse_day(to), name);
}

}  // namespace kavelon_app
