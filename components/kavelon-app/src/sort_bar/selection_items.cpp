// The bar's counters and its last items: the tag filter and the buttons
// that empty the selection or compare it.

#include <imgui.h>

#include "kavelon_i18n/keys.hpp"
#include "sort_bar/sort_bar.hpp"
#include "kavelon_ui/tooltip.hpp"

namespace kavelon_app::sort_row {

namespace {

namespace k = i18n::keys;
using kavelon_domain::MAX_COMPARISON;
using kavelon_domain::MIN_COMPARISON;

// Message arguments take signed 64-bit integers, so sizes are converted here in one place.
i18n::Arg number(std::size_t n) { return i18n::Arg::integer(static_cast<std::int64_t>(n)); }

void label(RowFlow& flow, const std::string& text) {
    flow.next(RowFlow::text_width(text.c_str()));
    ImGui::TextUnformatted(text.c_str());
}

// A disabled button keeps its place in the row, so the items after it do not move when it becomes
// usable.
bool button(RowFlow& flow, i18n::Key key, const char* id, bool enabled) {
    const std::string text = std::string(i18n::tr(key)) + id;
    flow.next(RowFlow::button_width(text.c_str()));
    ImGui::BeginDisabled(!enabled);
    const bool clicked = ImGui::Button(text.c_str());
    ImGui::EndDisabled();
    return clicked && enabled;
}

}  // namespace

// The tag part is drawn only while tags are selected. The other buttons stay visible and are
// disabled when they have nothing to act on: reset needs at least one frame, compare a count from
// MIN_COMPARISON to MAX_COMPARISON.
void draw_selection_items(const KavelonApp& app, const Counters& counters, RowFlow& flow, Requests& out) {
    label(flow, counters.frames);
    label(flow, counters.selected);
    if (counters.tags) {
        flow.separator();
        label(flow, *counters.tags);
        if (button(flow, k::reset_filter, "###kavelon_tag_filter_reset", true)) out.reset_tag_filter = true;
    }
    const std::size_t selected = app.selection.comparison.size();
    if (button(flow, k::reset, "###kavelon_selection_reset", selected > 0)) out.reset_selection = true;
    const bool comparable = selected >= MIN_COMPARISON && selected <= MAX_COMPARISON;
    if (button(flow, k::compare, "###kavelon_compare", comparable)) out.compare = true;
    // Disabled items normally report no hover; the flag lets the tooltip explain why the compare
    // button cannot be used.
    if (!comparable && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) {
        kavelon_ui::tooltip(i18n::tr(k::select_2_to_4_frames));
    }
}

// Builds the texts from the state before this frame's clicks are applied, so a new search or reset
// shows in the counters from the next frame. Without a loaded gallery the total is 0.
Counters counters(const KavelonApp& app) {
    const auto& shown = app.gallery.gallery;
    const std::size_t total = shown ? shown->items.size() : 0;
    Counters out;
    const kavelon_domain::PhotoQuery query = app.gallery.search.query();
    // The found text is made only for a name, date or period filter. Tags alone do not bring it
    // up; they have their own counter below.
    if (!query.words.empty() || query.from || query.to || app.gallery.ui.period) {
        out.found = i18n::tr_format(k::found_found_of_total,
                                    {{"found", number(app.visible_indices().size())}, {"total", number(total)}});
    }
    out.frames = i18n::tr_format(k::frames_count, {{"count", number(total)}});
    out.selected = i18n::tr_format(k::selected_selected_max_comparison, {{"selected", number(app.selection.comparison.size())},
                                                                          {"MAX_COMPARISON", number(MAX_COMPARISON)}});
    const auto& tags = app.windows.tag_window.selected;
    if (!tags.empty()) out.tags = i18n::tr_format(k::tags_in_filter_count, {{"count", number(tags.size())}});
    return out;
}

}  // namespace kavelon_app::sort_row
