#pragma once
// The toolkit's characters are 16 bits wide, so a pictograph above U+FFFF
// would be drawn as "?". The ones our texts use are drawn from glyphs of our
// own, placed at private-use code points that stand in for them.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kavelon_ui {

enum class Pictograph { Folder, Calendar, Link };

struct PictographCode {
    Pictograph shape;
    char32_t code;      // as the texts hold it
    char16_t stand_in;  // where its glyph is placed
};

std::span<const PictographCode> pictograph_codes();

// The text with each of those pictographs replaced by its stand-in; every
// other byte as it was.
std::string drawable(std::string_view text);

// The shape's coverage of a square of `side` pixels, rows from the top,
// 0 (empty) to 255 (covered).
std::vector<std::uint8_t> pictograph_coverage(Pictograph shape, int side);

}  // namespace kavelon_ui
