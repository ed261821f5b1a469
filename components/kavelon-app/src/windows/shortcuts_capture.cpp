// What a key pressed while a chord is recorded does, and the conflict
// window's answers.

#include "kavelon_app/windows/shortcuts_dialog.hpp"

#include "kavelon_i18n/keys.hpp"

namespace kavelon_app {

namespace {

using kavelon_settings::Key;
using kavelon_settings::KeyPress;
using kavelon_settings::Slot;
namespace k = i18n::keys;

// Chords the desktop or the text fields keep for themselves; with Shift or
// Alt held they are ordinary chords.
bool reserved(const Binding& chord) {
    // Ctrl+Shift+C is therefore free, while Ctrl+C is refused. Tab is refused with or without
    // Ctrl.
    if (chord.shift || chord.alt) return false;
    if (chord.key == Key::Tab) return true;
    return chord.ctrl && (chord.key == Key::C || chord.key == Key::V || chord.key == Key::X);
}

// The flag tells the caller whether the bindings were altered, apart from the message to show.
ShortcutsOutcome say(i18n::Key key, bool changed = false) { return {i18n::Message(key), changed}; }

}  // namespace

void ShortcutsDialog::open_window() {
    open = true;
    focus_search = true;
}

void ShortcutsDialog::close() {
    open = false;
    // Both are dropped, so a window opened again neither records the next key nor shows an old
    // conflict.
    recording.reset();
    pending_conflict.reset();
}

ShortcutsOutcome ShortcutsDialog::capture(std::span<const KeyPress> presses, KeyBindings& bindings) {
    // An empty frame leaves the recording running.
    if (!recording || presses.empty()) return {};
    // Copied out first, because the reset below destroys the stored slot. From there on the
    // recording is over, whatever the key turns out to be; further presses of the same frame are
    // ignored.
    const RecordingSlot target = *recording;
    const KeyPress& press = presses.front();
    recording.reset();
    // Tested before the modifiers are looked at, so neither Backspace nor Escape can become part
    // of a chord. Cleared leaves the slot empty, whereas Default would bring the built-in chord
    // back.
    if (press.key == Key::Backspace) {
        bindings.set_slot(target.action, target.slot, Slot::Cleared);
        return say(k::shortcut_reset, true);
    }
    if (press.key == Key::Escape) return {};
    if (!kavelon_settings::keys::key_code(press.key)) return say(k::this_key_is_not_supported);
    // Command counts as Ctrl, so Command+K and Ctrl+K are recorded as the same chord.
    const Binding chord{press.mods.ctrl || press.mods.command, press.mods.shift, press.mods.alt, press.key};
    if (reserved(chord)) return say(k::this_shortcut_is_reserved_by_the_system);
    // The other slot of the same action: 1 - 0 is 1 and 1 - 1 is 0, so this relies on slots
    // numbered 0 and 1. An empty slot compares unequal to the chord.
    if (shortcuts::slot_chord(bindings, target.action, 1 - target.slot) == chord) return say(k::shortcut_conflict);
    if (const auto other = bindings.conflict(target.action, chord)) {
        // Nothing is bound yet. The chord waits here until replace, back_to_recording or
        // cancel_conflict settles it.
        pending_conflict = PendingConflict{target.slot, target.action, *other, chord};
        return {};
    }
    bindings.set_slot(target.action, target.slot, Slot::Chord(chord));
    return say(k::shortcut_reassigned, true);
}

ShortcutsOutcome ShortcutsDialog::replace(KeyBindings& bindings) {
    if (!pending_conflict) return {};
    const PendingConflict c = *pending_conflict;
    pending_conflict.reset();
    bindings.set_slot(c.action, c.slot, Slot::Chord(c.chord));
    for (std::size_t slot = 0; slot < kavelon_settings::MAX_SLOTS; ++slot) {
        // slot_chord includes built-in defaults, so a chord the other action holds by default is
        // found too, and Cleared is stored over it. The loop goes on after a match, as more than
        // one slot may hold the chord.
        if (shortcuts::slot_chord(bindings, c.other, slot) == c.chord) bindings.set_slot(c.other, slot, Slot::Cleared);
    }
    return say(k::shortcut_reassigned, true);
}

void ShortcutsDialog::back_to_recording() {
    if (!pending_conflict) return;
    // Read before the reset below, and aimed at the same action and slot as the first attempt.
    recording = RecordingSlot{pending_conflict->action, pending_conflict->slot};
    pending_conflict.reset();
}

void ShortcutsDialog::cancel_conflict() { pending_conflict.reset(); }

namespace shortcuts {

Slot slot_of(const KeyBindings& bindings, Action action, std::size_t slot) {
    const std::string_view id = Action::id(action);
    for (const kavelon_settings::ActionOverride& entry : bindings.overrides()) {
        // An entry may list fewer slots than are asked for; with one slot stored, slot 1 reads as
        // Default.
        if (entry.id == id) return slot < entry.slots.size() ? entry.slots[slot] : Slot::Default;
    }
    return Slot::Default;
}

// The chord in effect: a stored one wins, a cleared slot has none, and an untouched slot falls
// back to the action's defaults, if they reach that far.
std::optional<Binding> slot_chord(const KeyBindings& bindings, Action action, std::size_t slot) {
    const Slot stored = slot_of(bindings, action, slot);
    switch (stored.kind) {
        case Slot::Kind::Chord:
            return stored.chord;
        case Slot::Kind::Cleared:
            return std::nullopt;
        case Slot::Kind::Default:
            break;
    }
    const std::span<const Binding> defaults = Action::defaults(action);
    if (slot < defaults.size()) return defaults[slot];
    return std::nullopt;
}

bool slot_differs(const KeyBindings& bindings, Action action, std::size_t slot) {
    const Slot stored = slot_of(bindings, action, slot);
    if (stored.kind == Slot::Kind::Default) return false;
    // Counts as different even where the action has no default for this slot.
    if (stored.kind == Slot::Kind::Cleared) return true;
    const std::span<const Binding> defaults = Action::defaults(action);
    // A stored chord equal to the default is no difference; one in a slot beyond the defaults is.
    return slot >= defaults.size() || defaults[slot] != stored.chord;
}

// Asks whether an entry exists, not what it holds, so it can be true while slot_differs is false
// for each slot.
bool has_override(const KeyBindings& bindings, Action action) {
    const std::string_view id = Action::id(action);
    for (const kavelon_settings::ActionOverride& entry : bindings.overrides()) {
        if (entry.id == id) return true;
    }
    return false;
}

}  // namespace shortcuts

}  // namespace kavelon_app
