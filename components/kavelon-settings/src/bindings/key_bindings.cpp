/*
 * Lays the user's key overrides over the default chords of the action table and answers from the
 * result. Overrides are a sparse list matched by action id: an action without an entry uses its
 * defaults, and an entry changes them slot by slot. Key presses, hints and trigger lists all go
 * through resolved, so they agree on which chords count. Edits go through set_slot, which ends by
 * dropping whatever says no more than the defaults. A separate helper reads the digit keys as zoom
 * levels, outside the overrides.
 */
#include "kavelon_settings/key_bindings.hpp"

#include <algorithm>

namespace kavelon_settings {

// The first entry with the id wins. The pointer refers into overrides_, so it must not be kept
// across a call that adds or removes entries.
const ActionOverride* KeyBindings::find(Action action) const {
    const std::string_view id = Action::id(action);
    for (const ActionOverride& entry : overrides_) {
        if (entry.id == id) return &entry;
    }
    return nullptr;
}

// Works position by position. If gallery.mark_rejected has its first slot cleared and nothing more
// stored, Delete is gone but Backspace from the second slot stays. Stored slots from MAX_SLOTS on
// are not looked at.
Chords KeyBindings::resolved(Action action) const {
    const ActionOverride* entry = find(action);
    const std::span<const Binding> defaults = Action::defaults(action);
    Chords out;
    for (std::size_t i = 0; i < MAX_SLOTS; ++i) {
        const Slot slot = entry && i < entry->slots.size() ? entry->slots[i] : Slot::Default;
        switch (slot.kind) {
            case Slot::Kind::Default:
                if (i < defaults.size()) out.push(defaults[i]);
                break;
            case Slot::Kind::Cleared:
                break;
            case Slot::Kind::Chord:
                out.push(slot.chord);
                break;
        }
    }
    return out;
}

// The modifiers are those each press carried: when a chord is typed quickly,
// its modifier can be down and up again within one frame, and the state at
// the frame's end would miss it.
bool KeyBindings::pressed(Action action, const KeyInput& input) const {
    if (input.presses.empty()) return false;
    for (const Binding& chord : resolved(action)) {
        for (const KeyPress& press : input.presses) {
            // "+" on the main row is Shift and "=" on most layouts.
            const bool typed_plus = press.key == Key::Equals && press.mods.shift && chord.key == Key::Plus;
            // A shifted "=" goes on here only for a Plus chord; for an Equals chord it is compared
            // as an ordinary press with Shift.
            if (press.key != chord.key && !typed_plus) continue;
            // Command counts as Ctrl, so a Ctrl chord also fires with the Command key.
            const bool ctrl = press.mods.ctrl || press.mods.command;
            // Shift has already been used to type the "+", so it is taken out; otherwise the plain
            // Plus chord of viewer.zoom_in would not match. Modifiers must match exactly: Ctrl+A
            // does not fire an action bound to A.
            const bool shift = press.mods.shift && !typed_plus;
            if (chord.ctrl == ctrl && chord.shift == shift && chord.alt == press.mods.alt) return true;
        }
    }
    return false;
}

// May append an empty entry, so a caller should fill it and then call compact, as set_slot does.
ActionOverride& KeyBindings::entry_mut(Action action) {
    const std::string_view id = Action::id(action);
    for (ActionOverride& entry : overrides_) {
        if (entry.id == id) return entry;
    }
    return overrides_.emplace_back(ActionOverride{std::string(id), {}});
}

void KeyBindings::set_slot(Action action, std::size_t index, Slot slot) {
    ActionOverride& entry = entry_mut(action);
    // Slots before the index are filled with Default, so setting only the second chord leaves the
    // first as it was.
    if (entry.slots.size() < index + 1) entry.slots.resize(index + 1, Slot::Default);
    entry.slots[index] = slot;
    compact(action);
}

// Only trailing defaults go, because the position of a slot carries meaning: {Cleared, Default}
// shrinks to {Cleared}, but {Default, Cleared} stays whole. An entry with no slots left is erased,
// which also invalidates references into overrides_.
void KeyBindings::compact(Action action) {
    const std::string_view id = Action::id(action);
    const auto it = std::ranges::find(overrides_, id, &ActionOverride::id);
    if (it == overrides_.end()) return;
    while (!it->slots.empty() && it->slots.back() == Slot::Default) it->slots.pop_back();
    if (it->slots.empty()) overrides_.erase(it);
}

// Removes every entry with the id, not just the first. The id view points into the action table,
// so erasing entries does not touch it.
void KeyBindings::reset(Action action) {
    const std::string_view id = Action::id(action);
    std::erase_if(overrides_, [&](const ActionOverride& entry) { return entry.id == id; });
}

namespace keybindings {

// Unchanged gallery.mark_rejected gives "Delete, Backspace"; an action with all its slots cleared
// gives an empty string.
std::string hint(const KeyBindings& bindings, Action action) {
    std::string out;
    for (const Binding& chord : bindings.resolved(action)) {
        if (!out.empty()) out += ", ";
        out += Binding::label(chord);
    }
    return out;
}

}  // namespace keybindings

namespace gestures {

// Digit 1 gives 100, 9 gives 900 and 0, being last in the list, gives 1000. Held Ctrl, Command or
// Alt turns it off, while Shift does not; if several digits are pressed, the earliest in the list
// wins.
std::optional<std::uint32_t> zoom_level(const KeyInput& input) {
    if (input.held.ctrl || input.held.command || input.held.alt) return std::nullopt;
    static constexpr std::array<Key, 10> DIGITS{Key::Num1, Key::Num2, Key::Num3, Key::Num4, Key::Num5,
                                                Key::Num6, Key::Num7, Key::Num8, Key::Num9, Key::Num0};
    for (std::size_t i = 0; i < DIGITS.size(); ++i) {
        if (input.key_pressed(DIGITS[i])) return static_cast<std::uint32_t>((i + 1) * 100);
    }
    return std::nullopt;
}

}  // namespace gestures

// The order is fixed: chords, then gestures, then the menu entry.
std::vector<Trigger> Action::triggers(Action action, const KeyBindings& bindings) {
    std::vector<Trigger> out;
    for (const Binding& chord : bindings.resolved(action)) out.push_back(Trigger::key(chord));
    const auto gestures = mouse_gestures(action);
    out.insert(out.end(), gestures.begin(), gestures.end());
    if (in_context_menu(action)) out.push_back(Trigger::menu());
    return out;
}

}  // namespace kavelon_settings
