// The rows of the shortcuts table. Only the rows in view are laid out;
// every row is one fixed height, so the scroll range is known without them.

#include <algorithm>
#include <array>
#include <cfloat>

#include <imgui_internal.h>

#include "kavelon_i18n/keys.hpp"
#include "windows/shortcuts_window.hpp"
#include "kavelon_ui/tooltip.hpp"

namespace kavelon_app::shortcuts {

namespace {

namespace k = i18n::keys;
using kavelon_settings::Trigger;

// Kept free at the right end of a cell, so that clipped text does not touch the next column.
constexpr float CELL_GAP = 6.0f;
constexpr float CAP_GAP = 4.0f;

std::string text(i18n::Key key) { return std::string(i18n::tr(key)); }

// The screen rectangle of one column in one row; its height is the fixed ROW_HEIGHT, so only the
// width is stored.
struct Cell {
    ImVec2 min;
    float width = 0.0f;

    [[nodiscard]] ImVec2 max() const { return {min.x + width, min.y + ROW_HEIGHT}; }
    // The window test comes first, so a cell covered by another window, such as the conflict
    // window, shows no hover text.
    [[nodiscard]] bool hovered() const { return ImGui::IsWindowHovered() && ImGui::IsMouseHoveringRect(min, max()); }
    [[nodiscard]] float text_y() const { return min.y + (ROW_HEIGHT - ImGui::GetTextLineHeight()) * 0.5f; }
};

struct TextStyle {
    bool dim = false;
    bool bold = false;
};

// Clipped to the cell with an ellipsis. There is one body font, so bold
// text is drawn twice, a pixel apart.
void cell_text(const Cell& cell, std::string_view label, TextStyle style = {}) {
    ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetColorU32(style.dim ? ImGuiCol_TextDisabled : ImGuiCol_Text));
    const float right = cell.min.x + cell.width - CELL_GAP;
    for (int pass = 0; pass < (style.bold ? 2 : 1); ++pass) {
        const ImVec2 at(cell.min.x + static_cast<float>(pass), cell.text_y());
        // The label is passed as a begin and an end pointer, so the string_view needs no
        // terminating zero. The null size makes ImGui measure the text itself.
        ImGui::RenderTextEllipsis(ImGui::GetWindowDrawList(), at, ImVec2(right, cell.max().y), right, right,
                                  label.data(), label.data() + label.size(), nullptr);
    }
    ImGui::PopStyleColor();
}

void hover_text(const Cell& cell, const std::string& tip) {
    if (cell.hovered()) kavelon_ui::tooltip(tip);
}

// The widths must be listed in the order in which action_row places its cells, or the titles would
// stand over the wrong columns. The position is a copy, so moving it does not affect draw_row.
void titles_row(ImVec2 at, const Columns& c) {
    const std::array<std::pair<i18n::Key, float>, 5> titles{{{k::context, c.context}, {k::command, c.command},
                                                             {k::keyboard, c.keyboard},
                                                             {k::gestures_and_menu, c.gestures},
                                                             {k::setting, c.setting}}};
    for (const auto& [key, width] : titles) {
        cell_text({at, width}, i18n::tr(key), {false, true});
        at.x += width;
    }
}

// Draws one keycap for each resolved chord, from left to right. Without chords the cell holds a
// dim sentence from missing_chord_text instead.
void keyboard_cell(const Cell& cell, Action action, const KeyBindings& bindings, ImFont* monospace) {
    const kavelon_settings::Chords chords = bindings.resolved(action);
    if (chords.empty()) {
        cell_text(cell, shortcuts::missing_chord_text(action, bindings), {true, false});
        return;
    }
    ImDrawList& draw = *ImGui::GetWindowDrawList();
    // Keycaps are drawn straight into the draw list, which knows nothing of columns, so the clip
    // rectangle is what keeps a long row of them out of the next cell. Passing true intersects it
    // with the scroll area's own clipping, and each push needs its pop.
    draw.PushClipRect(cell.min, ImVec2(cell.max().x - CELL_GAP, cell.max().y), true);
    float x = cell.min.x;
    for (const Binding& chord : chords) x += keycap(draw, ImVec2(x, cell.min.y), Binding::label(chord), monospace) + CAP_GAP;
    draw.PopClipRect();
}

// Chips that do not fit whole are left out behind an ellipsis; the cell's
// hover text names them all.
void gestures_cell(const Cell& cell, Action action, const KeyBindings& bindings) {
    ImDrawList& draw = *ImGui::GetWindowDrawList();
    const float right = cell.max().x - CELL_GAP;
    draw.PushClipRect(cell.min, ImVec2(right, cell.max().y), true);
    float x = cell.min.x;
    std::string all;
    bool cut = false;
    for (const Trigger& t : Action::triggers(action, bindings)) {
        // Key triggers are skipped because keyboard_cell already shows the chords.
        if (t.kind == Trigger::Kind::Key) continue;
        const bool menu = t.kind == Trigger::Kind::Menu;
        const std::string label(menu ? i18n::tr(k::in_menu) : i18n::tr(kavelon_settings::gesture_label(t.gesture)));
        // Collected before the cut test, so the hover text also names the chips that are not
        // drawn.
        all += (all.empty() ? "" : " \u00B7 ") + label;
        if (cut) continue;
        const float ellipsis = ImGui::CalcTextSize("\u2026").x;
        // A chip must leave room for an ellipsis behind it. With right at 200, an ellipsis 10 wide
        // and chips 60 wide, a chip at 120 ends at 180 and is drawn; the next would start at 184
        // and end at 244, past 190, so the ellipsis goes there. The first chip is drawn even when
        // it is too wide, and is then clipped, so the cell does not hold a lone ellipsis.
        if (x + chip_width(label) > right - ellipsis && x > cell.min.x) {
            draw.AddText(ImVec2(x, cell.text_y()), ImGui::GetColorU32(ImGuiCol_TextDisabled), "\u2026");
            cut = true;
            continue;
        }
        const float width = chip(draw, ImVec2(x, cell.min.y), label);
        // Only the chip's own width reacts here, and the menu chip is left out because it stands
        // for no gesture.
        if (!menu && Cell{ImVec2(x, cell.min.y), width}.hovered()) kavelon_ui::tooltip(text(k::fixed_gesture));
        x += width + CAP_GAP;
    }
    draw.PopClipRect();
    if (cut && cell.hovered()) kavelon_ui::tooltip(all);
}

// Recording wins over the stored chord, so the slot being rebound shows the prompt even while it
// still has a chord. A slot with neither shows a dash.
std::string slot_label(const ShortcutsDialog& dialog, const KeyBindings& bindings, Action action, std::size_t slot) {
    if (dialog.recording == RecordingSlot{action, slot}) return text(k::press_dots);
    if (const auto chord = slot_chord(bindings, action, slot)) return Binding::label(*chord);
    return "\u2014";
}

bool small_button(const std::string& label, const std::string& id, i18n::Key tip) {
    // The ids passed in start with "###", from which ImGui derives the widget's identity while
    // ignoring the text before it. The button therefore stays the same widget when its label
    // changes from a chord to the recording prompt.
    const bool pressed = ImGui::SmallButton((label + id).c_str());
    if (ImGui::IsItemHovered()) kavelon_ui::tooltip(text(tip));
    return pressed;
}

// Draws a record button for each slot, a reset button beside each slot that differs, and one more
// for the whole action if it has an override. Clicks are only noted in the requests, since the
// bindings are const here and are still being read for the rows below; apply carries them out
// after drawing.
void setting_cell(const Cell& cell, const ShortcutsDialog& dialog, const KeyBindings& bindings, Action action,
                  TableRequests& requests) {
    // Real buttons follow the ImGui cursor, unlike the other cells, which are painted at given
    // positions. The cursor must therefore be moved into the cell first.
    ImGui::SetCursorScreenPos(ImVec2(cell.min.x, cell.text_y()));
    for (std::size_t slot = 0; slot < kavelon_settings::MAX_SLOTS; ++slot) {
        if (slot > 0) ImGui::SameLine();
        if (small_button(slot_label(dialog, bindings, action, slot), slot_button_id(action, slot), k::rebind)) {
            requests.record = RecordingSlot{action, slot};
        }
        if (!slot_differs(bindings, action, slot)) continue;
        ImGui::SameLine(0.0f, 2.0f);
        if (small_button("\u00D7", slot_reset_id(action, slot), k::reset_shortcut)) {
            requests.reset_slot = RecordingSlot{action, slot};
        }
    }
    if (!has_override(bindings, action)) return;
    ImGui::SameLine();
    if (small_button("\u21BA", action_reset_id(action), k::reset_shortcut)) requests.reset_action = action;
}

// Places the five cells from left to right, each starting where the widths before it end. The
// command is dimmed when the action is not available in the current view, but its setting cell
// still works, so it can be rebound from anywhere.
void action_row(ImVec2 at, const Columns& c, const ShortcutsDialog& dialog, const KeyBindings& bindings,
                kavelon_domain::AppState view, ImFont* monospace, Action action, TableRequests& requests) {
    const std::string contexts = context_labels(action);
    const Cell context{at, c.context};
    cell_text(context, contexts, {true, false});
    hover_text(context, contexts);
    const Cell command{ImVec2(at.x + c.context, at.y), c.command};
    cell_text(command, i18n::tr(Action::description(action)), {!Action::available_in(action, view), false});
    if (command.hovered()) kavelon_ui::tooltip(action_tooltip(action, bindings, view));
    const float keys_x = command.min.x + c.command;
    keyboard_cell({ImVec2(keys_x, at.y), c.keyboard}, action, bindings, monospace);
    gestures_cell({ImVec2(keys_x + c.keyboard, at.y), c.gestures}, action, bindings);
    setting_cell({ImVec2(keys_x + c.keyboard + c.gestures, at.y), c.setting}, dialog, bindings, action, requests);
}

void gesture_row(ImVec2 at, const Columns& c, const GestureRow& g) {
    cell_text({at, c.gesture_label}, gesture_row_label(g), {true, false});
    // A gesture row has two cells only: the description takes all the width behind the label,
    // across the action columns.
    const Cell description{ImVec2(at.x + c.gesture_label, at.y), c.total() - c.gesture_label};
    cell_text(description, i18n::tr(g.description));
    hover_text(description, text(k::fixed_gesture));
}

void draw_row(const Row& row, const Columns& c, const ShortcutsDialog& dialog, const KeyBindings& bindings,
              kavelon_domain::AppState view, ImFont* monospace, TableRequests& requests) {
    const ImVec2 at = ImGui::GetCursorScreenPos();
    switch (row.kind) {
        case Row::Kind::Titles:
            titles_row(at, c);
            break;
        case Row::Kind::Heading:
            cell_text({at, c.context + c.command}, i18n::tr(kavelon_settings::group_label(row.group)), {false, true});
            break;
        case Row::Kind::GesturesHeading:
            cell_text({at, c.context + c.command}, i18n::tr(k::mouse_and_gestures), {false, true});
            break;
        case Row::Kind::Action:
            action_row(at, c, dialog, bindings, view, monospace, row.action, requests);
            break;
        case Row::Kind::Gesture:
            gesture_row(at, c, GESTURES[row.gesture]);
            break;
    }
    // The buttons of a setting cell leave the cursor at a place that depends on the row. Going
    // back to the start and submitting one Dummy makes each kind of row advance by the same
    // height, which the clipper in draw_table counts on; without it the rows would drift from
    // their scroll positions.
    ImGui::SetCursorScreenPos(at);
    ImGui::Dummy(ImVec2(c.total(), ROW_HEIGHT));
}

// Measures all gestures, not just the rows that match, so the label column keeps its width while
// the user types a query.
float widest_gesture_label() {
    float widest = 0.0f;
    for (const GestureRow& g : GESTURES) {
        const std::string_view label = gesture_row_label(g);
        widest = std::max(widest, ImGui::CalcTextSize(label.data(), label.data() + label.size()).x);
    }
    return widest;
}

}  // namespace

