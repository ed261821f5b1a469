#pragma once
// Walking the pieces of a text between separators without copying.

#include <string_view>

namespace kavelon_domain::detail {

// Yields every piece, empty ones included: "a//b" gives "a", "", "b" and
// "" gives one empty piece.
class Segments {
public:
    Segments(std::string_view text, char sep) : text_(text), sep_(sep) {}

    bool next(std::string_view& piece) {
        if (pos_ > text_.size()) return false;
        std::size_t end = text_.find(sep_, pos_);
        if (end == std::string_view::npos) end = text_.size();
        piece = text_.substr(pos_, end - pos_);
        pos_ = end + 1;
        return true;
    }

private:
    std::string_view text_;
    char sep_;
    std::size_t pos_ = 0;
};

}  // namespace kavelon_domain::detail
