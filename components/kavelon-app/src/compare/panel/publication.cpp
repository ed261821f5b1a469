// The Publishing section: the profile, the custom profile's own values, and
// what the chosen profile makes of the active frame.

#include <cmath>

#include "compare/panel/analysis.hpp"
#include "compare/panel/widgets.hpp"
#include "kavelon_i18n/keys.hpp"
#include "kavelon_settings/labels.hpp"
#include "kavelon_ui/wheel.hpp"

namespace kavelon_app::compare::panel {

namespace {

namespace keys = i18n::keys;
using kavelon_domain::PublicationFormat;
using kavelon_domain::PublicationProfile;
using kavelon_settings::labels::publication_profile_label;
using kavelon_ui::wheel::WheelItem;

// The order here is the order of the combo's rows.
constexpr PublicationProfile PROFILES[] = {
    PublicationProfile::Original,       PublicationProfile::Instagram4x5,    PublicationProfile::Instagram1x1,
    PublicationProfile::Instagram191x1, PublicationProfile::StoriesReels9x16, PublicationProfile::TelegramPhoto,
    PublicationProfile::TelegramFile,   PublicationProfile::Custom};

constexpr std::pair<PublicationFormat, const char*> FORMATS[] = {
    {PublicationFormat::Jpeg, "JPEG"}, {PublicationFormat::Webp, "WebP"}, {PublicationFormat::Png, "PNG"}};

// Shows the profile from the start of the pass on the closed combo, but marks the row that matches
// the working copy. EndCombo belongs only to a BeginCombo that returned true, hence the early
// return while the list is closed.
void profile_combo(const PublicationSettings& before, PublicationSettings& working) {
    if (!ImGui::BeginCombo("##compare_publication_profile", publication_profile_label(before.profile).c_str()))
        return;
    for (const PublicationProfile profile : PROFILES) {
        if (ImGui::Selectable(publication_profile_label(profile).c_str(), profile == working.profile))
            working.profile = profile;
    }
    ImGui::EndCombo();
}

// Keeps a zero, negative or NaN side out of the stored aspect: NaN fails the comparison too and
// becomes 1.
float positive_or_one(float value) { return value > 0.0f ? value : 1.0f; }

// Draws one side of the aspect and hands its item back through `item`, because the caller applies
// the wheel only after both fields are drawn. WheelItem::last() has to follow the DragFloat
// directly, before another item takes its place.
bool aspect_field(cell::Group& group, const char* id, std::string_view prefix, float& value, WheelItem& item) {
    group.place(ImGui::CalcItemWidth());
    // The id passed to GetID is the one DragFloat gets below, so value_format can tell whether
    // this very field is being typed into.
    const std::string format = value_format(ImGui::GetID(id), value, 2, prefix, {});
    const bool changed =
        ImGui::DragFloat(id, &value, 0.05f, 0.1f, 10.0f, format.c_str(), ImGuiSliderFlags_AlwaysClamp);
    item = WheelItem::last();
    return changed;
}

// Works on local copies of both sides and stores them together when either one changed. Without a
// change the working settings stay exactly as they were, so merely drawing the fields cannot alter
// them.
void aspect_group(kavelon_ui::UiContext& ui, bool vertical, PublicationSettings& working) {
    cell::control_group(vertical, ui, [&](cell::Group& group) {
        float width = working.aspect_width;
        float height = working.aspect_height;
        WheelItem w_item, h_item;
        bool changed = aspect_field(group, "##aspect_width", "W ", width, w_item);
        changed |= aspect_field(group, "##aspect_height", "H ", height, h_item);
        // `|=` does not short-circuit, so the wheel is handled for both fields even when a drag
        // has already reported a change.
        changed |= kavelon_ui::wheel::adjust(ui, w_item.id, w_item.hovered || w_item.dragged, width, 0.1f, 10.0f);
        changed |= kavelon_ui::wheel::adjust(ui, h_item.id, h_item.hovered || h_item.dragged, height, 0.1f, 10.0f);
        if (!changed) return;
        working.aspect_width = positive_or_one(width);
        working.aspect_height = positive_or_one(height);
    });
}

void long_side_slider(kavelon_ui::UiContext& ui, PublicationSettings& working) {
    constexpr std::uint32_t LOW = 64, HIGH = 8192;
    std::uint32_t side = working.long_side;
    bool changed = ImGui::SliderScalar(text(keys::long_side).c_str(), ImGuiDataType_U32, &side, &LOW, &HIGH, "%u");
    changed |= kavelon_ui::wheel::wheel_step(ui, WheelItem::last(), side, LOW, HIGH);
    // A number typed into the slider can lie outside its range, so it is clamped before it is
    // stored: 10000 becomes 8192 and 10 becomes 64.
    if (changed) working.long_side = std::clamp(side, LOW, HIGH);
}

void format_group(kavelon_ui::UiContext& ui, bool vertical, PublicationSettings& working) {
    cell::control_group(vertical, ui, [&](cell::Group& group) {
        for (const auto& [format, name] : FORMATS) {
            if (choice(&group, name, working.format == format)) working.format = format;
        }
    });
}

void custom_values(kavelon_ui::UiContext& ui, bool vertical, PublicationSettings& working) {
    aspect_group(ui, vertical, working);
    long_side_slider(ui, working);
    format_group(ui, vertical, working);
    // PNG has no quality slider. The stored quality is left alone, so it is there again when JPEG
    // or WebP is chosen.
    if (working.format == PublicationFormat::Png) return;
    float quality = working.quality;
    // NaN is tested first because std::clamp would hand it through. The stored range starts at 0,
    // wider than the slider's 0.1, and a typed 1.5 ends up as 1.
    if (slider(ui, nullptr, i18n::tr(keys::quality), quality, {0.1f, 1.0f, 2, {}}))
        working.quality = std::isnan(quality) ? 0.0f : std::clamp(quality, 0.0f, 1.0f);
}

}  // namespace

// Edits `working` only; apply_publication carries the result to the view. The size line comes
// after the controls and reads `working`, so it already reflects a choice made in this same pass.
void publication_controls(kavelon_ui::UiContext& ui, const PublicationInputs& inputs, PublicationSettings& working) {
    profile_combo(inputs.before, working);
    if (working.profile == PublicationProfile::Custom) custom_values(ui, inputs.vertical, working);
    // Empty both when there is no frame and when the frame's source size is not known yet; either
    // way the waiting text below is shown.
    const auto picture = inputs.frame ? publication_picture(*inputs.frame, working) : std::nullopt;
    if (picture) {
        const PublicationLine line = publication_line(working, *picture);
        weak_label(line.text);
        if (line.crop_warning) warning_label(i18n::tr(keys::the_profile_will_crop_part_of_the));
    } else {
        weak_label(i18n::tr(keys::the_size_appears_after_the_frame_loads));
    }
    if (working.profile == PublicationProfile::Original || working.profile == PublicationProfile::TelegramFile)
        weak_label(i18n::tr(keys::the_original_file_is_saved_without_re));
}

void apply_publication(kavelon_edit::Comparison& view, const PublicationSettings& before,
                       const PublicationSettings& working) {
    // Nothing happens when the pass changed nothing or the view already holds these settings. This
    // keeps the render request below from being repeated on passes without a change.
    if (working == before || working == view.publication) return;
    view.publication = working;
    view.request_render_all();
}

}  // namespace kavelon_app::compare::panel
