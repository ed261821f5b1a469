/*
 * Draws the tag window and applies what its list asks for. In contents the creation, search and
 * view rows change TagWindowState first; listed_rows then gives the matching rows, from its cache
 * where nothing moved. draw_rows draws them and gathers RowRequests, which carry_out passes to the
 * catalogue once the list is finished, so the rows are not changed while they are being walked.
 * The width measured in one frame is kept in rows_width_ and becomes the window's minimum width
 * through look().
 */
#include "windows/tag_window.hpp"

#include <fmt/format.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <set>

#include "kavelon_app/app.hpp"
#include "kavelon_base/unicode.hpp"
#include "kavelon_i18n/keys.hpp"
#include "sort_bar/row_flow.hpp"
#include "widgets/widgets.hpp"
#include "kavelon_ui/tooltip.hpp"

namespace kavelon_app {

namespace tag_window {

namespace k = i18n::keys;

// Gives an owned string, so callers can append a "###id" suffix and take c_str() for ImGui.
std::string text(i18n::Key key) { return std::string(i18n::tr(key)); }

void hover(i18n::Key key) { widgets::hover(key); }

// Taken from the current ImGui style at each call. The chosen palette colour and the drop target
// in the rows are both outlined with it.
ImU32 selection_colour() { return ImGui::GetColorU32(ImGuiCol_HeaderActive); }

namespace {

constexpr float FIELD_WIDTH = 150.0f;
constexpr float SWATCH = 22.0f;

bool blank(const std::string& s) { return kavelon_base::trim_white_space(s).empty(); }

// Makes a tag from the draft name and colour. A refusal leaves the typed name in place beside the
// error, so it can be corrected; success clears both but keeps the colour for the next tag.
void create_from_draft(KavelonApp& app) {
    kavelon_tags::TagWindowState& state = app.windows.tag_window;
    // The disabled button does not stop Enter in the name field, so a blank name has to be turned
    // away here as well.
    if (blank(state.new_name)) return;
    auto made = app.catalogue.tags.create_tag(state.draft_tag_name(), state.new_color);
    if (!made) {
        state.error = made.error().message();
        return;
    }
    state.new_name.clear();
    state.error.reset();
}

void new_tag_row(KavelonApp& app) {
    kavelon_tags::TagWindowState& state = app.windows.tag_window;
    // A selected folder counts only while the tree is in effect. The dereferences of
    // selected_folder below rely on this test.
    const bool in_folder = state.selected_folder && state.tree_in_effect();
    if (in_folder) {
        ImGui::AlignTextToFramePadding();
        ImGui::TextDisabled("%s/", state.selected_folder->c_str());
        ImGui::SameLine();
    }
    const std::string hint =
        in_folder ? i18n::tr_format(k::new_tag_in_arg0, {{"arg0", i18n::Arg::text(*state.selected_folder)}})
                  : text(k::new_tag);
    ImGui::SetNextItemWidth(FIELD_WIDTH);
    const bool entered = ImGui::InputTextWithHint("##kavelon_tag_new_name", hint.c_str(), &state.new_name,
                                                  ImGuiInputTextFlags_EnterReturnsTrue);
    ImGui::SameLine();
    // Tested after the field is drawn, so the button follows what was typed in this same frame.
    ImGui::BeginDisabled(blank(state.new_name));
    // ImGui takes the id from "###" onwards, so the button stays the same item when the language
    // changes its label.
    const bool clicked = ImGui::Button((text(k::create_533) + "###kavelon_tag_create").c_str());
    ImGui::EndDisabled();
    if (clicked || entered) create_from_draft(app);
}

// Two upper-case digits for each channel: 10, 0, 255 gives "#0A00FF".
std::string hex(TagColor c) { return fmt::format("#{:02X}{:02X}{:02X}", c.r, c.g, c.b); }

void colour_row(kavelon_tags::TagWindowState& state) {
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(text(k::color_label).c_str());
    // The content region is relative to the window, so the window's position is added to compare
    // it with the cursor's screen position.
    const float right = ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x;
    for (std::size_t i = 0; i < kavelon_tags::NEW_TAG_PALETTE.size(); ++i) {
        const TagColor c = kavelon_tags::NEW_TAG_PALETTE[i];
        ImGui::SameLine();
        // NewLine undoes the SameLine above when the swatch would cross the right edge. With the
        // edge at 300, a swatch starting at 280 would end at 302 and so goes to the next line.
        if (ImGui::GetCursorScreenPos().x + SWATCH > right) ImGui::NewLine();
        const ImVec4 fill(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, 1.0f);
        const std::string id = "##kavelon_palette_" + std::to_string(i);
        // ImGui's own tooltip and colour dragging are turned off; the hex tooltip below takes the
        // place of the first.
        constexpr ImGuiColorEditFlags FLAGS = ImGuiColorEditFlags_NoTooltip | ImGuiColorEditFlags_NoDragDrop;
        if (ImGui::ColorButton(id.c_str(), fill, FLAGS, ImVec2(SWATCH, SWATCH))) state.new_color = c;
        if (ImGui::IsItemHovered()) kavelon_ui::tooltip(hex(c));
        // Compared after the click is handled, so a newly picked swatch is outlined in the same
        // frame. A current colour that is not in the palette leaves every swatch without an
        // outline.
        if (c == state.new_color) {
            ImGui::GetWindowDrawList()->AddRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax(),
                                                selection_colour(), 0.0f, 0, 2.0f);
        }
    }
}

void search_row(kavelon_tags::TagWindowState& state) {
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(text(k::search_label).c_str());
    ImGui::SameLine();
    ImGui::SetNextItemWidth(FIELD_WIDTH);
    ImGui::InputTextWithHint("##kavelon_tag_search", text(k::filter_by_name).c_str(), &state.filter);
    // The count and the reset button belong to the tags picked as gallery filter, not to the
    // search text, so they show only when some are picked. Reset likewise leaves the search text
    // alone.
    if (state.selected.empty()) return;
    ImGui::SameLine();
    const auto count = static_cast<std::int64_t>(state.selected.size());
    ImGui::TextUnformatted(i18n::tr_format(k::in_filter_arg0, {{"arg0", i18n::Arg::integer(count)}}).c_str());
    ImGui::SameLine();
    if (ImGui::Button((text(k::reset_482) + "###kavelon_tag_filter_reset").c_str())) state.selected.clear();
}

void view_row(kavelon_tags::TagWindowState& state) {
    // Checkbox gives true on a change and has already written the new value, so the folder is
    // dropped only when export order is switched on.
    if (ImGui::Checkbox((text(k::export_order) + "###kavelon_tag_export_order").c_str(),
                        &state.export_order) &&
        state.export_order) {
        state.selected_folder.reset();
    }
    // Export order is shown flat, so the tree and list switches are hidden. state.tree keeps its
    // value and applies again once export order is off.
    if (state.export_order) return;
    // The switches wrap where the window is narrow, as it is at first in
    // Russian.
    sort_row::RowFlow flow;
    flow.next(0.0f);
    flow.separator();
    for (const bool tree : {true, false}) {
        const std::string label =
            text(tree ? k::tree : k::list) + (tree ? "###kavelon_tag_tree" : "###kavelon_tag_flat");
        flow.next(sort_row::RowFlow::checkbox_width(label.c_str()));
        // Clicking the view already shown changes nothing; without the second test it would drop
        // the selected folder.
        if (ImGui::RadioButton(label.c_str(), state.tree == tree) && state.tree != tree) {
            state.tree = tree;
            state.selected_folder.reset();
        }
    }
}

// Draws the list; gives the width the window needs to show its widest row
// whole, its scroll bar and the window's padding included.
float draw_rows(KavelonApp& app, const std::vector<kavelon_tags::TagTreeRow>& rows, RowRequests& requests) {
    kavelon_tags::TagWindowState& state = app.windows.tag_window;
    const std::set<kavelon_domain::PhotoId> checked(app.selection.checked.begin(),
                                                    app.selection.checked.end());
    const std::vector<kavelon_domain::PhotoId> targets =
        kavelon_tags::TagOperations::tag_target_ids(checked, app.selection.comparison);
    const auto& ops = app.catalogue.tags;
    // The context refers to targets and the state without owning them, so it must not outlive this
    // call.
    const RowContext context{state, app.windows.pending_tag_delete, targets, [&](const TagId& tag) {
                                 // all_of gives true for an empty target list, so whoever calls
                                 // this has to test for no targets first.
                                 return std::all_of(targets.begin(), targets.end(), [&](const auto& photo) {
                                     return ops.tag_assigned(photo, tag);
                                 });
                             }};
    // The list grows with its rows up to the limit. With rows 24 high, 5 rows take 120, while 20
    // would take 480 and are held at 260 with scrolling.
    const float height =
        std::min(LIST_MAX_HEIGHT, static_cast<float>(rows.size()) * ImGui::GetFrameHeightWithSpacing());
    float needed = 0.0f;
    if (ImGui::BeginChild(LIST_ID, ImVec2(0.0f, height))) {
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const kavelon_tags::TagTreeRow& row = rows[i];
            // The tag is dereferenced in the other two branches, so a row without one is drawn as
            // a folder.
            if (row.is_folder || !row.tag) {
                folder_row(row, state);
            } else if (state.renaming && state.renaming->first == row.tag->id) {
                rename_row(row, state, requests);
            } else {
                tag_row(row, i, context, requests);
            }
        }
        const ImGuiWindow* list = ImGui::GetCurrentWindow();
        const ImGuiStyle& style = ImGui::GetStyle();
        // Measured after the rows, while the child is still current. Rows 300 wide, a scroll bar
        // of 14, padding of 8 and a border of 1 give 300 + 14 + 2 * 9 + 1 = 333. If the child is
        // clipped away, needed stays 0.
        needed = list->DC.CursorMaxPos.x - list->DC.CursorStartPos.x + list->ScrollbarSizes.x +
                 2.0f * (style.WindowPadding.x + style.WindowBorderSize) + 1.0f;
    }
    // EndChild is due even when BeginChild gave false, unlike the end calls of tables and popups.
    ImGui::EndChild();
    // A window taller than the screen scrolls, and its bar takes room too.
    return needed + ImGui::GetCurrentWindow()->ScrollbarSizes.x;
}

// In the Part's order, each at most once.
void carry_out(KavelonApp& app, RowRequests& requests) {
    kavelon_tags::TagWindowState& state = app.windows.tag_window;
    auto& ops = app.catalogue.tags;
    if (requests.rename) {
        // A refused rename leaves state.renaming set, so the row stays in edit mode with the typed
        // name and the error shows above the list.
        if (auto renamed = ops.rename_tag(requests.rename->first, requests.rename->second); renamed) {
            state.renaming.reset();
            state.error.reset();
        } else {
            state.error = renamed.error().message();
        }
    }
    if (requests.toggle_on_targets) {
        const std::set<kavelon_domain::PhotoId> checked(app.selection.checked.begin(),
                                                        app.selection.checked.end());
        ops.toggle_tag_on_selection(*requests.toggle_on_targets, kavelon_tags::TagOperations::tag_target_ids(
                                                                     checked, app.selection.comparison));
    }
    if (requests.recolor) ops.recolor_tag(requests.recolor->first, requests.recolor->second);
    if (requests.step) ops.move_tag(requests.step->first, requests.step->second);
    if (requests.move_to) ops.move_tag_to(requests.move_to->first, requests.move_to->second);
    if (requests.exported) ops.set_tag_exported(requests.exported->first, requests.exported->second);
    // Deletion comes last, so no other request of the frame is applied to a tag already deleted
    // here. The pending question is dropped with it.
    if (requests.remove) {
        ops.delete_tag(*requests.remove);
        app.windows.pending_tag_delete.reset();
    }
}

}  // namespace

}  // namespace tag_window

