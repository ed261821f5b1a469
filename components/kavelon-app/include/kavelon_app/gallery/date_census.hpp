#pragma once
// How many frames of the gallery were taken in each year, month and day:
// what the capture-period picker offers and counts.

#include <array>
#include <cstdint>
#include <map>
#include <span>
#include <utility>

#include "kavelon_domain/date_period.hpp"
#include "kavelon_gallery/gallery.hpp"

namespace kavelon_app {

struct YearCensus {
    std::uint32_t total = 0;
    std::array<std::uint32_t, 12> months{};                                 // January first
    std::map<std::pair<std::uint32_t, std::uint32_t>, std::uint32_t> days;  // (month, day)

    friend bool operator==(const YearCensus&, const YearCensus&) = default;
};

struct DateCensus {
    std::map<std::int64_t, YearCensus> years;  // ascending

    // Capture days are whole UTC days; a frame whose year lies outside 1 to
    // 9999 is not counted.
    static DateCensus from_items(std::span<const kavelon_gallery::GalleryItem> items);
    // 0 when the census knows nothing of the period.
    [[nodiscard]] std::uint32_t frames_in(const kavelon_domain::DatePeriod& period) const;
    [[nodiscard]] bool empty() const { return years.empty(); }

    friend bool operator==(const DateCensus&, const DateCensus&) = default;
};

}  // namespace kavelon_app
