#pragma once
// One gallery search: name words and an inclusive range of capture days.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kavelon_domain {

struct PhotoQuery {
    std::optional<std::int64_t> from;  // first capture day, inclusive
    std::optional<std::int64_t> to;    // last capture day, inclusive
    std::string text;                  // as typed
    std::vector<std::string> words;    // of `text`, lower-cased

    // Splits and lower-cases the text once; exchanges the bounds when
    // `from` is later than `to`.
    static PhotoQuery build(std::optional<std::int64_t> from, std::optional<std::int64_t> to,
                            std::string text);

    // Reads a "year-month-day" field; the year has no upper bound.
    static std::optional<std::int64_t> parse_day(std::string_view text);
    // Reads a date as the interface shows it: "DD.MM.YYYY" or "MM/DD/YYYY".
    enum class DayOrder : std::uint8_t { DayMonthYear, MonthDayYear };
    static std::optional<std::int64_t> parse_shown_day(std::string_view text, DayOrder order);

    // Every word occurs in the lower-cased name; a word beginning with '.'
    // must equal the extension instead.
    bool matches_name(std::string_view name) const;
    // The day lies within the bounds (a missing bound does not limit).
    bool matches_day(std::int64_t day_number) const {
        return (!from || day_number >= *from) && (!to || day_number <= *to);
    }
};

}  // namespace kavelon_domain