std::string TagWindow::title() const { return tag_window::text(i18n::keys::tags); }

bool& TagWindow::open_flag(KavelonApp& app) const { return app.windows.tag_window.open; }

// Gives the rows for the current catalogue and view, building them only when a part of the cache
// key differs. The reference points into listing_ and holds until the next rebuild.
const std::vector<kavelon_tags::TagTreeRow>& TagWindow::listed_rows(const KavelonApp& app) {
    const kavelon_tags::TagWindowState& state = app.windows.tag_window;
    const auto& catalog = app.catalogue.tags.catalog();
    const bool tree = state.tree_in_effect();
    if (listing_ && listing_->revision == catalog.revision() && listing_->filter == state.filter &&
        listing_->export_order == state.export_order && listing_->tree == tree &&
        (!tree || listing_->collapsed == state.collapsed)) {
        return listing_->rows;
    }
    const std::vector<kavelon_domain::Tag> tags = kavelon_tags::filter_tags(
        state.export_order ? catalog.tags_by_order() : catalog.tags(), state.filter);
    auto rows =
        tree ? kavelon_tags::TagTree::build(tags).rows(state.collapsed) : kavelon_tags::flat_rows(tags);
    // The values follow the order of Listing's fields, as aggregate initialisation needs; the
    // first five are the key compared above.
    listing_ =
        Listing{catalog.revision(), state.filter, state.export_order, tree, state.collapsed, std::move(rows)};
    return listing_->rows;
}

