// Which other action already holds a chord. An action counts as present in
// every context where the frame reads its keys, not only those it lists:
// the application-wide keys run in every view and window before anything
// else, and several gallery and viewer actions are read in more views than
// they name.

#include <algorithm>
#include <array>

#include "kavelon_settings/key_bindings.hpp"

namespace kavelon_settings {

namespace {

// The application-wide keys first, since they take a key before any view
// sees it; each part in table order.
const std::array<Action, Action::COUNT>& scan_order() {
    static const std::array<Action, Action::COUNT> order = [] {
        std::array<Action, Action::COUNT> out = Action::ALL;
        std::stable_partition(out.begin(), out.end(), [](Action a) { return Action::read_globally(a); });
        return out;
    }();
    return order;
}

}  // namespace

std::optional<Action> KeyBindings::conflict(Action action, Binding chord) const {
    const GroupSet scope = Action::key_contexts(action);
    for (Action other : scan_order()) {
        if (other == action || !scope.intersects(Action::key_contexts(other))) continue;
        if (resolved(other).contains(chord)) return other;
    }
    return std::nullopt;
}

}  // namespace kavelon_settings
