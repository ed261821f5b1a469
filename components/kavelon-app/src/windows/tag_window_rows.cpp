// The three kinds of rows of the tag list. Each row only records what was
// asked; the window carries it out after the list.

#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <cmath>

#include "kavelon_app/tags/tag_drag.hpp"
#include "kavelon_i18n/keys.hpp"
#include "windows/tag_window.hpp"
#include "kavelon_ui/tooltip.hpp"

namespace kavelon_app::tag_window {

namespace {

namespace k = i18n::keys;

constexpr float LABEL_GAP = 6.0f;
constexpr float RENAME_WIDTH = 140.0f;
// The colour of the question that replaces the delete button.
const ImVec4 DELETE_QUESTION{200.0f / 255.0f, 60.0f / 255.0f, 60.0f / 255.0f, 1.0f};

// Puts an empty item before the row's first widget. Depth 2 moves it right by exactly 32, since
// SameLine adds no spacing; depth 0 adds no item at all.
void indent(std::size_t depth) {
    if (depth == 0) return;
    ImGui::Dummy(ImVec2(INDENT * static_cast<float>(depth), 0.0f));
    ImGui::SameLine(0.0f, 0.0f);
}

// Clamps and rounds a channel to a byte, so 0.5 becomes 128. Rounding also brings a stored value v
// back from v / 255 unchanged, where truncation could lose one.
std::uint8_t byte_of(float channel) {
    return static_cast<std::uint8_t>(std::lround(std::clamp(channel, 0.0f, 1.0f) * 255.0f));
}

// A selectable exactly as wide as its text, so the buttons after it on the
// row keep their own clicks.
bool fitted_selectable(const std::string& label, bool selected) {
    const std::string shown = label + "##label";
    // Measured without the "##label" suffix, which serves only the id. A width of 0 would make the
    // selectable fill the rest of the row.
    const float width = ImGui::CalcTextSize(label.c_str(), nullptr, false).x;
    return ImGui::Selectable(shown.c_str(), selected, 0, ImVec2(width, 0.0f));
}

// Draws the tag's colour as a button that opens a picker and as a handle for dragging the tag. The
// picker starts from the stored colour in each frame, so what it shows follows the catalogue once
// a recolour is applied.
void swatch(const Tag& tag, RowRequests& requests) {
    float rgb[3] = {tag.color.r / 255.0f, tag.color.g / 255.0f, tag.color.b / 255.0f};
    const float side = ImGui::GetFrameHeight();
    // OpenPopup and BeginPopup must see the same id stack, so both stay inside this scope.
    ImGui::PushID("tag_swatch_drag");
    // The built-in colour drag is off, leaving the drag to the tag offered below.
    constexpr ImGuiColorEditFlags FLAGS = ImGuiColorEditFlags_NoTooltip | ImGuiColorEditFlags_NoDragDrop;
    if (ImGui::ColorButton("##swatch", ImVec4(rgb[0], rgb[1], rgb[2], 1.0f), FLAGS, ImVec2(side, side))) {
        ImGui::OpenPopup("picker");
    }
    if (ImGui::IsItemHovered()) {
        kavelon_ui::tooltip(text(k::change_tag_color));
        ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    }
    tag_drag::offer(tag);
    if (ImGui::BeginPopup("picker")) {
        if (ImGui::ColorPicker3("##picker", rgb,
                                ImGuiColorEditFlags_NoSidePreview | ImGuiColorEditFlags_NoAlpha)) {
            const TagColor picked{byte_of(rgb[0]), byte_of(rgb[1]), byte_of(rgb[2])};
            // A small move in the picker can round to the same bytes; that asks for nothing.
            if (picked != tag.color) requests.recolor = {tag.id, picked};
        }
        ImGui::EndPopup();
    }
    ImGui::PopID();
}

// Draws the tag's name, which selects the tag on a click, can be dragged, and takes another tag
// dropped on it. row.tag must be set.
void label(const kavelon_tags::TagTreeRow& row, std::size_t index, const RowContext& context,
           RowRequests& requests) {
    const Tag& tag = *row.tag;
    if (fitted_selectable(row.label, context.state.selected.contains(tag.id))) {
        // The state is changed at once here, not through a request: a selection leaves the
        // catalogue alone. Ctrl is passed on for picking several.
        context.state.select(tag.id, ImGui::GetIO().KeyCtrl);
    }
    tag_drag::offer(tag);
    // EndDragDropTarget may be called only when this gave true.
    if (!ImGui::BeginDragDropTarget()) return;
    if (const auto hovering = tag_drag::accept()) {
        const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
        ImGui::GetWindowDrawList()->AddRect(ImVec2(min.x - 2.0f, min.y - 2.0f),
                                            ImVec2(max.x + 2.0f, max.y + 2.0f), selection_colour(), 2.0f, 0,
                                            1.5f);
        // The tree orders by name: only the flat views take a position.
        if (hovering->released && !context.state.tree_in_effect()) requests.move_to = {hovering->tag, index};
    }
    ImGui::EndDragDropTarget();
}

// Draws the button that puts the tag on the targets or takes it off. It says "clear" only if every
// target has the tag; a mixed selection still reads as assigning.
void assignment(const Tag& tag, const RowContext& context, RowRequests& requests) {
    // The empty test comes first because on_all_targets is true for no targets.
    const bool clears = !context.targets.empty() && context.on_all_targets(tag.id);
    ImGui::BeginDisabled(context.targets.empty());
    // The fixed id keeps the button the same item when its label changes between the two texts.
    const std::string shown = text(clears ? k::clear_on_selected : k::to_selected) + "###assign";
    if (ImGui::Button(shown.c_str()) && !context.targets.empty()) requests.toggle_on_targets = tag.id;
    ImGui::EndDisabled();
    hover(k::assign_or_clear_a_tag_on_marked);
}

void export_controls(const Tag& tag, RowRequests& requests) {
    // Names starting with '!' get a disabled box that is always unticked, whatever tag.exported
    // says; the local value exists only because Checkbox needs a bool to point at.
    if (tag.name.text().starts_with('!')) {
        bool never = false;
        ImGui::BeginDisabled();
        ImGui::Checkbox("##exported", &never);
        ImGui::EndDisabled();
        hover(k::system_tag_never_used_in_the_export);
    } else {
        bool exported = tag.exported;
        if (ImGui::Checkbox("##exported", &exported)) requests.exported = {tag.id, exported};
        hover(k::tag_participates_in_export);
    }
    ImGui::SameLine();
    // A step of -1 is towards the top of the order, +1 towards the bottom.
    if (ImGui::SmallButton("⬆##up")) requests.step = {tag.id, -1};
    hover(k::move_up);
    ImGui::SameLine();
    if (ImGui::SmallButton("⬇##down")) requests.step = {tag.id, +1};
    hover(k::move_down);
}

// Asks before deleting. pending holds one tag for the whole list, so pressing delete on another
// row moves the question there. "Yes" only files the request; carry_out clears pending.
void deletion(const Tag& tag, std::optional<TagId>& pending, RowRequests& requests) {
    if (pending != tag.id) {
        if (ImGui::SmallButton((text(k::delete_) + "###delete").c_str())) pending = tag.id;
        return;
    }
    ImGui::TextColored(DELETE_QUESTION, "%s", text(k::delete_question).c_str());
    ImGui::SameLine();
    if (ImGui::SmallButton((text(k::yes) + "###yes").c_str())) requests.remove = tag.id;
    ImGui::SameLine();
    if (ImGui::SmallButton((text(k::no) + "###no").c_str())) pending.reset();
}

}  // namespace

void folder_row(const kavelon_tags::TagTreeRow& row, kavelon_tags::TagWindowState& state) {
    // The prefix keeps a folder's ids apart from those of a tag row with the same text.
    ImGui::PushID(("folder:" + row.path).c_str());
    ImGui::AlignTextToFramePadding();  // as tall as the tag rows
    indent(row.depth);
    if (ImGui::SmallButton(row.collapsed ? "▸##fold" : "▾##fold")) {
        // erase gives the number removed: 0 means the folder was open, so it is folded now. The
        // rows follow when they are next listed.
        if (state.collapsed.erase(row.path) == 0) state.collapsed.insert(row.path);
    }
    ImGui::SameLine();
    if (fitted_selectable(row.label, state.selected_folder == row.path)) state.select_folder(row.path);
    if (ImGui::IsItemHovered()) {
        kavelon_ui::tooltip(i18n::tr_format(k::new_tag_in_arg0, {{"arg0", i18n::Arg::text(row.path)}}));
    }
    ImGui::PopID();
}

// Draws the edit field in place of the tag row. Both state.renaming and row.tag must be set, as
// draw_rows checks before it calls.
void rename_row(const kavelon_tags::TagTreeRow& row, kavelon_tags::TagWindowState& state,
                RowRequests& requests) {
    ImGui::PushID(("rename:" + row.tag->id.text()).c_str());
    indent(row.depth);
    std::string edited = state.renaming->second;
    ImGui::SetNextItemWidth(RENAME_WIDTH);
    const bool entered = ImGui::InputText("##name", &edited, ImGuiInputTextFlags_EnterReturnsTrue);
    ImGui::SameLine();
    const bool ok = ImGui::SmallButton("OK##ok");
    ImGui::SameLine();
    const bool cancel = ImGui::SmallButton((text(k::cancel) + "###cancel").c_str());
    ImGui::PopID();
    // Stored in each frame, since edited lives only for this call, and before the move below. The
    // text is thus still there if the rename is refused.
    state.renaming->second = edited;
    if (ok || entered) {
        requests.rename = {row.tag->id, std::move(edited)};
    } else if (cancel) {
        state.renaming.reset();
    }
}

void tag_row(const kavelon_tags::TagTreeRow& row, std::size_t index, const RowContext& context,
             RowRequests& requests) {
    const Tag& tag = *row.tag;
    // Every tag row uses the same widget ids, such as "###delete", so the tag's id has to tell the
    // rows apart.
    ImGui::PushID(("tag:" + tag.id.text()).c_str());
    indent(row.depth);
    swatch(tag, requests);
    ImGui::SameLine(0.0f, LABEL_GAP);
    label(row, index, context, requests);
    ImGui::SameLine();
    assignment(tag, context, requests);
    ImGui::SameLine();
    // Starts editing with the current name. Only one tag can be renamed at a time, so this
    // replaces a rename open on another row.
    if (ImGui::SmallButton((text(k::name) + "###rename").c_str()))
        context.state.renaming = {tag.id, tag.name.text()};
    if (context.state.export_order) {
        ImGui::SameLine();
        export_controls(tag, requests);
    }
    ImGui::SameLine();
    deletion(tag, context.pending_delete, requests);
    ImGui::PopID();
}

}  // namespace kavelon_app::tag_window
