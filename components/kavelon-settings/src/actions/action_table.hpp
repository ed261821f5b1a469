#pragma once
// The rows of the action table, in action order.

#include <array>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>

#include "kavelon_settings/action.hpp"

namespace kavelon_settings::detail {

// A short list kept inline, so the table is one constant.
template <class T, std::size_t N>
struct Few {
    std::array<T, N> items{};
    std::uint8_t count = 0;

    constexpr Few() = default;
    constexpr Few(std::initializer_list<T> list) {
        for (const T& item : list) items[count++] = item;
    }
    [[nodiscard]] constexpr std::span<const T> span() const { return {items.data(), count}; }
};

struct ActionRow {
    std::string_view id;
    i18n::Key description;
    Few<Binding, MAX_SLOTS> defaults;
    Few<Group, 3> contexts;
    // Views whose key code reads the action although it does not list them.
    GroupSet also_read_in;
    // Read by the application-wide key step, in every view and window.
    bool global = false;
    Few<Trigger, 2> gestures;
    bool menu = false;
    Few<std::string_view, 9> keywords;
};

extern const std::array<ActionRow, Action::COUNT> ACTION_ROWS;

inline const ActionRow& row(Action action) { return ACTION_ROWS[static_cast<std::size_t>(action)]; }

}  // namespace kavelon_settings::detail
