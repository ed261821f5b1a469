/*
 * Maps each crop choice to a width-to-height ratio that can be evaluated at compile time.
 */
#pragma once
// Aspect of the fixed-frame crop, stored as 0 … 8.

#include <cstdint>
#include <optional>

namespace kavelon_edit {

// Stored data holds these numbers, so renumbering would change the meaning of saved choices.
enum class CropAspect : std::uint8_t {
    Free = 0,
    Square = 1,
    Portrait4x5 = 2,
    Portrait3x4 = 3,
    Landscape3x2 = 4,
    Wide16x9 = 5,
    Wide191x1 = 6,
    Story9x16 = 7,
    Golden = 8,
};

// Width ÷ height of the crop; none for Free.
constexpr std::optional<float> aspect_ratio(CropAspect aspect) {
    switch (aspect) {
        case CropAspect::Free:
            return std::nullopt;
        case CropAspect::Square:
            return 1.0f;
        case CropAspect::Portrait4x5:
            // Float literals matter: 4 / 5 in integers would be 0 instead of 0.8.
            return 4.0f / 5.0f;
        case CropAspect::Portrait3x4:
            return 3.0f / 4.0f;
        case CropAspect::Landscape3x2:
            return 3.0f / 2.0f;
        case CropAspect::Wide16x9:
            return 16.0f / 9.0f;
        case CropAspect::Wide191x1:
            return 1.91f;
        case CropAspect::Story9x16:
            return 9.0f / 16.0f;
        case CropAspect::Golden:
            return 1.618f;
    }
    // Reached only by a value outside the enumerators, such as 9 cast from a stored byte; it then
    // counts as having no fixed ratio, like Free.
    return std::nullopt;
}

}  // namespace kavelon_edit
