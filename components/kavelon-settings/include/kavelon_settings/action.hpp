#pragma once
// Every keyboard command of the application as one value of a fixed table:
// its stored id, description, default chords, contexts, search keywords and
// fixed mouse or menu triggers. Pure functions of the action; no state.

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "kavelon_domain/app_state.hpp"
#include "kavelon_i18n/i18n.hpp"
#include "kavelon_settings/binding.hpp"

namespace kavelon_settings {

class KeyBindings;

// Where an action lives; in this order.
enum class Group : std::uint8_t { Global, Gallery, Viewer, Comparison, Dialog };

inline constexpr std::array<Group, 5> ALL_GROUPS{Group::Global, Group::Gallery, Group::Viewer,
                                                 Group::Comparison, Group::Dialog};

[[nodiscard]] i18n::Key group_label(Group group);

class GroupSet {
public:
    constexpr GroupSet() = default;
    constexpr GroupSet(std::initializer_list<Group> groups) {
        for (Group g : groups) bits_ |= bit(g);
    }
    [[nodiscard]] static constexpr GroupSet all() { return {Group::Global, Group::Gallery, Group::Viewer,
                                                            Group::Comparison, Group::Dialog}; }

    [[nodiscard]] constexpr bool contains(Group g) const { return (bits_ & bit(g)) != 0; }
    [[nodiscard]] constexpr bool intersects(GroupSet other) const { return (bits_ & other.bits_) != 0; }
    constexpr GroupSet& operator|=(GroupSet other) {
        bits_ |= other.bits_;
        return *this;
    }
    friend constexpr bool operator==(GroupSet, GroupSet) = default;

private:
    static constexpr std::uint8_t bit(Group g) { return static_cast<std::uint8_t>(1u << static_cast<unsigned>(g)); }
    std::uint8_t bits_ = 0;
};

// The fixed gestures, in this order.
enum class GestureKind : std::uint8_t {
    CtrlClick, ShiftClick, RightClick, DoubleClick, MiddleClick, Wheel, ShiftWheel, Drag, WheelOnControl,
    HoldCtrlShift, HoldAltShift, HoldCtrlAlt, HoldCtrl,
};

[[nodiscard]] i18n::Key gesture_label(GestureKind kind);

// One way an action can be set off.
struct Trigger {
    enum class Kind : std::uint8_t { Key, Mouse, TemporaryModifier, Menu };

    Kind kind = Kind::Menu;
    Binding chord{};          // Key only
    GestureKind gesture{};    // Mouse and TemporaryModifier only

    [[nodiscard]] static constexpr Trigger key(Binding b) { return {Kind::Key, b, {}}; }
    [[nodiscard]] static constexpr Trigger mouse(GestureKind g) { return {Kind::Mouse, {}, g}; }
    [[nodiscard]] static constexpr Trigger temporary_modifier(GestureKind g) {
        return {Kind::TemporaryModifier, {}, g};
    }
    [[nodiscard]] static constexpr Trigger menu() { return {Kind::Menu, {}, {}}; }

    friend constexpr bool operator==(const Trigger&, const Trigger&) = default;
};

// At most two chord positions per action.
inline constexpr std::size_t MAX_SLOTS = 2;

class Action {
public:
    enum Value : std::uint8_t {
        GallerySelect, GalleryCompare, GalleryCycleView, GalleryOpenViewer, GalleryToolbar, GalleryGroupByDay,
        GalleryMarkRejected, GalleryPrevious, GalleryNext, GalleryFirst, GalleryLast, GalleryRowUp, GalleryRowDown,
        GalleryPageUp, GalleryPageDown, GalleryClearMarks, GallerySelectAll, GalleryGoldenRatio,
        GalleryCycleEditFilter, CopyToFolder, GalleryCreateAlbum, CopyImageToClipboard, ViewHistogram, ViewExif,
        ViewerGrid, ViewerZoomIn, ViewerZoomOut, ViewerActualSize, ViewerFit, ViewerClose, CompareExit,
        CompareEditPanel, CompareRotateLeft, CompareRotateRight, CompareReset, CompareUndo, CompareRedo,
        CompareShowOriginal, ComparePanels, CompareReference, CompareDifference, CompareSyncView, CompareSyncEdits,
        CompareSyncCrop, CompareKeeper, CompareMarkRejected, CompareRemove, GlobalRoutingFolders, GlobalDemoTour,
        GallerySendToDevice, GalleryExportArchive, GlobalOpenShortcuts, GlobalExit, DialogClose,
    };
    static constexpr std::size_t COUNT = 54;

    constexpr Action(Value value) : value_(value) {}  // NOLINT: implicit by design
    constexpr operator Value() const { return value_; }

    // Every action in table order; every scan over all actions uses it.
    static const std::array<Action, COUNT> ALL;

    [[nodiscard]] static std::string_view id(Action action);
    [[nodiscard]] static i18n::Key description(Action action);
    // One or two chords, in slot order.
    [[nodiscard]] static std::span<const Binding> defaults(Action action);
    [[nodiscard]] static std::span<const std::string_view> keywords(Action action);
    // Primary context first.
    [[nodiscard]] static std::span<const Group> contexts(Action action);
    // Every context in which the frame reads the action's chords: its own
    // contexts, the views that read it besides them, and all of them for the
    // application-wide keys, which run in every view and window.
    [[nodiscard]] static GroupSet key_contexts(Action action);
    // Whether the application-wide key step reads it, before any view.
    [[nodiscard]] static bool read_globally(Action action);
    [[nodiscard]] static std::span<const Trigger> mouse_gestures(Action action);
    [[nodiscard]] static bool in_context_menu(Action action);
    // Effective chords in slot order, then the gestures, then the menu.
    [[nodiscard]] static std::vector<Trigger> triggers(Action action, const KeyBindings& bindings);
    [[nodiscard]] static bool available_in(Action action, kavelon_domain::AppState state);

private:
    Value value_;
};

namespace detail {
template <std::size_t... I>
constexpr std::array<Action, sizeof...(I)> all_actions(std::index_sequence<I...>) {
    return {static_cast<Action::Value>(I)...};
}
}  // namespace detail

inline constexpr std::array<Action, Action::COUNT> Action::ALL =
    detail::all_actions(std::make_index_sequence<Action::COUNT>{});

}  // namespace kavelon_settings