void draw_table(const std::vector<Row>& rows, const ShortcutsDialog& dialog, const KeyBindings& bindings,
                kavelon_domain::AppState view, ImFont* monospace, TableRequests& requests) {
    const Columns columns = Columns::for_width(ImGui::GetContentRegionAvail().x, widest_gesture_label());
    ImGuiListClipper clipper;
    // The step is the row height plus the item spacing that ImGui adds after each Dummy. Both
    // parts are needed, or the clipper would pick the wrong rows when scrolled far down.
    clipper.Begin(static_cast<int>(rows.size()), ROW_HEIGHT + ImGui::GetStyle().ItemSpacing.y);
    while (clipper.Step()) {
        for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
            draw_row(rows[static_cast<std::size_t>(i)], columns, dialog, bindings, view, monospace, requests);
        }
    }
    clipper.End();
}

// The box is the text plus 6 pixels at each side and 1 above and below, centred in the row: a
// label 20 wide gives a box of 32, which is returned so that the caller can place the next one. A
// null monospace font falls back to the current font.
float keycap(ImDrawList& draw, ImVec2 pos, std::string_view label, ImFont* monospace) {
    ImFont* font = monospace ? monospace : ImGui::GetFont();
    const float size = ImGui::GetFontSize();
    const ImVec2 extent = font->CalcTextSizeA(size, FLT_MAX, 0.0f, label.data(), label.data() + label.size());
    const ImVec2 box(extent.x + 12.0f, extent.y + 2.0f);
    const ImVec2 min(pos.x, pos.y + (ROW_HEIGHT - box.y) * 0.5f);
    const ImVec2 max(min.x + box.x, min.y + box.y);
    draw.AddRectFilled(min, max, ImGui::GetColorU32(ImGuiCol_FrameBg), 3.0f);
    draw.AddRect(min, max, ImGui::GetColorU32(ImGuiCol_Border), 3.0f, ImDrawFlags_None, 1.0f);
    draw.AddText(font, size, ImVec2(min.x + 6.0f, min.y + 1.0f), ImGui::GetColorU32(ImGuiCol_Text), label.data(),
                 label.data() + label.size());
    return box.x;
}

