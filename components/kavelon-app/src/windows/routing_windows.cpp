/*
 * Draws the routing folders window and the question asked before a copy into several folders, then
 * carries out what the user chose. While drawing, the rows edit the export layout and the typed
 * path in place, but only note other requests in an answer. Once the window has ended,
 * after_drawing takes that answer and opens the browser, changes the folder list or stores the
 * layout, so the list never changes under the loop that draws it. The confirmation works the same
 * way with copy and cancel, and its after_drawing also ends the pending export.
 */
#include "windows/routing_windows.hpp"

#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <filesystem>
#include <utility>

#include "kavelon_app/app.hpp"
#include "kavelon_base/unicode.hpp"
#include "kavelon_export/outputs.hpp"
#include "kavelon_export/volumes.hpp"
#include "kavelon_i18n/keys.hpp"
#include "kavelon_settings/labels.hpp"
#include "kavelon_settings/single_values.hpp"
#include "kavelon_settings/write_back.hpp"
#include "kavelon_ui/wrapped_label.hpp"
#include "sort_bar/row_flow.hpp"
#include "widgets/widgets.hpp"

namespace kavelon_app {

namespace {

namespace keys = i18n::keys;
using widgets::text;

using kavelon_ui::error_text;

constexpr float NEW_FOLDER_WIDTH = 220.0f;
constexpr float CHOICE_WIDTH = 220.0f;
constexpr float ROOT_WIDTH = 160.0f;
constexpr float DRAG_WIDTH = 100.0f;

// A label and the item after it, on one line where the window has room.
void labelled(i18n::Key key, float item_width) {
    ImGui::TextUnformatted(text(key).c_str());
    // The line break is decided from this width, so callers pass the width at which they then draw
    // the item.
    sort_row::RowFlow::same_line_if_fits(item_width);
}

void new_folder_row(KavelonApp& app, RoutingAnswer& answer) {
    labelled(keys::new_folder_label, NEW_FOLDER_WIDTH);
    ImGui::SetNextItemWidth(NEW_FOLDER_WIDTH);
    // The part after ## is only an id, and the hint shows while the field is empty.
    ImGui::InputTextWithHint("##kavelon_routing_new_folder", text(keys::folder_path).c_str(),
                             &app.windows.routing_new_folder);
    const std::string create = text(keys::create_and_add);
    sort_row::RowFlow::same_line_if_fits(sort_row::RowFlow::button_width(create.c_str()));
    // A path of white space alone counts as empty; apply_routing_answer trims in the same way, so
    // what is tested here is what gets created.
    const bool empty = kavelon_base::trim_white_space(app.windows.routing_new_folder).empty();
    ImGui::BeginDisabled(empty);
    if (ImGui::Button(create.c_str())) answer.create = true;
    ImGui::EndDisabled();
}


using kavelon_settings::CapacityProfile;
using kavelon_settings::ExportMode;
using kavelon_settings::TagRule;
using kavelon_settings::VolumeFormat;

// A drop-down of labelled values after its label, wide enough for its
// widest entry; true when another value was chosen.
template <class T, std::size_t N>
bool choice(i18n::Key key, const char* id, T& value, const std::pair<T, std::string> (&entries)[N]) {
    // Stays empty when the value matches no entry, and the closed drop-down then shows no text.
    std::string shown;
    float widest = 0.0f;
    for (const auto& [v, label] : entries) {
        if (v == value) shown = label;
        widest = std::max(widest, ImGui::CalcTextSize(label.c_str()).x);
    }
    // Room for the text, the padding on both sides and the square arrow button. With a widest
    // label of 240, padding of 4 and a frame height of 21 this gives 240 + 8 + 21 = 269; a label
    // of 100 gives 129, so CHOICE_WIDTH wins with 220.
    const float width =
        std::max(CHOICE_WIDTH, widest + ImGui::GetStyle().FramePadding.x * 2.0f + ImGui::GetFrameHeight());
    labelled(key, width);
    bool changed = false;
    ImGui::SetNextItemWidth(width);
    if (ImGui::BeginCombo(id, shown.c_str())) {
        for (const auto& [v, label] : entries) {
            // A click on the current entry also returns true; the second test keeps it from being
            // reported as a change.
            if (ImGui::Selectable(label.c_str(), v == value) && v != value) {
                value = v;
                changed = true;
            }
        }
        ImGui::EndCombo();
    }
    return changed;
}

// A clamped number field of the layout (u8 or u32).
template <class T>
bool drag(const char* id, T& value, float speed, T lo, T hi, const char* format) {
    // Chosen by size alone: one byte is U8 and anything else is taken as U32. T must be an
    // unsigned type of one or four bytes, because the toolkit reads and writes the value at that
    // width.
    constexpr ImGuiDataType type = sizeof(T) == 1 ? ImGuiDataType_U8 : ImGuiDataType_U32;
    ImGui::SetNextItemWidth(DRAG_WIDTH);
    // AlwaysClamp holds typed numbers to the limits too, not just dragged ones.
    return ImGui::DragScalar(id, type, &value, speed, &lo, &hi, format, ImGuiSliderFlags_AlwaysClamp);
}

void tag_rows(KavelonApp& app, RoutingAnswer& answer) {
    auto& layout = app.exports.layout;
    ImGui::Separator();
    ImGui::TextUnformatted(text(keys::export_layout).c_str());
    // The checkbox writes to the layout at once, so the rows below follow it in this same frame;
    // layout_changed only asks for the layout to be stored.
    if (ImGui::Checkbox(text(keys::lay_out_by_tag_folders).c_str(), &layout.by_tags)) answer.layout_changed = true;
    widgets::hover(keys::frames_go_into_subfolders_named_after_their);
    // Greyed out rather than cleared: the orientation choice and the root keep their values until
    // tag folders are turned on again.
    ImGui::BeginDisabled(!layout.by_tags);
    if (ImGui::Checkbox(text(keys::split_by_orientation).c_str(), &layout.by_orientation)) answer.layout_changed = true;
    widgets::hover(keys::add_a_portrait_landscape_level_above_the);
    labelled(keys::layout_root_folder, ROOT_WIDTH);
    ImGui::SetNextItemWidth(ROOT_WIDTH);
    if (ImGui::InputText("##kavelon_routing_root", &layout.root)) answer.layout_changed = true;
    // Ends before the root check, so that a refusal is not dimmed and is shown even while tag
    // folders are off.
    ImGui::EndDisabled();
    // A stored root that cannot be used stops every copy: say so here.
    if (auto refused = kavelon_export::check_export_root(layout); !refused) {
        widgets::error_wrapped(refused.error());
    }
}

void volume_rows(KavelonApp& app, RoutingAnswer& answer) {
    auto& layout = app.exports.layout;
    const std::pair<ExportMode, std::string> modes[] = {{ExportMode::Originals, text(keys::originals_only)},
                                                        {ExportMode::Edited, text(keys::edited_only)},
                                                        {ExportMode::Both, text(keys::originals_and_edited)}};
    if (choice(keys::what_to_copy, "##settings_export_mode", layout.mode, modes))
        answer.layout_changed = true;
    if (ImGui::Checkbox(text(keys::split_into_volumes).c_str(), &layout.volumes)) answer.layout_changed = true;
    widgets::hover(keys::each_volume_is_a_separate_volume_nnn);
    // Only the rows are hidden; capacity, format and reserve keep their values for the next time
    // volumes are turned on.
    if (!layout.volumes) return;
    std::pair<CapacityProfile, std::string> capacities[6];
    // Relies on the profiles being numbered 0 to 5 without a gap. A further profile needs the
    // array size and this bound raised together, and a label in capacity_label.
    for (std::uint8_t i = 0; i < 6; ++i) {
        const auto profile = static_cast<CapacityProfile>(i);
        capacities[i] = {profile, capacity_label(profile)};
    }
    if (choice(keys::media_capacity, "##export_capacity", layout.capacity, capacities))
        answer.layout_changed = true;
    if (layout.capacity == CapacityProfile::Custom) {
        labelled(keys::custom_size_mib, DRAG_WIDTH);
        // T is named because the limits are plain int literals, which would otherwise clash with
        // the type deduced from the value.
        if (drag<std::uint32_t>("##export_custom_mib", layout.custom_mib, 16.0f, 0, 2'000'000, "%u")) {
            answer.layout_changed = true;
        }
    }
    const std::pair<VolumeFormat, std::string> formats[] = {{VolumeFormat::Dirs, text(keys::folders_385)},
                                                            {VolumeFormat::Iso, text(keys::iso_images)}};
    if (choice(keys::volume_format, "##export_volume_format", layout.vol_format, formats))
        answer.layout_changed = true;
    labelled(keys::reserved_space, DRAG_WIDTH);
    // The doubled percent sign prints one, so a value of 25 reads "25 %".
    if (drag<std::uint8_t>("##export_reserve", layout.reserve, 1.0f, 0, 50, "%u %%")) answer.layout_changed = true;
}

void print_rows(KavelonApp& app, RoutingAnswer& answer) {
    auto& layout = app.exports.layout;
    if (ImGui::Checkbox(text(keys::for_print).c_str(), &layout.for_print)) answer.layout_changed = true;
    widgets::hover(keys::layout_print_format_orientation_tags_a_frame);
    if (!layout.for_print) return;
    // Only the first button is measured, to decide whether the row starts beside its label; the
    // others follow on the same line without a check.
    labelled(keys::print_formats,
             sort_row::RowFlow::button_width(std::string(kavelon_settings::PRINT_FORMATS[0]).c_str()));
    for (const std::string_view token : kavelon_settings::PRINT_FORMATS) {
        // Read once before the button, so that the colour is pushed and popped in pairs even in
        // the frame where a click changes the list.
        const bool on = std::ranges::find(layout.formats, token) != layout.formats.end();
        if (on) ImGui::PushStyleColor(ImGuiCol_Button, ImGui::GetStyleColorVec4(ImGuiCol_ButtonActive));
        if (ImGui::SmallButton(std::string(token).c_str())) {
            toggle_print_format(layout.formats, token);
            answer.layout_changed = true;
        }
        if (on) ImGui::PopStyleColor();
        ImGui::SameLine();
    }
    // Ends the line that the last SameLine left open; otherwise the next label would continue the
    // row of buttons.
    ImGui::NewLine();
    labelled(keys::target_dpi, DRAG_WIDTH);
    // The lower limit of 1 means this field cannot set a resolution of zero.
    if (drag<std::uint32_t>("##export_dpi", layout.dpi, 10.0f, 1, 9600, "%u")) answer.layout_changed = true;
    const std::pair<TagRule, std::string> rules[] = {{TagRule::All, text(keys::all_tags)},
                                                     {TagRule::Enabled, text(keys::export_tags_only)},
                                                     {TagRule::First, text(keys::first_tag)}};
    if (choice(keys::tags_in_layout, "##export_tag_rule", layout.tag_rule, rules))
        answer.layout_changed = true;
    // A hint only: the empty list is still kept and stored.
    if (layout.formats.empty()) widgets::weak(text(keys::select_at_least_one_print_format));
}

void links_rows(KavelonApp& app, RoutingAnswer& answer) {
    auto& layout = app.exports.layout;
    // Hiding the control leaves layout.links as it was, so the earlier choice is back once the
    // mode and format allow links again.
    if (!links_control_shown(layout)) return;
    if (ImGui::Checkbox(text(keys::links_instead_of_copies).c_str(), &layout.links)) answer.layout_changed = true;
    widgets::hover(keys::originals_are_written_as_relative_symbolic_links);
    if (!layout.links) return;
    kavelon_ui::wrapped_label(text(keys::links_are_not_portable_moving_or_deleting), kavelon_ui::warning_text());
}

void preview_rows(KavelonApp& app) {
    const auto& layout = app.exports.layout;
    // Asked before the plan is requested, so a layout with neither volumes nor print folders
    // requests none here.
    if (!layout.volumes && !layout.for_print) return;
    ImGui::Separator();
    ImGui::TextUnformatted(text(keys::export_preview).c_str());
    const auto& planned = app.routing_preview().result;
    if (!planned) {
        // Passed through "%s" so that a percent sign in the message is printed and not read as a
        // format.
        ImGui::TextColored(error_text(), "%s", planned.error().c_str());
        return;
    }
    for (const auto& line : preview_lines(*planned, layout.volumes)) {
        switch (line.look) {
            case PreviewLook::Plain: ImGui::TextUnformatted(line.text.c_str()); break;
            case PreviewLook::Faint: widgets::weak(line.text); break;
            case PreviewLook::Error: ImGui::TextColored(error_text(), "%s", line.text.c_str()); break;
        }
    }
}

void folder_rows(KavelonApp& app, RoutingAnswer& answer) {
    ImGui::Separator();
    const auto& routing = app.exports.routing;
    if (routing.folders.empty()) {
        widgets::weak(text(keys::no_routing_folders_yet_add_at_least));
        return;
    }
    for (std::size_t i = 0; i < routing.folders.size(); ++i) {
        // The index keeps the rows apart: the remove buttons all carry the same label, and two
        // folders could show the same text.
        ImGui::PushID(static_cast<int>(i));
        // An empty active matches no index, so no row is marked when no folder is active.
        const bool active = routing.active == i;
        // For display only; the list keeps the path with its prefix.
        const std::string shown = kavelon_settings::strip_verbatim_prefix(routing.folders[i]);
        // Stops 32 short of the right edge to leave room for the remove button, and the overlap
        // flag lets that button take its own clicks.
        if (ImGui::Selectable(shown.c_str(), active, ImGuiSelectableFlags_AllowItemOverlap,
                              ImVec2(ImGui::GetContentRegionAvail().x - 32.0f, 0.0f))) {
            answer.activate = i;
        }
        widgets::hover(keys::make_this_the_active_routing_folder);
        ImGui::SameLine();
        if (ImGui::SmallButton("\u2716")) answer.remove = i;
        widgets::hover(keys::remove_from_the_list_724);
        ImGui::PopID();
    }
}

}  // namespace

// The disc names are fixed text and only the custom size is translated. There is no default case,
// so a compiler can warn about an enumerator left out, while a value outside the enumeration falls
// through to the custom label.
std::string capacity_label(CapacityProfile profile) {
    switch (profile) {
        case CapacityProfile::Cd650: return "CD-R 650 MiB";
        case CapacityProfile::Cd700: return "CD-R 700 MiB";
        case CapacityProfile::Dvd: return "DVD-R 4.7 GB";
        case CapacityProfile::Dvd9: return "DVD+R DL 8.5 GB";
        case CapacityProfile::Bd: return "BD-R 25 GB";
        case CapacityProfile::Custom: break;
    }
    return text(keys::custom_size);
}

void toggle_print_format(std::vector<std::string>& formats, std::string_view token) {
    // erase returns how many it removed, so zero means the token was off and has to be added. From
    // [A, B], A gives [B] and C gives [A, B, C]; the order thus follows the clicks, not
    // PRINT_FORMATS.
    if (std::erase(formats, token) == 0) formats.emplace_back(token);
}

bool links_control_shown(const kavelon_settings::ExportLayoutSetting& layout) {
    // Both still counts, because it includes originals. The format matters only while volumes are
    // on, so an Iso choice left over from earlier does not hide the control.
    return layout.mode != ExportMode::Edited && !(layout.volumes && layout.vol_format == VolumeFormat::Iso);
}

std::vector<PreviewLine> preview_lines(const kavelon_export::ExportSummary& preview, bool volumes) {
    // Applied to the volumes and to the skipped files separately: seven volumes give five lines
    // and a line for the other two, while exactly five give no extra line.
    constexpr std::size_t SHOWN = 5;
    const auto count = [](std::size_t n) { return i18n::Arg::integer(static_cast<std::int64_t>(n)); };
    const auto size = [](std::uint64_t bytes) { return i18n::Arg::text(kavelon_settings::labels::format_size(bytes)); };
    std::vector<PreviewLine> lines;
    // With no frames the hint stands alone, and totals, skipped and missing entries are left out.
    if (preview.frames == 0) {
        lines.push_back({PreviewLook::Faint, text(keys::select_a_frame_or_highlight_frames_to)});
        return lines;
    }
    lines.push_back({PreviewLook::Plain, i18n::tr_format(keys::files_arg0_total_arg1_433,
                                                         {{"arg0", count(preview.files)}, {"arg1", size(preview.total_bytes)}})});
    if (volumes) {
        lines.push_back({PreviewLook::Plain, i18n::tr_format(keys::volumes_arg0, {{"arg0", count(preview.volumes.size())}})});
        for (std::size_t i = 0; i < preview.volumes.size() && i < SHOWN; ++i) {
            const auto& volume = preview.volumes[i];
            lines.push_back({PreviewLook::Faint,
                             i18n::tr_format(keys::arg0_files_arg1_arg2,
                                             {{"arg0", i18n::Arg::text(kavelon_export::volume_folder_name(volume.number))},
                                              {"arg1", count(volume.files)},
                                              {"arg2", size(volume.used)}})});
        }
        if (preview.volumes.size() > SHOWN) {
            lines.push_back({PreviewLook::Faint,
                             i18n::tr_format(keys::and_arg0_more_volumes, {{"arg0", count(preview.volumes.size() - SHOWN)}})});
        }
    }
    // Listed whatever the volumes argument says, and as errors, unlike the frames without a local
    // path below, which are faint.
    for (std::size_t i = 0; i < preview.skipped.size() && i < SHOWN; ++i) {
        lines.push_back({PreviewLook::Error,
                         i18n::tr_format(keys::does_not_fit_a_volume_arg0, {{"arg0", i18n::Arg::text(preview.skipped[i])}})});
    }
    if (preview.skipped.size() > SHOWN) {
        lines.push_back({PreviewLook::Error,
                         i18n::tr_format(keys::and_arg0_more_volumes, {{"arg0", count(preview.skipped.size() - SHOWN)}})});
    }
    if (preview.missing > 0) {
        lines.push_back({PreviewLook::Faint, i18n::tr_format(keys::copying_frames_skipped_without_a_local_path_dots,
                                                             {{"count", count(preview.missing)}})});
    }
    return lines;
}

void render_routing_window(KavelonApp& app, RoutingAnswer& answer) {
    widgets::wrapped(text(keys::destination_folders_for_fast_sorting_choose_an));
    ImGui::Separator();
    ImGui::BeginDisabled(!app.startup.desktop);
    if (ImGui::Button(text(keys::add_folder_dots).c_str())) answer.browse = true;
    ImGui::EndDisabled();
    widgets::hover(app.startup.desktop ? keys::choose_a_local_photo_folder
                                       : keys::folder_selection_is_available_in_the_desktop);
    new_folder_row(app, answer);
    tag_rows(app, answer);
    volume_rows(app, answer);
    print_rows(app, answer);
    // Comes after the volume rows because the mode and format set there decide whether it is
    // shown, so a change takes effect in the same frame.
    links_rows(app, answer);
    preview_rows(app);
    folder_rows(app, answer);
}

void apply_routing_answer(KavelonApp& app, const RoutingAnswer& answer) {
    auto& routing = app.exports.routing;
    if (answer.create) {
        // Copied into a string of its own, since the field it is trimmed from is cleared further
        // down.
        const std::string folder(kavelon_base::trim_white_space(app.windows.routing_new_folder));
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        // The error code is tested and not the return value, which is also false for a folder that
        // already exists; such a folder is accepted and activated. On failure the typed path stays
        // in the field to be corrected.
        if (ec) {
            app.chrome.status = i18n::Message(keys::could_not_create_the_folder_error,
                                                {{"error", i18n::Arg::text(ec.message())}});
        } else {
            app.activate_routing_folder(folder);
            app.windows.routing_new_folder.clear();
        }
    }
    // The index was noted while drawing and the creation above may have touched the list since, so
    // it is checked against the present size.
    if (answer.activate && *answer.activate < routing.folders.size()) {
        routing.active = *answer.activate;
        app.persist_routing_folders();
    }
    if (answer.remove && *answer.remove < routing.folders.size()) {
        const std::size_t removed = *answer.remove;
        routing.folders.erase(routing.folders.begin() + static_cast<std::ptrdiff_t>(removed));
        // Removing the active folder leaves none active; no neighbour takes its place.
        if (routing.active == removed) {
            routing.active.reset();
        } else if (routing.active && *routing.active > removed) {
            // Later folders have moved down by one, so the index follows its folder: with active 3
            // and removed 1, active becomes 2. With active 1 and removed 3 nothing changes.
            --*routing.active;
        }
        app.persist_routing_folders();
    }
    // One call covers all the controls changed in this frame, but a drag leads here again in each
    // frame that alters the value.
    if (answer.layout_changed) app.persist_export_layout();
}

std::string RoutingWindow::title() const { return text(keys::routing_folders); }
bool& RoutingWindow::open_flag(KavelonApp& app) const { return app.windows.routing; }
WindowLook RoutingWindow::look() const {
    WindowLook look{WindowKind::Placed, false, ImVec2(460.0f, 0.0f), ImGuiWindowFlags_NoCollapse};
    // The window stays resizable, but draw sets its height to zero every frame: the user's width
    // is kept, 460 at first, and the height follows the contents.
    look.fits_height = true;
    return look;
}
void RoutingWindow::contents(KavelonApp& app, kavelon_ui::UiContext&) { render_routing_window(app, answer_); }
void RoutingWindow::after_drawing(KavelonApp& app, kavelon_ui::UiContext& ctx) {
    // Leaves an empty answer behind, so that a click is carried out once and not again in the next
    // frame.
    const RoutingAnswer answer = std::exchange(answer_, {});
    if (answer.browse) {
        // Read before the answer is applied, so the browser starts from the folder that was active
        // when the window was drawn, or from no given folder if there was none.
        const auto active = app.active_routing_folder();
        app.open_browser_dialog(ctx, BrowserPurpose::RoutingFolder,
                                active ? std::optional<std::filesystem::path>(*active) : std::nullopt);
    }
    apply_routing_answer(app, answer);
}

std::string ExportConfirmWindow::title() const { return text(keys::copying_into_several_folders); }
bool& ExportConfirmWindow::open_flag(KavelonApp& app) const { return app.exports.confirm_open; }
WindowLook ExportConfirmWindow::look() const {
    // No size together with NoResize makes frame_flags add AlwaysAutoResize, so the window fits
    // its text.
    WindowLook look{WindowKind::Anchored, false, ImVec2(0.0f, 0.0f), ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoCollapse};
    // Begin then gets no open flag to clear, and the window offers no close button beside copy and
    // cancel.
    look.closable = false;
    return look;
}

void ExportConfirmWindow::contents(KavelonApp& app, kavelon_ui::UiContext&) {
    // The flag can be set with nothing pending; the window is then empty for this frame, and
    // after_drawing closes it.
    if (!app.exports.pending) return;
    const PendingExport& pending = *app.exports.pending;
    ImGui::TextUnformatted(i18n::tr_format(keys::frames_filed_into_several_folders_arg0,
                                           {{"arg0", i18n::Arg::integer(static_cast<std::int64_t>(pending.spread))}})
                               .c_str());
    widgets::weak(i18n::tr_format(keys::total_files_arg0_arg1,
                                  {{"arg0", i18n::Arg::integer(static_cast<std::int64_t>(pending.files))},
                                   {"arg1", i18n::Arg::text(kavelon_settings::labels::format_size(pending.bytes))}}));
    ImGui::Separator();
    if (ImGui::Button(text(keys::copy).c_str())) answer_.copy = true;
    ImGui::SameLine();
    if (ImGui::Button(text(keys::cancel).c_str())) answer_.cancel = true;
}

void ExportConfirmWindow::after_drawing(KavelonApp& app, kavelon_ui::UiContext&) {
    const ConfirmAnswer answer = std::exchange(answer_, {});
    // The flag and the pending export must end together: if either is gone by now, the other is
    // dropped, along with any click from this frame.
    if (!app.exports.confirm_open || !app.exports.pending) {
        app.exports.pending.reset();
        app.exports.confirm_open = false;
        return;
    }
    // No button was pressed, so the question stays open for the next frame.
    if (!answer.copy && !answer.cancel) return;
    // Moved out, and the question closed, before the copy starts; anything the copy sets in
    // app.exports is then not wiped afterwards. Cancelling simply drops the moved export.
    auto pending = std::move(*app.exports.pending);
    app.exports.pending.reset();
    app.exports.confirm_open = false;
    if (answer.copy) app.run_routing_copy(pending.ids);
}

}  // namespace kavelon_app
