/*
 * Counts frames per year, month and day in one pass over the items, so that frames_in can answer
 * for a period of any of these lengths by lookup.
 */
#include "kavelon_app/gallery/date_census.hpp"

namespace kavelon_app {

DateCensus DateCensus::from_items(std::span<const kavelon_gallery::GalleryItem> items) {
    DateCensus census;
    for (const auto& item : items) {
        const auto day = kavelon_domain::DatePeriod::from_unix_day(item.taken_at.timestamp.unix_day());
        // A timestamp whose day has no DatePeriod is left out of every count.
        if (!day) continue;
        YearCensus& year = census.years[day->year()];
        ++year.total;
        // Months run from 1 while the array starts at 0: a frame of 5 March adds to months[2] and
        // to days[{3, 5}].
        ++year.months[*day->month() - 1];
        ++year.days[{*day->month(), *day->day()}];
    }
    return census;
}

std::uint32_t DateCensus::frames_in(const kavelon_domain::DatePeriod& period) const {
    const auto year = years.find(period.year());
    // Absent years and days count as 0, and find adds no entry to the maps.
    if (year == years.end()) return 0;
    const auto month = period.month();
    if (!month) return year->second.total;
    if (const auto day = period.day()) {
        const auto found = year->second.days.find({*month, *day});
        return found == year->second.days.end() ? 0 : found->second;
    }
    return *month >= 1 && *month <= 12 ? year->second.months[*month - 1] : 0;
}

}  // namespace kavelon_app
