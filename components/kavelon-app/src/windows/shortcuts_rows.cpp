// The table's rows for a query and a filter. Every text is lower-cased
// afresh each frame, so a change of language needs nothing else.

#include <algorithm>

#include "kavelon_app/windows/shortcuts_dialog.hpp"
#include "kavelon_base/unicode.hpp"
#include "kavelon_i18n/keys.hpp"

namespace kavelon_app {

namespace {

using kavelon_settings::GestureKind;
namespace k = i18n::keys;

// Tests texts against the trimmed, lower-cased query, reusing one buffer.
class Matcher {
public:
    // Trimming and lower-casing happen once per Matcher, so a query made up only of white space
    // ends as an empty needle and counts as no query at all.
    explicit Matcher(std::string_view query) : needle_(kavelon_base::to_lower(kavelon_base::trim_white_space(query))) {}

    // Lets callers skip composing, translating and lower-casing texts when there is nothing to
    // search for. The call operator would also say yes then, since an empty needle is found at
    // position 0.
    [[nodiscard]] bool everything() const { return needle_.empty(); }
    bool operator()(std::string_view text) {
        kavelon_base::to_lower_into(text, lowered_);
        return lowered_.find(needle_) != std::string::npos;
    }

private:
    std::string needle_;
    std::string lowered_;
};

// Tries the texts in turn and stops at the first hit: the translated description, the keywords as
// they stand, the translated group names, then chord labels. The query is one plain substring, so
// two words match only where they stand together in a single text.
bool action_matches(Matcher& m, Action action, const KeyBindings& bindings) {
    if (m.everything() || m(i18n::tr(Action::description(action)))) return true;
    for (std::string_view word : Action::keywords(action)) {
        if (m(word)) return true;
    }
    for (Group g : Action::contexts(action)) {
        if (m(i18n::tr(kavelon_settings::group_label(g)))) return true;
    }
    for (const Binding& chord : bindings.resolved(action)) {
        if (m(Binding::label(chord))) return true;
    }
    // The default chords are searched besides the resolved ones, so an action that was rebound is
    // still found by typing its original keys.
    return std::ranges::any_of(Action::defaults(action), [&](const Binding& b) { return m(Binding::label(b)); });
}

bool gesture_matches(Matcher& m, const GestureRow& row) {
    return m.everything() || m(gesture_row_label(row)) || m(i18n::tr(row.description));
}

// Lists an action only under its first context, so the All filter, which calls this for one group
// after another, does not repeat an action that belongs to several. The contexts must not be
// empty, because front() is called on them.
void append_group(std::vector<Row>& rows, Matcher& m, Group group, const KeyBindings& bindings, bool heading) {
    bool any = false;
    for (Action action : Action::ALL) {
        if (Action::contexts(action).front() != group || !action_matches(m, action, bindings)) continue;
        // The heading waits for the first match, so a group without matches leaves no heading
        // behind.
        if (heading && !any) rows.push_back({Row::Kind::Heading, group});
        any = true;
        // Group::Global only fills the place before the action; draw_row does not read the group
        // of an Action row.
        rows.push_back({Row::Kind::Action, Group::Global, action});
    }
}

void append_gestures(std::vector<Row>& rows, Matcher& m) {
    bool any = false;
    for (std::size_t i = 0; i < GESTURES.size(); ++i) {
        if (!gesture_matches(m, GESTURES[i])) continue;
        if (!any) rows.push_back({Row::Kind::GesturesHeading});
        any = true;
        // The row carries the index into GESTURES, which draw_row uses to look the entry up again.
        // The group and the action before it are fillers.
        rows.push_back({Row::Kind::Gesture, Group::Global, Action::GallerySelect, i});
    }
}

}  // namespace

const std::array<GestureRow, 14> GESTURES{{
    {GestureKind::CtrlClick, k::add_a_frame_to_the_tag_marks},
    {GestureKind::ShiftClick, k::select_a_range_of_frames_for_tagging},
    {GestureKind::RightClick, k::view_modes_and_tags_menu},
    {GestureKind::DoubleClick, k::open_fullscreen},
    {GestureKind::MiddleClick, k::open_fullscreen},
    {GestureKind::Wheel, k::browse_frames},
    {GestureKind::ShiftWheel, k::zoom_and_pan},
    {std::nullopt, k::zoom_in_steps_100_1000},
    {GestureKind::Drag, k::zoom_and_pan},
    {GestureKind::WheelOnControl, k::adjust_the_value},
    {GestureKind::HoldCtrlShift, k::sync_view},
    {GestureKind::HoldAltShift, k::sync_crop},
    {GestureKind::HoldCtrlAlt, k::sync_edits},
    {GestureKind::HoldCtrl, k::before_after},
}};

std::string_view gesture_row_label(const GestureRow& row) {
    return row.kind ? i18n::tr(kavelon_settings::gesture_label(*row.kind)) : DIGIT_ZOOM_LABEL;
}

// The list starts with one default row for the column titles, whatever the filter. table_or_empty
// relies on this and reads a size of 1 as no match.
std::vector<Row> ShortcutsDialog::rows(const KeyBindings& bindings) const {
    Matcher m(query);
    std::vector<Row> out{Row{}};
    switch (filter.kind) {
        case Filter::Kind::All:
            for (Group g : kavelon_settings::ALL_GROUPS) append_group(out, m, g, bindings, true);
            append_gestures(out, m);
            break;
        case Filter::Kind::Group:
            append_group(out, m, filter.group, bindings, false);
            break;
        case Filter::Kind::Gestures:
            append_gestures(out, m);
            break;
    }
    return out;
}

Columns Columns::for_width(float available, float widest_gesture_label) {
    Columns c;
    // The command column takes what the other columns and 32 pixels of spare room leave over. A
    // width of 600 is treated as 720, and the column never gets narrower than 160, so the table
    // can be wider than its window.
    c.command = std::max(std::max(available, 720.0f) - c.context - c.keyboard - c.gestures - c.setting - 32.0f, 160.0f);
    c.gesture_label = std::max(84.0f, widest_gesture_label + 8.0f);
    return c;
}

}  // namespace kavelon_app
