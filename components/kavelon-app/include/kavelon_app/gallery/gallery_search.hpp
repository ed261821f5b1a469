#pragma once
// The gallery's search fields as typed: name words or an extension, and a
// range of capture dates.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "kavelon_domain/photo_query.hpp"

namespace kavelon_app {

// A typed date: "YYYY-MM-DD", or the form the interface language shows
// dates in ("DD.MM.YYYY" in Russian, "MM/DD/YYYY" in English); a day number.
[[nodiscard]] std::optional<std::int64_t> typed_day(std::string_view text);

struct GallerySearch {
    std::string name;
    std::string from;  // a date as `typed_day` reads it
    std::string to;

    // Words split at Unicode white space and lower-cased by the full
    // mapping; a date that does not read gives no bound; bounds in the
    // wrong order are exchanged.
    [[nodiscard]] kavelon_domain::PhotoQuery query() const;

    friend bool operator==(const GallerySearch&, const GallerySearch&) = default;
};

}  // namespace kavelon_app
