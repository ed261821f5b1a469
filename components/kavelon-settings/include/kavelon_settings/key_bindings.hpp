#pragma once
// The user's deviations from the default chords, per action and position,
// and the questions every view asks of them each frame. Stored as text
// under the `keybindings` setting (decode never fails as a whole).

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kavelon_settings/action.hpp"
#include "kavelon_settings/binding.hpp"
#include "kavelon_settings/key_input.hpp"

namespace kavelon_settings {

// One chord position of an action.
struct Slot {
    enum class Kind : std::uint8_t { Default, Cleared, Chord };

    Kind kind = Kind::Default;
    Binding chord{};  // Chord only

    static const Slot Default;  // the default chord of this position, if any
    static const Slot Cleared;  // no chord at this position
    [[nodiscard]] static constexpr Slot Chord(Binding b) { return {Kind::Chord, b}; }

    friend constexpr bool operator==(const Slot&, const Slot&) = default;
};

inline constexpr Slot Slot::Default{Slot::Kind::Default, {}};
inline constexpr Slot Slot::Cleared{Slot::Kind::Cleared, {}};

// An id this build may not know is kept and written back unchanged; only
// positions 0 and 1 take effect, further ones are only preserved.
struct ActionOverride {
    std::string id;
    std::vector<Slot> slots;

    friend bool operator==(const ActionOverride&, const ActionOverride&) = default;
};

// The effective chords of an action: at most two, kept inline.
class Chords {
public:
    constexpr void push(Binding b) {
        if (count_ < items_.size()) items_[count_++] = b;
    }
    [[nodiscard]] constexpr std::size_t size() const { return count_; }
    [[nodiscard]] constexpr bool empty() const { return count_ == 0; }
    [[nodiscard]] constexpr const Binding* begin() const { return items_.data(); }
    [[nodiscard]] constexpr const Binding* end() const { return items_.data() + count_; }
    [[nodiscard]] constexpr const Binding& operator[](std::size_t i) const { return items_[i]; }
    [[nodiscard]] constexpr bool contains(Binding b) const {
        for (const Binding& item : *this) {
            if (item == b) return true;
        }
        return false;
    }
    [[nodiscard]] std::vector<Binding> to_vector() const { return {begin(), end()}; }

private:
    std::array<Binding, MAX_SLOTS> items_{};
    std::size_t count_ = 0;
};

class KeyBindings {
public:
    KeyBindings() = default;
    explicit KeyBindings(std::vector<ActionOverride> overrides) : overrides_(std::move(overrides)) {}

    [[nodiscard]] std::span<const ActionOverride> overrides() const { return overrides_; }
    [[nodiscard]] bool empty() const { return overrides_.empty(); }

    // The chords in effect, in slot order.
    [[nodiscard]] Chords resolved(Action action) const;
    // Whether a press of one of the action's chords came this frame with
    // exactly the chord's modifiers down at that press (Ctrl or the command
    // modifier counts as Ctrl). Consumes nothing; allocates nothing.
    [[nodiscard]] bool pressed(Action action, const KeyInput& input) const;
    // The first other action that already has the chord and is read in a
    // context where `action` is read too; the application-wide keys are
    // asked first, since they take a key before any view sees it. The
    // action's own other slot is not examined.
    [[nodiscard]] std::optional<Action> conflict(Action action, Binding chord) const;

    // The action's entry, appended with no slots when absent.
    ActionOverride& entry_mut(Action action);
    // Pads with Default up to the position, stores, then compacts.
    void set_slot(Action action, std::size_t index, Slot slot);
    // Drops trailing Default slots, and the entry when none remain.
    void compact(Action action);
    // Removes every entry of the action: all defaults again.
    void reset(Action action);
    // Removes every entry, unknown ids included.
    void clear() { overrides_.clear(); }

    [[nodiscard]] static KeyBindings decode(std::string_view text);
    [[nodiscard]] static std::string encode(const KeyBindings& bindings);

    friend bool operator==(const KeyBindings&, const KeyBindings&) = default;

private:
    [[nodiscard]] const ActionOverride* find(Action action) const;

    std::vector<ActionOverride> overrides_;
};

namespace keybindings {

// The labels of the effective chords joined by ", "; empty without one.
[[nodiscard]] std::string hint(const KeyBindings& bindings, Action action);

}  // namespace keybindings

namespace gestures {

// The viewer's fixed digit zoom: 1 to 9 give 100 to 900 percent, 0 gives
// 1000; the first of 1 … 9, 0 pressed counts. None while Ctrl (or the
// command modifier) or Alt is held; Shift is ignored.
[[nodiscard]] std::optional<std::uint32_t> zoom_level(const KeyInput& input);

}  // namespace gestures

}  // namespace kavelon_settings
