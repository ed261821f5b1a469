#pragma once
// What part of a one-line text a room of given width shows, cut only where
// the text can lose a piece whole. Pure: the width of a piece of text is
// asked of the caller.

#include <functional>
#include <string>
#include <string_view>

namespace kavelon_app::widgets {

using TextWidth = std::function<float(std::string_view)>;

struct FittedText {
    std::string shown;
    bool cut = false;  // something was left out: the whole text goes to the hover
};

// All of `text` when it fits `room`. Otherwise the leading " · " parts that
// fit whole, the others left out; else the leading words that fit with an
// ellipsis after them; else, for one word longer than the room (a file
// name), as many characters as fit before an ellipsis. A word is never cut
// while a whole one fits.
[[nodiscard]] FittedText fit_whole(std::string_view text, float room, const TextWidth& width);

}  // namespace kavelon_app::widgets
