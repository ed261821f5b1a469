/*
 * Turns the text of the search fields into a PhotoQuery, reading the dates first.
 */
#include "kavelon_app/gallery/gallery_search.hpp"

#include "kavelon_i18n/i18n.hpp"

namespace kavelon_app {

using kavelon_domain::PhotoQuery;

std::optional<std::int64_t> typed_day(std::string_view text) {
    if (const auto day = PhotoQuery::parse_day(text)) return day;
    // The fixed form is tried first; only the fallback depends on the language, day first for
    // Russian and month first otherwise.
    const auto order = i18n::current_lang() == i18n::Lang::Ru ? PhotoQuery::DayOrder::DayMonthYear
                                                               : PhotoQuery::DayOrder::MonthDayYear;
    return PhotoQuery::parse_shown_day(text, order);
}

kavelon_domain::PhotoQuery GallerySearch::query() const {
    return PhotoQuery::build(typed_day(from), typed_day(to), name);
}

}  // namespace kavelon_app
