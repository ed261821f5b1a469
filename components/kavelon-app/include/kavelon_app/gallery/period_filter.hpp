#pragma once
// The capture-period filter: the period button's label and the picker of
// years, months and days that its popup shows.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kavelon_app/gallery/date_census.hpp"
#include "kavelon_domain/date_period.hpp"

namespace kavelon_app {

// What the picker chose in one frame.
struct PeriodChoice {
    enum class Kind : std::uint8_t { Nothing, Period, Whole };
    Kind kind = Kind::Nothing;
    std::optional<kavelon_domain::DatePeriod> period;  // Period only

    static PeriodChoice nothing() { return {}; }
    static PeriodChoice of(kavelon_domain::DatePeriod period) { return {Kind::Period, period}; }
    static PeriodChoice whole() { return {Kind::Whole, std::nullopt}; }

    friend bool operator==(const PeriodChoice&, const PeriodChoice&) = default;
};

namespace date_filter {

// One entry of the picker: a selectable button, or the plain button that
// chooses the whole period.
struct PickerButton {
    std::string label;
    bool selected = false;
    bool enabled = true;
    bool plain = false;
    std::string hover;
    PeriodChoice choice;
};

// The picker's content for a census and the current period: a heading,
// then rows that wrap, each after a separator when asked.
struct PickerLayout {
    struct Row {
        bool separator_before = false;
        std::vector<PickerButton> buttons;
    };
    std::string heading;
    std::vector<Row> rows;  // years, months, then a day row and the whole-period row when they apply
};

[[nodiscard]] PickerLayout picker_layout(const DateCensus& census,
                                         const std::optional<kavelon_domain::DatePeriod>& current);

// "янв" … "дек" or "Jan" … "Dec" in the current language; empty outside
// 1 to 12.
[[nodiscard]] std::string_view short_month(std::uint32_t month);

// "📅" alone, or followed by the year, the month and year, or the date
// (05.03.2024 in Russian, 03/05/2024 in English).
[[nodiscard]] std::string period_label(const std::optional<kavelon_domain::DatePeriod>& period);

// Draws the picker into the current window (the popup) at least 220 px wide.
[[nodiscard]] PeriodChoice period_picker(const DateCensus& census,
                                         const std::optional<kavelon_domain::DatePeriod>& current);

}  // namespace date_filter

}  // namespace kavelon_app
