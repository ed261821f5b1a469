#pragma once
// The keyboard shortcuts window's state and the rules it applies: which
// rows the table shows for a query and a filter, what a key pressed while
// a chord is recorded does to the bindings, and how a conflict is settled.
// Drawing lives in the window's own file; nothing here touches the toolkit.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kavelon_domain/app_state.hpp"
#include "kavelon_i18n/i18n.hpp"
#include "kavelon_i18n/message.hpp"
#include "kavelon_settings/action.hpp"
#include "kavelon_settings/key_bindings.hpp"

namespace kavelon_app {

using kavelon_settings::Action;
using kavelon_settings::Binding;
using kavelon_settings::Group;
using kavelon_settings::KeyBindings;

// Which part of the table is listed.
struct Filter {
    enum class Kind : std::uint8_t { All, Group, Gestures };

    Kind kind = Kind::All;
    Group group = Group::Global;  // Group only

    [[nodiscard]] static constexpr Filter all() { return {}; }
    [[nodiscard]] static constexpr Filter of(Group g) { return {Kind::Group, g}; }
    [[nodiscard]] static constexpr Filter gestures() { return {Kind::Gestures, Group::Global}; }

    friend constexpr bool operator==(const Filter&, const Filter&) = default;
};

// The chord position of an action that is being recorded.
struct RecordingSlot {
    Action action = Action::GallerySelect;
    std::size_t slot = 0;  // 0 or 1

    friend constexpr bool operator==(const RecordingSlot&, const RecordingSlot&) = default;
};

// A recorded chord that another action already uses, waiting for the user.
struct PendingConflict {
    std::size_t slot = 0;
    Action action = Action::GallerySelect;  // being recorded
    Action other = Action::GallerySelect;   // already uses the chord
    Binding chord{};

    friend constexpr bool operator==(const PendingConflict&, const PendingConflict&) = default;
};

// What one frame of the window reports to the frame around it.
struct ShortcutsOutcome {
    std::optional<i18n::Message> status;
    bool changed = false;  // the bindings were modified
};

// One line of the table.
struct Row {
    enum class Kind : std::uint8_t { Titles, Heading, Action, GesturesHeading, Gesture };

    Kind kind = Kind::Titles;
    Group group = Group::Global;                        // Heading
    kavelon_settings::Action action = Action::GallerySelect;  // Action
    std::size_t gesture = 0;                             // Gesture: index into GESTURES

    friend constexpr bool operator==(const Row&, const Row&) = default;
};

// A fixed mouse gesture row: the label of a gesture kind, or none for the
// digit zoom row, whose label is the same in every language.
struct GestureRow {
    std::optional<kavelon_settings::GestureKind> kind;
    i18n::Key description;
};

extern const std::array<GestureRow, 14> GESTURES;

inline constexpr std::string_view DIGIT_ZOOM_LABEL = "1 \u2026 0";

[[nodiscard]] std::string_view gesture_row_label(const GestureRow& row);

// The widths of the table's five columns for an available width.
struct Columns {
    float context = 84.0f;
    float command = 160.0f;
    float keyboard = 150.0f;
    float gestures = 148.0f;
    float setting = 176.0f;
    float gesture_label = 84.0f;

    // `widest_gesture_label`: the widest gesture label in the body font.
    [[nodiscard]] static Columns for_width(float available, float widest_gesture_label);
    [[nodiscard]] float total() const { return context + command + keyboard + gestures + setting; }
};

// The row height of every table cell.
inline constexpr float ROW_HEIGHT = 28.0f;

struct ShortcutsDialog {
    std::string query;  // kept while the window is closed
    std::optional<PendingConflict> pending_conflict;
    std::optional<RecordingSlot> recording;
    bool open = false;
    bool focus_search = false;  // the next drawn frame focuses the search field
    Filter filter;              // kept while the window is closed

    // Shows the window with the search field focused; nothing else changes.
    void open_window();
    // Hides it; a recording in progress ends and a pending conflict goes.
    void close();

    // The first key press of the frame while a chord is recorded: clears,
    // cancels, refuses, sets aside a conflict or assigns. Nothing while idle
    // or without a press.
    ShortcutsOutcome capture(std::span<const kavelon_settings::KeyPress> presses, KeyBindings& bindings);

    // The table's rows for the query and filter in the current language.
    [[nodiscard]] std::vector<Row> rows(const KeyBindings& bindings) const;

    // The conflict window's buttons; each drops the pending conflict.
    ShortcutsOutcome replace(KeyBindings& bindings);
    void back_to_recording();
    void cancel_conflict();
};

namespace shortcuts {

// The slot as stored: Default when the action has no entry or no such
// position.
[[nodiscard]] kavelon_settings::Slot slot_of(const KeyBindings& bindings, Action action, std::size_t slot);
// The chord in effect at one position, if any.
[[nodiscard]] std::optional<Binding> slot_chord(const KeyBindings& bindings, Action action, std::size_t slot);
// Whether the position holds anything but its default chord.
[[nodiscard]] bool slot_differs(const KeyBindings& bindings, Action action, std::size_t slot);
[[nodiscard]] bool has_override(const KeyBindings& bindings, Action action);

// The labels of the action's contexts joined by " / ".
[[nodiscard]] std::string context_labels(Action action);
// The command's hover text: its contexts and every trigger, and first a
// note when it cannot fire in the current view.
[[nodiscard]] std::string action_tooltip(Action action, const KeyBindings& bindings,
                                         kavelon_domain::AppState central_view);
// The conflict window's question, naming the action that holds the chord
// and the one being rebound.
[[nodiscard]] std::string conflict_text(const PendingConflict& conflict);
// The keyboard cell of an action without a chord: where its default went,
// when another action holds it.
[[nodiscard]] std::string missing_chord_text(Action action, const KeyBindings& bindings);

}  // namespace shortcuts

}  // namespace kavelon_app
