/*
 * Defines a one-byte state with fixed numbers 0 to 5 and a lookup of its name, usable at compile
 * time; the returned views point at string literals, so they never dangle.
 */
#pragma once

#include <cstdint>
#include <string_view>

namespace kavelon_domain {

enum class AppState : std::uint8_t {
    Unauthenticated = 0,
    Authorizing = 1,
    Gallery = 2,
    Comparing = 3,
    Exporting = 4,
    ReviewDeletion = 5,
};

// The debug form: the variant's name.
constexpr std::string_view debug_name(AppState state) {
    switch (state) {
        case AppState::Unauthenticated:
            return "Unauthenticated";
        case AppState::Authorizing:
            return "Authorizing";
        case AppState::Gallery:
            return "Gallery";
        case AppState::Comparing:
            return "Comparing";
        case AppState::Exporting:
            return "Exporting";
        case AppState::ReviewDeletion:
            return "ReviewDeletion";
    }
    // Reached only by a value that matches no enumerator, such as static_cast<AppState>(6).
    return "AppState(?)";
}

}  // namespace kavelon_domain
