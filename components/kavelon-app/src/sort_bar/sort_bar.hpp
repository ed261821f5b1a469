#pragma once
// The sort and search bar's row: drawn from the application's state, it
// says what the user asked for; the bar applies that after the row, in
// the row's order.

#include <cstdint>
#include <optional>
#include <string>

#include "kavelon_app/app.hpp"
#include "sort_bar/row_flow.hpp"

namespace kavelon_app::sort_row {

struct Requests {
    std::optional<kavelon_domain::SortKey> sort_key;  // another key than the current one
    std::optional<kavelon_settings::OrientationFilter> orientation;
    bool flip_direction = false;
    std::optional<bool> similar;  // the switch's new position
    bool flip_day_grouping = false;
    std::optional<GallerySearch> search;  // the texts as typed, when one changed
    PeriodChoice period;
    bool reset_search = false;
    std::optional<std::uint32_t> threshold;  // moved by drag or wheel
    bool reset_tag_filter = false;
    bool reset_selection = false;
    bool compare = false;
};

// The counters as the row shows them: found (only while a search text or
// the period narrows the gallery), frames, selected, and the tags of the
// filter (only while it has any).
struct Counters {
    std::optional<std::string> found;
    std::string frames;
    std::string selected;
    std::optional<std::string> tags;
};
[[nodiscard]] Counters counters(const KavelonApp& app);
// A date text that is there but does not read as a date.
[[nodiscard]] bool invalid_date(const std::string& typed);

// Items 1 to 10: sort key, orientation, direction, similar series and day
// grouping. `hint` follows the orientation items' hover texts.
void draw_order_items(const KavelonApp& app, const std::optional<std::string>& hint, RowFlow& flow, Requests& out);
// The search texts, the period, the invalid-date mark, the found counter
// and the threshold slider.
void draw_search_items(KavelonApp& app, kavelon_ui::UiContext& ctx, const Counters& counters, RowFlow& flow,
                       Requests& out);
// The counters, the tag filter and the selection's buttons.
void draw_selection_items(const KavelonApp& app, const Counters& counters, RowFlow& flow, Requests& out);

// True when the visible order changed.
bool apply(KavelonApp& app, const Requests& requests);
// The active frame stays while it is visible; else the first visible
// frame, or none.
void repair_active(KavelonApp& app);

}  // namespace kavelon_app::sort_row
