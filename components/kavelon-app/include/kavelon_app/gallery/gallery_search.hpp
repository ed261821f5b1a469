#pragma once
// The gallery's search fields as typed: name words or an extension, and a
// range of capture dates.

#include <string>

#include "kavelon_domain/photo_query.hpp"

namespace kavelon_app {

struct GallerySearch {
    std::string name;
    std::string from;  // "YYYY-MM-DD"
    std::string to;

    // Words split at Unicode white space and lower-cased by the full
    // mapping; a date that does not read gives no bound; bounds in the
    // wrong order are exchanged.
    [[nodiscard]] kavelon_domain::PhotoQuery query() const;

    friend bool operator==(const GallerySearch&, const GallerySearch&) = default;
};

}  // namespace kavelon_app
