/*
 * Builds a photo filter from a day range and a search text, reads typed days in several orders,
 * and tests names against the search words. build lowers the words once and matches_name lowers
 * the name, so letter case does not count. A name must satisfy every word.
 */
#include "kavelon_domain/photo_query.hpp"

#include <utility>

#include "date_parts.hpp"
#include "kavelon_base/unicode.hpp"
#include "kavelon_domain/timestamp.hpp"

namespace kavelon_domain {

PhotoQuery PhotoQuery::build(std::optional<std::int64_t> from, std::optional<std::int64_t> to,
                             std::string text) {
    PhotoQuery query;
    // A reversed range such as 20 to 10 is read as 10 to 20; a range open at one end is left as it
    // is.
    if (from && to && *from > *to) std::swap(from, to);
    query.from = from;
    query.to = to;
    for (const std::string_view word : kavelon_base::split_white_space(text)) {
        query.words.push_back(kavelon_base::to_lower(word));
    }
    // Moved only after the loop, which still reads the words out of this string.
    query.text = std::move(text);
    return query;
}

namespace {

// Three numbers in the given order of year, month and day.
std::optional<std::int64_t> day_of(const std::vector<std::string_view>& parts, std::size_t year_at,
                                   std::size_t month_at, std::size_t day_at) {
    // Makes the three indices valid, as the callers pass only 0, 1 and 2.
    if (parts.size() != 3) return std::nullopt;
    const auto year = detail::read_decimal<std::int64_t>(parts[year_at]);
    const auto month = detail::read_decimal<std::uint32_t>(parts[month_at]);
    const auto day = detail::read_decimal<std::uint32_t>(parts[day_at]);
    if (!year || !month || !day) return std::nullopt;
    // Years past this would overflow the day count; they are refused.
    constexpr std::int64_t kMaxYear = 10'000'000'000'000'000;
    // The month is checked before days_in_month is asked about it. 29 February 2023 fails here,
    // since that month has 28 days.
    if (*year <= 0 || *year > kMaxYear || *month < 1 || *month > 12 || *day < 1 ||
        *day > civil::days_in_month(*year, *month)) {
        return std::nullopt;
    }
    return civil::days_from_civil(*year, *month, *day);
}

}  // namespace

std::optional<std::int64_t> PhotoQuery::parse_day(std::string_view text) {
    return day_of(detail::split_date(text), 0, 1, 2);
}

std::optional<std::int64_t> PhotoQuery::parse_shown_day(std::string_view text, DayOrder order) {
    // "31.12.2024" holds the year at 2, the month at 1 and the day at 0; "12/31/2024" below has
    // the month first.
    if (order == DayOrder::DayMonthYear) return day_of(detail::split_date(text, '.'), 2, 1, 0);
    return day_of(detail::split_date(text, '/'), 2, 0, 1);
}

bool PhotoQuery::matches_name(std::string_view name) const {
    if (words.empty()) return true;
    // One buffer per thread: filtering runs for every item on every frame.
    thread_local std::string lowered;
    thread_local std::string extension;
    kavelon_base::to_lower_into(name, lowered);

    const std::size_t dot = name.rfind('.');
    // Worked out at the first word that starts with a dot and then reused. It views one of the two
    // buffers, so neither may change while the loop still needs it.
    std::optional<std::string_view> ext;
    for (const std::string& word : words) {
        if (!word.empty() && word.front() == '.') {
            if (word.size() == 1 || dot == std::string_view::npos) return false;
            if (!ext) {
                const std::string_view raw = name.substr(dot + 1);
                // An ASCII extension lowers byte for byte, so it is the tail
                // of the lowered name.
                bool ascii = true;
                for (const char c : raw) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
                if (ascii) {
                    // Counted from the end, because lowering the part before the dot may change
                    // its length in bytes.
                    ext = std::string_view(lowered).substr(lowered.size() - raw.size());
                } else {
                    kavelon_base::to_lower_into(raw, extension);
                    ext = extension;
                }
            }
            // The whole extension must match: ".jp" does not find "a.jpg", though the plain word
            // "jp" does.
            if (std::string_view(word).substr(1) != *ext) return false;
        } else if (lowered.find(word) == std::string::npos) {
            return false;
        }
    }
    return true;
}

}  // namespace kavelon_domain
