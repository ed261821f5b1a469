/*
 * Stores the gallery's sort key, sort direction and view mode as three words and reads them back
 * through the same tables. Decoding returns no error: a field it cannot use leaves the default.
 */
#include "kavelon_settings/gallery_view.hpp"

#include <fmt/format.h>

#include "codecs/fields.hpp"

namespace kavelon_settings {

namespace {

using kavelon_domain::SortDirection;
using kavelon_domain::SortKey;

// These words are the stored form, so renaming one makes older texts fall back to the default sort
// key.
constexpr auto kSort = fields::words(std::pair{SortKey::TakenAt, "taken_at"}, std::pair{SortKey::Name, "name"},
                                     std::pair{SortKey::Gps, "gps"}, std::pair{SortKey::LongEdge, "long_edge"},
                                     std::pair{SortKey::ShortEdge, "short_edge"});
constexpr auto kDirection =
    fields::words(std::pair{SortDirection::Ascending, "asc"}, std::pair{SortDirection::Descending, "desc"});
constexpr auto kView = fields::words(std::pair{GalleryViewMode::Tiles, "tiles"},
                                     std::pair{GalleryViewMode::SmallTiles, "small"},
                                     std::pair{GalleryViewMode::List, "list"});

}  // namespace

std::expected<GalleryViewSetting, std::string> GalleryViewSetting::decode(std::string_view text) {
    GalleryViewSetting s;
    // Fields do not depend on one another: "sort=name;dir=up;view=list" sets the key and the view
    // and leaves the direction at its default, as "up" is not in the table.
    fields::for_each(text, [&](std::string_view key, std::string_view raw) {
        if (key == "sort") fields::take(s.sort.key, kSort.read(raw));
        else if (key == "dir") fields::take(s.sort.direction, kDirection.read(raw));
        else if (key == "view") fields::take(s.view, kView.read(raw));
    });
    return s;
}

std::string GalleryViewSetting::encode(const GalleryViewSetting& s) {
    return fmt::format("version=1;sort={};dir={};view={}", kSort.word(s.sort.key), kDirection.word(s.sort.direction),
                       kView.word(s.view));
}

}  // namespace kavelon_settings