// Used both by the fit test in gestures_cell and by chip itself, so the width tested is the width
// drawn.
float chip_width(std::string_view label) { return ImGui::CalcTextSize(label.data(), label.data() + label.size()).x + 12.0f; }

float chip(ImDrawList& draw, ImVec2 pos, std::string_view label) {
    const ImVec2 extent = ImGui::CalcTextSize(label.data(), label.data() + label.size());
    const ImVec2 box(chip_width(label), extent.y + 4.0f);
    const ImVec2 min(pos.x, pos.y + (ROW_HEIGHT - box.y) * 0.5f);
    draw.AddRectFilled(min, ImVec2(min.x + box.x, min.y + box.y), ImGui::GetColorU32(ImGuiCol_Header, 0.45f), 4.0f);
    draw.AddText(ImVec2(min.x + 6.0f, min.y + 2.0f), ImGui::GetColorU32(ImGuiCol_Text), label.data(),
                 label.data() + label.size());
    return box.x;
}

// Built from the action's id and not from its translated name. The differing prefixes keep the
// buttons of one row apart, and the slot number keeps its slots apart.
std::string slot_button_id(Action action, std::size_t slot) {
    return "###slot_" + std::string(Action::id(action)) + "_" + std::to_string(slot);
}

std::string slot_reset_id(Action action, std::size_t slot) {
    return "###unset_" + std::string(Action::id(action)) + "_" + std::to_string(slot);
}

std::string action_reset_id(Action action) { return "###reset_" + std::string(Action::id(action)); }

}  // namespace kavelon_app::shortcuts
