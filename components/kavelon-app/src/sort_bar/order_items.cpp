// The bar's first items: what decides the order of the frames and how they
// are grouped.

#include <imgui.h>

#include "kavelon_i18n/keys.hpp"
#include "sort_bar/sort_bar.hpp"
#include "kavelon_ui/tooltip.hpp"

namespace kavelon_app::sort_row {

namespace {

namespace k = i18n::keys;
using kavelon_domain::SortDirection;
using kavelon_domain::SortKey;
using kavelon_settings::OrientationFilter;

// Makes an owned string, because callers append ids to it and need c_str().
std::string text(i18n::Key key) { return std::string(i18n::tr(key)); }

// Has to follow its item directly: ImGui answers the hover question for the last item drawn.
void hover(const std::string& tip) {
    if (ImGui::IsItemHovered()) kavelon_ui::tooltip(tip);
}

// ImGui builds the item's identity from "###" onwards, so a label that changes with the language
// keeps the same item. The width is given explicitly because a Selectable of width zero would
// stretch over the rest of the line.
bool selectable(RowFlow& flow, const std::string& label, const char* id, bool selected) {
    const float width = RowFlow::text_width(label.c_str());
    flow.next(width);
    return ImGui::Selectable((label + id).c_str(), selected, 0, ImVec2(width, 0.0f));
}

// The tick lands in a local copy and is dropped. The caller learns only that the box was clicked
// and records the wish in Requests.
bool checkbox(RowFlow& flow, const std::string& label, const char* id, bool ticked) {
    flow.next(RowFlow::checkbox_width(label.c_str()));
    return ImGui::Checkbox((label + id).c_str(), &ticked);
}

// One selectable sort key; the id starts with "###" so that it does not depend on the translated
// label.
struct KeyItem {
    SortKey key;
    i18n::Key label;
    const char* id;
};

// The edge keys are not offered here; a stored one shows none selected.
constexpr KeyItem SORT_KEYS[] = {{SortKey::TakenAt, k::capture_date, "###kavelon_sort_taken_at"},
                                 {SortKey::Name, k::name, "###kavelon_sort_name"},
                                 {SortKey::Gps, k::gps, "###kavelon_sort_gps"}};

// One orientation choice, with the tooltip that explains its grouping.
struct OrientationItem {
    OrientationFilter mode;
    i18n::Key label;
    i18n::Key tip;
    const char* id;
};

constexpr OrientationItem ORIENTATIONS[] = {
    {OrientationFilter::Portrait, k::tall_portrait, k::group_by_orientation_tall_first, "###kavelon_sort_tall"},
    {OrientationFilter::Landscape, k::wide_landscape, k::group_by_orientation_wide_first, "###kavelon_sort_wide"}};

// A click on the key already in use asks for nothing, which spares a new sort and a write of the
// settings.
void sort_keys(const KavelonApp& app, RowFlow& flow, Requests& out) {
    const SortKey current = app.gallery.sort.key;
    for (const KeyItem& item : SORT_KEYS) {
        if (selectable(flow, text(item.label), item.id, current == item.key) && current != item.key) {
            out.sort_key = item.key;
        }
    }
}

// The choices work as switches: clicking the selected one asks for None, clicking the other one
// replaces it. The hint about the active frame, when there is one, goes on a second line of the
// tooltip.
void orientations(const KavelonApp& app, const std::optional<std::string>& hint, RowFlow& flow, Requests& out) {
    const OrientationFilter current = app.gallery.ui.orientation;
    for (const OrientationItem& item : ORIENTATIONS) {
        const bool selected = current == item.mode;
        if (selectable(flow, text(item.label), item.id, selected)) {
            out.orientation = selected ? OrientationFilter::None : item.mode;
        }
        hover(hint ? text(item.tip) + "\n" + *hint : text(item.tip));
    }
}

// The label names the direction in force, not the one a click leads to. The fixed id keeps it the
// same button when that label changes.
void direction(const KavelonApp& app, RowFlow& flow, Requests& out) {
    const bool ascending = app.gallery.sort.direction == SortDirection::Ascending;
    const std::string label = text(ascending ? k::ascending : k::descending) + "###kavelon_sort_direction";
    flow.next(RowFlow::button_width(label.c_str()));
    if (ImGui::Button(label.c_str())) out.flip_direction = true;
    hover(text(k::change_sort_direction));
}

// The two boxes ask in different ways: similar carries the state wanted, so false means switch off
// and an unset value means no click, while the day grouping only asks for a flip.
void groupings(const KavelonApp& app, RowFlow& flow, Requests& out) {
    const bool similar = app.gallery.similarity.has_value();
    if (checkbox(flow, text(k::similar), "###kavelon_sort_similar", similar)) out.similar = !similar;
    hover(text(k::merge_adjacent_similar_frames_into_series));
    flow.separator();
    if (checkbox(flow, text(k::group_by_date), "###kavelon_sort_by_day", app.gallery.ui.group_by_day)) {
        out.flip_day_grouping = true;
    }
    std::string tip = text(k::show_frames_under_capture_day_headers);
    const std::string chords = kavelon_settings::keybindings::hint(app.chrome.key_bindings,
                                                                   kavelon_settings::Action::GalleryGroupByDay);
    // The shortcut is added in brackets only when the action has a key bound.
    if (!chords.empty()) tip += " (" + chords + ")";
    hover(tip);
}

}  // namespace

// The call order is the order on screen, and the one RowFlow carries the wrapping from item to
// item. Nothing is changed in the app here; clicks are only noted in out and take effect in
// sort_row::apply.
void draw_order_items(const KavelonApp& app, const std::optional<std::string>& hint, RowFlow& flow, Requests& out) {
    const std::string label = text(k::sort_label);
    flow.next(RowFlow::text_width(label.c_str()));
    // Lowers the plain text to the baseline of the framed buttons and boxes that may share its
    // line.
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(label.c_str());
    sort_keys(app, flow, out);
    flow.separator();
    orientations(app, hint, flow, out);
    direction(app, flow, out);
    flow.separator();
    groupings(app, flow, out);
    flow.separator();
}

}  // namespace kavelon_app::sort_row
