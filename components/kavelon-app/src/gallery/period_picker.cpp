// The capture-period picker drawn, and the period button that opens it.

#include <imgui.h>

#include "kavelon_app/app.hpp"
#include "kavelon_ui/pictographs.hpp"
#include "kavelon_app/gallery/period_filter.hpp"
#include "kavelon_i18n/keys.hpp"
#include "kavelon_ui/tooltip.hpp"

namespace kavelon_app {

namespace date_filter {

namespace {

constexpr float MIN_WIDTH = 220.0f;
// OpenPopup and BeginPopup must get the same text at the same ID level, or the popup would never
// show.
constexpr const char* POPUP_ID = "kavelon_period_picker";

// Starts the next button on this line while it fits, else on the next one.
void flow(float width, bool first) {
    if (first) return;
    const ImGuiStyle& style = ImGui::GetStyle();
    // Works out where the next button would end. If the last one ends at 300, with a spacing of 8
    // and a width of 40, the result is 348, which stays on the line when the limit is 350.
    const float right = ImGui::GetItemRectMax().x + style.ItemSpacing.x + width;
    const float limit = ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x;
    if (right <= limit) ImGui::SameLine();
}

bool draw(const PickerButton& button, float width) {
    ImGui::BeginDisabled(!button.enabled);
    const bool clicked =
        button.plain ? ImGui::Button(button.label.c_str())
                     : ImGui::Selectable(button.label.c_str(), button.selected, 0, ImVec2(width, 0.0f));
    ImGui::EndDisabled();
    // ImGui reports no hover on disabled items by default; the flag lets an empty month or day
    // still explain itself.
    if (!button.hover.empty() && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) {
        kavelon_ui::tooltip(button.hover);
    }
    return clicked && button.enabled;
}

}  // namespace

// Draws the layout anew on every frame and returns the button clicked in this one, or a choice of
// kind Nothing. It changes no filter itself; the result has to go to apply_period_choice.
PeriodChoice period_picker(const DateCensus& census,
                           const std::optional<kavelon_domain::DatePeriod>& current) {
    const PickerLayout layout = picker_layout(census, current);
    // The popup sizes itself to its content, so an item without height keeps it at least this
    // wide.
    ImGui::Dummy(ImVec2(MIN_WIDTH, 0.0f));
    ImGui::TextUnformatted(layout.heading.c_str());
    PeriodChoice chosen;
    int row_id = 0;
    for (const auto& row : layout.rows) {
        if (row.separator_before) ImGui::Separator();
        // ImGui tells widgets apart by label and ID stack. The row and button numbers keep equal
        // labels from clashing.
        ImGui::PushID(row_id++);
        for (std::size_t i = 0; i < row.buttons.size(); ++i) {
            const PickerButton& button = row.buttons[i];
            const ImGuiStyle& style = ImGui::GetStyle();
            const float width = ImGui::CalcTextSize(button.label.c_str()).x;
            // A framed button is wider than its text by the padding on both sides, while a
            // Selectable is given exactly the text width.
            flow(button.plain ? width + 2.0f * style.FramePadding.x : width, i == 0);
            ImGui::PushID(static_cast<int>(i));
            if (draw(button, width) && chosen.kind == PeriodChoice::Kind::Nothing) chosen = button.choice;
            ImGui::PopID();
        }
        ImGui::PopID();
    }
    return chosen;
}

}  // namespace date_filter

// The popup is drawn right after its button, in the same call. While it is closed, or nothing in
// it is clicked, the default choice comes back.
PeriodChoice KavelonApp::date_filter_button() {
    const auto& period = gallery.ui.period;
    const std::string label = kavelon_ui::drawable(date_filter::period_label(period));
    if (ImGui::Button(label.c_str())) ImGui::OpenPopup(date_filter::POPUP_ID);
    if (ImGui::IsItemHovered()) {
        const auto hover = period ? i18n::keys::capture_period : i18n::keys::pick_a_capture_year_and_month;
        kavelon_ui::tooltip(i18n::tr(hover));
    }
    PeriodChoice choice;
    if (ImGui::BeginPopup(date_filter::POPUP_ID)) {
        choice = date_filter::period_picker(gallery.date_census, period);
        ImGui::EndPopup();
    }
    return choice;
}

// Recounts the dates of the current items. If the picked period no longer holds any frame, the
// filter is lifted, as it would otherwise leave the gallery with nothing to show.
void KavelonApp::refresh_date_census() {
    gallery.date_census = gallery.gallery ? DateCensus::from_items(gallery.gallery->items) : DateCensus{};
    if (gallery.ui.period && gallery.date_census.frames_in(*gallery.ui.period) == 0) {
        apply_period_choice(PeriodChoice::whole());
    }
}

// Returns true only if the filter really changed, and only then persists it. Picking the same
// period again, or lifting a filter that is not set, does nothing.
bool KavelonApp::apply_period_choice(const PeriodChoice& choice) {
    auto& period = gallery.ui.period;
    switch (choice.kind) {
        case PeriodChoice::Kind::Nothing:
            return false;
        case PeriodChoice::Kind::Period:
            if (!choice.period || period == choice.period) return false;
            period = choice.period;
            break;
        case PeriodChoice::Kind::Whole:
            if (!period) return false;
            period.reset();
            break;
    }
    persist_gallery_ui();
    return true;
}

}  // namespace kavelon_app
