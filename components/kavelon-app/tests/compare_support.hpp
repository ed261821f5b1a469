#pragma once
// Compare views whose render worker is the test, and key presses for them.

#include <vector>

#include "../../kavelon-edit/tests/support/compare_fixture.hpp"
#include "kavelon_settings/key_input.hpp"

namespace compare_test {

using kavelon_edit::test::ProbedView;
using kavelon_settings::Key;
using kavelon_settings::KeyPress;
using kavelon_settings::Modifiers;

inline constexpr Modifiers NONE{};
inline constexpr Modifiers CTRL{true, false, false, true};
inline constexpr Modifiers SHIFT{false, true, false, false};

// One frame's presses, each carrying its modifiers.
struct Presses {
    std::vector<KeyPress> presses;
    Modifiers held;
    [[nodiscard]] kavelon_settings::KeyInput input() const { return {presses, held}; }
};

inline Presses press(std::initializer_list<std::pair<Key, Modifiers>> keys) {
    Presses p;
    for (const auto& [key, mods] : keys) p.presses.push_back({key, mods, false});
    return p;
}

inline kavelon_domain::EditRecipe rotated(std::uint8_t quarters) {
    kavelon_domain::EditRecipe r;
    r.rotation_quarters = quarters;
    return r;
}

}  // namespace compare_test
