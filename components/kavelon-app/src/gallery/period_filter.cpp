// The period button's label and the picker's content.

#include "kavelon_app/gallery/period_filter.hpp"

#include <fmt/format.h>

#include <array>

#include "kavelon_domain/timestamp.hpp"
#include "kavelon_i18n/keys.hpp"

namespace kavelon_app::date_filter {

namespace {

namespace keys = i18n::keys;
using kavelon_domain::DatePeriod;

constexpr std::string_view CALENDAR = "📅";

// Must stay in calendar order, because short_month indexes it with month - 1.
constexpr std::array<i18n::Key, 12> MONTHS{
    keys::month_short_jan, keys::month_short_feb, keys::month_short_mar, keys::month_short_apr,
    keys::month_short_may, keys::month_short_jun, keys::month_short_jul, keys::month_short_aug,
    keys::month_short_sep, keys::month_short_oct, keys::month_short_nov, keys::month_short_dec,
};

std::string frames_text(std::uint32_t count) {
    return i18n::tr_format(keys::frames_count, {{"count", i18n::Arg::integer(count)}});
}

// A period without frames still gets its button, disabled and with a hover text that says why, so
// the rows keep the same shape whatever the counts.
PickerButton counted(std::string label, bool selected, std::uint32_t count, PeriodChoice choice) {
    PickerButton button{std::move(label), selected, count != 0, false, {}, choice};
    button.hover = count != 0 ? frames_text(count) : std::string(i18n::tr(keys::no_frames_in_this_period));
    return button;
}

// Walks the census from its last year back, the same end from which picker_layout takes its
// default year. Only years in the census get a button.
PickerLayout::Row year_row(const DateCensus& census, const std::optional<DatePeriod>& current) {
    PickerLayout::Row row;
    for (auto it = census.years.rbegin(); it != census.years.rend(); ++it) {
        const bool selected = current && current->year() == it->first;
        PickerButton button{std::to_string(it->first),     selected, true, false,
                            frames_text(it->second.total), {}};
        // If no period can be made for the year, the default choice stays, and a click on it
        // changes nothing.
        if (const auto period = DatePeriod::year_period(it->first)) button.choice = PeriodChoice::of(*period);
        row.buttons.push_back(std::move(button));
    }
    return row;
}

// Gives all twelve months, whatever the census holds. With only a year picked, current->month() is
// empty and equals no number, so no month is selected.
PickerLayout::Row month_row(std::int64_t year, const YearCensus& counts,
                            const std::optional<DatePeriod>& current) {
    PickerLayout::Row row;
    for (std::uint32_t month = 1; month <= 12; ++month) {
        const bool selected = current && current->year() == year && current->month() == month;
        // The period is optional, so a month that cannot be expressed falls back to a choice that
        // does nothing.
        const auto period = DatePeriod::month_period(year, month);
        row.buttons.push_back(counted(std::string(short_month(month)), selected, counts.months[month - 1],
                                      period ? PeriodChoice::of(*period) : PeriodChoice::nothing()));
    }
    return row;
}

// current must have a month, since it is dereferenced without a check; picker_layout calls this
// only when one is set.
PickerLayout::Row day_row(const YearCensus& counts, const DatePeriod& current) {
    const std::int64_t year = current.year();
    const std::uint32_t month = *current.month();
    PickerLayout::Row row{true, {}};
    // Selected while the period has no day. It is also the way back from a single day to its
    // month: with 5 March 2024 picked, it chooses March 2024.
    row.buttons.push_back(PickerButton{std::string(i18n::tr(keys::whole_month)),
                                       !current.day(),
                                       true,
                                       false,
                                       {},
                                       PeriodChoice::of(*DatePeriod::month_period(year, month))});
    // The length follows the year as well as the month, so February gets 29 buttons in 2024 and 28
    // in 2023.
    for (std::uint32_t day = 1; day <= kavelon_domain::civil::days_in_month(year, month); ++day) {
        const auto found = counts.days.find({month, day});
        // The census has no entry for a day without frames, so a missing key counts as zero and
        // disables the button.
        const std::uint32_t count = found == counts.days.end() ? 0 : found->second;
        row.buttons.push_back(counted(std::to_string(day), current.day() == day, count,
                                      PeriodChoice::of(*DatePeriod::for_day(year, month, day))));
    }
    return row;
}

}  // namespace

// A month outside 1 to 12 gives an empty text instead of reading past the table.
std::string_view short_month(std::uint32_t month) {
    if (month < 1 || month > 12) return {};
    return i18n::tr(MONTHS[month - 1]);
}

// The label grows with the precision of the period: the sign alone, then year, month and year, or
// a full date. For 5 March 2024 the date part is 05.03.2024 in Russian and 03/05/2024 in any other
// language.
std::string period_label(const std::optional<DatePeriod>& period) {
    if (!period) return std::string(CALENDAR);
    const auto month = period->month();
    const auto day = period->day();
    if (!month) return fmt::format("{} {}", CALENDAR, period->year());
    if (!day) return fmt::format("{} {} {}", CALENDAR, short_month(*month), period->year());
    if (i18n::current_lang() == i18n::Lang::Ru) {
        return fmt::format("{} {:02}.{:02}.{:04}", CALENDAR, *day, *month, period->year());
    }
    return fmt::format("{} {:02}/{:02}/{:04}", CALENDAR, *month, *day, period->year());
}

// Builds the picker as plain data, without drawing. The rows run from years to months to days, the
// days only once a month is picked, and end with the button that lifts the filter. An empty census
// gives just a heading.
PickerLayout picker_layout(const DateCensus& census, const std::optional<DatePeriod>& current) {
    PickerLayout layout;
    if (census.empty()) {
        layout.heading = i18n::tr(keys::pick_a_capture_year_and_month);
        return layout;
    }
    layout.heading = i18n::tr(keys::capture_period);
    layout.rows.push_back(year_row(census, current));
    // Without a picked period, the months shown are those of the last census year, though no
    // button is selected.
    const std::int64_t shown = current ? current->year() : census.years.rbegin()->first;
    const auto counts = census.years.find(shown);
    // Stands in for a picked year that the census lacks. It is a named local because the reference
    // below must stay valid until the rows are built.
    const YearCensus none;
    const YearCensus& year = counts == census.years.end() ? none : counts->second;
    layout.rows.push_back(month_row(shown, year, current));
    if (current && current->month()) layout.rows.push_back(day_row(year, *current));
    PickerLayout::Row whole{true, {}};
    // Enabled only while a period is set, since otherwise there is no filter to lift.
    whole.buttons.push_back(PickerButton{std::string(i18n::tr(keys::whole_period)),
                                         false,
                                         current.has_value(),
                                         true,
                                         {},
                                         PeriodChoice::whole()});
    layout.rows.push_back(std::move(whole));
    return layout;
}

}  // namespace kavelon_app::date_filter
