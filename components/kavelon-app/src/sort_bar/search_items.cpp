// The bar's search part: the name and date texts, the capture period, the
// found counter with its reset, and the similarity threshold.

#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>

#include "kavelon_base/unicode.hpp"
#include "kavelon_i18n/keys.hpp"
#include "kavelon_ui/pictographs.hpp"
#include "kavelon_ui/wheel.hpp"
#include "sort_bar/sort_bar.hpp"
#include "widgets/widgets.hpp"

namespace kavelon_app::sort_row {

namespace {

namespace k = i18n::keys;
using kavelon_domain::PhotoQuery;

// These are least widths for the text fields: field() widens one whose translated hint needs more
// room.
constexpr float NAME_WIDTH = 140.0f;
constexpr float DATE_WIDTH = 88.0f;
constexpr float SLIDER_WIDTH = 120.0f;
constexpr const char* WARNING = "⚠";
using kavelon_ui::error_text;

std::string text(i18n::Key key) { return std::string(i18n::tr(key)); }

// Edits typed in place and returns true only in a frame where the text changed. The date flag adds
// a tooltip with the expected form.
bool field(RowFlow& flow, const char* id, i18n::Key hint, float width, std::string& typed, bool date) {
    // Wide enough for the hint, which names the date's form.
    width = std::max(width, RowFlow::text_width(text(hint).c_str()) + 2.0f * ImGui::GetStyle().FramePadding.x);
    flow.next(width);
    ImGui::SetNextItemWidth(width);
    const bool changed = ImGui::InputTextWithHint(id, text(hint).c_str(), &typed);
    if (date && ImGui::IsItemHovered()) ImGui::SetTooltip("%s", text(k::date_as_yyyy_mm_dd).c_str());
    return changed;
}

// The fields edit a copy, and a change in one of them sends all three texts together as the new
// search.
void texts(const KavelonApp& app, RowFlow& flow, Requests& out) {
    const std::string label = text(k::search_label);
    flow.next(RowFlow::text_width(label.c_str()));
    ImGui::TextUnformatted(label.c_str());
    GallerySearch typed = app.gallery.search;
    bool changed = field(flow, "##kavelon_gallery_search_name", k::name_or_extension, NAME_WIDTH, typed.name, false);
    // The |= keeps each field call running; a short-circuiting || would leave out the later fields
    // in the frame where an earlier one changed.
    changed |= field(flow, "##kavelon_gallery_search_from", k::from_date, DATE_WIDTH, typed.from, true);
    changed |= field(flow, "##kavelon_gallery_search_to", k::to_date, DATE_WIDTH, typed.to, true);
    if (changed) out.search = std::move(typed);
}

// Draws the found counter and, beside it, the button that clears the search and the capture
// period.
void found(const std::string& label, RowFlow& flow, Requests& out) {
    flow.next(RowFlow::text_width(label.c_str()));
    ImGui::TextUnformatted(label.c_str());
    const std::string reset = text(k::reset_filter) + "###kavelon_search_reset";
    flow.next(RowFlow::button_width(reset.c_str()));
    if (ImGui::Button(reset.c_str())) out.reset_search = true;
}

// The slider exists only while similarity grouping is on, since it needs a stored threshold to
// start from.
void threshold(const KavelonApp& app, kavelon_ui::UiContext& ctx, RowFlow& flow, Requests& out) {
    if (!app.gallery.similarity) return;
    const std::string label = text(k::threshold_644) + "###kavelon_threshold";
    // ImGui draws a slider's label to the right of the bar, so the room needed is bar, inner
    // spacing and label together.
    flow.next(SLIDER_WIDTH + ImGui::GetStyle().ItemInnerSpacing.x + RowFlow::text_width(label.c_str()));
    ImGui::PushID("kavelon_similarity_slider");
    std::uint32_t value = *app.gallery.similarity;
    constexpr std::uint32_t LOWEST = 0;
    constexpr std::uint32_t HIGHEST = kavelon_settings::SIMILARITY_MAX_DISTANCE;
    ImGui::SetNextItemWidth(SLIDER_WIDTH);
    bool moved = ImGui::SliderScalar(label.c_str(), ImGuiDataType_U32, &value, &LOWEST, &HIGHEST);
    // Must come straight after the slider, because WheelItem::last() refers to the item just
    // drawn. The wheel may change value too, within the same limits.
    moved |= kavelon_ui::wheel::wheel_step(ctx, kavelon_ui::wheel::WheelItem::last(), value, LOWEST, HIGHEST);
    ImGui::PopID();
    // A touch that leaves the value where it was sends nothing, which avoids a needless
    // regrouping.
    if (moved && value != *app.gallery.similarity) out.threshold = value;
}

}  // namespace

// An empty or blank field means no limit and is not an error; only text that typed_day cannot read
// as a day is.
bool invalid_date(const std::string& typed) {
    return !kavelon_base::trim_white_space(typed).empty() && !typed_day(typed);
}

void draw_search_items(KavelonApp& app, kavelon_ui::UiContext& ctx, const Counters& counters, RowFlow& flow,
                       Requests& out) {
    texts(app, flow, out);
    const std::string period = kavelon_ui::drawable(date_filter::period_label(app.gallery.ui.period));
    // date_filter_button draws the button itself, so its width is worked out here from the same
    // period label to let the row wrap before it.
    flow.next(RowFlow::button_width(period.c_str()));
    out.period = app.date_filter_button();
    // The stored search changes only in apply, after drawing. Taking this frame's edit first lets
    // the warning match what the fields show now.
    const auto& typed = out.search ? *out.search : app.gallery.search;
    if (invalid_date(typed.from) || invalid_date(typed.to)) {
        flow.next(RowFlow::text_width(WARNING));
        ImGui::TextColored(error_text(), "%s", WARNING);
        if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", text(k::invalid_date).c_str());
    }
    // The counter is present only while a search or a period narrows the frames.
    if (counters.found) found(*counters.found, flow, out);
    flow.separator();
    threshold(app, ctx, flow, out);
    flow.separator();
}

}  // namespace kavelon_app::sort_row