void TagWindow::contents(KavelonApp& app, kavelon_ui::UiContext&) {
    using namespace tag_window;
    if (ImGui::IsWindowAppearing()) ImGui::SetWindowFocus();
    kavelon_tags::TagWindowState& state = app.windows.tag_window;
    new_tag_row(app);
    colour_row(state);
    if (state.error) ImGui::TextColored(error_text(), "%s", state.error->str().c_str());
    ImGui::Separator();
    search_row(state);
    ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
    widgets::wrapped(text(i18n::keys::click_to_filter_ctrl_click_for_several));
    ImGui::PopStyleColor();
    // Drawn before the rows are listed, so a changed view or search text already applies in this
    // frame.
    view_row(state);
    // Carrying out the requests leaves the listing alone until next frame.
    const std::vector<kavelon_tags::TagTreeRow>& rows = listed_rows(app);
    if (rows.empty()) {
        ImGui::TextDisabled("%s", text(i18n::keys::no_tags_found).c_str());
        // An empty list needs no room, so the width left from earlier rows must not go on holding
        // the window wide.
        rows_width_ = 0.0f;
        return;
    }
    RowRequests requests;
    rows_width_ = draw_rows(app, rows, requests);
    carry_out(app, requests);
}

void KavelonApp::open_tag_window() { windows.tag_window.open = true; }

void KavelonApp::toggle_tag_window() { windows.tag_window.open = !windows.tag_window.open; }

}  // namespace kavelon_app
