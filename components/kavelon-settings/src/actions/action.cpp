/*
 * Answers questions about an action by looking up its row in the constant action table, and
 * supplies the label keys for groups and gestures. The returned views and spans point into that
 * table, so nothing is copied and they stay valid for the whole run. Two answers about place
 * differ: key_contexts says where the keys of an action are read, while available_in goes by the
 * listed contexts alone.
 */
#include "kavelon_settings/action.hpp"

#include <algorithm>

#include "actions/action_table.hpp"
#include "kavelon_i18n/keys.hpp"

namespace kavelon_settings {

namespace k = i18n::keys;

i18n::Key group_label(Group group) {
    switch (group) {
        case Group::Global:
            return k::global;
        case Group::Gallery:
            return k::gallery;
        case Group::Viewer:
            return k::frame_viewer;
        case Group::Comparison:
            return k::comparison;
        case Group::Dialog:
            return k::dialogs;
    }
    // Reached only by a value outside the enumerators, which is labelled as global.
    return k::global;
}

// The labels stand in the numeric order of GestureKind, so a new kind needs its label at the same
// position. A value past the end is clamped to index 12, the last label, instead of reading
// outside the array.
i18n::Key gesture_label(GestureKind kind) {
    static constexpr std::array<i18n::Key, 13> LABELS{
        k::ctrl_click,   k::shift_click, k::right_click,        k::double_click,    k::middle_click,
        k::wheel,        k::shift_wheel, k::drag,               k::wheel_on_a_control, k::hold_ctrl_shift,
        k::hold_alt_shift, k::hold_ctrl_alt, k::hold_ctrl,
    };
    return LABELS[std::min<std::size_t>(static_cast<std::size_t>(kind), LABELS.size() - 1)];
}

std::string_view Action::id(Action action) { return detail::row(action).id; }

i18n::Key Action::description(Action action) { return detail::row(action).description; }

std::span<const Binding> Action::defaults(Action action) { return detail::row(action).defaults.span(); }

std::span<const std::string_view> Action::keywords(Action action) { return detail::row(action).keywords.span(); }

std::span<const Group> Action::contexts(Action action) { return detail::row(action).contexts.span(); }

bool Action::read_globally(Action action) { return detail::row(action).global; }

GroupSet Action::key_contexts(Action action) {
    const detail::ActionRow& row = detail::row(action);
    if (row.global) return GroupSet::all();
    GroupSet set = row.also_read_in;
    for (Group g : row.contexts.span()) set |= GroupSet{g};
    return set;
}

std::span<const Trigger> Action::mouse_gestures(Action action) { return detail::row(action).gestures.span(); }

bool Action::in_context_menu(Action action) { return detail::row(action).menu; }

bool Action::available_in(Action action, kavelon_domain::AppState state) {
    using kavelon_domain::AppState;
    const auto any = [&](auto pred) { return std::ranges::any_of(contexts(action), pred); };
    switch (state) {
        case AppState::Comparing:
            return any([](Group g) { return g == Group::Global || g == Group::Comparison || g == Group::Dialog; });
        case AppState::Gallery:
            return any([](Group g) { return g != Group::Comparison; });
        default:
            return any([](Group g) { return g == Group::Global || g == Group::Dialog; });
    }
}

}  // namespace kavelon_settings
