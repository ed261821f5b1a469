#pragma once
// Lays items out as one row that wraps: an item goes on the line of the
// one before it while it fits in the window, else it starts a new line.

namespace kavelon_app::sort_row {

class RowFlow {
public:
    // Before drawing an item that will be `width` points wide.
    void next(float width);
    // A thin vertical line between two groups of items.
    void separator();

    // Keeps the next item, `width` points wide, on the line of the item
    // just drawn when it fits in the window.
    static void same_line_if_fits(float width);

    // Widths of the usual items, with the current style and font.
    [[nodiscard]] static float text_width(const char* text);
    [[nodiscard]] static float button_width(const char* text);
    [[nodiscard]] static float checkbox_width(const char* text);

private:
    bool first_ = true;
};

}  // namespace kavelon_app::sort_row
