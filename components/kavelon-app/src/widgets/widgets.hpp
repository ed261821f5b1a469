#pragma once
// Small drawing helpers shared by the chrome and the windows.

#include <string>
#include <string_view>

#include <imgui.h>

#include "kavelon_i18n/i18n.hpp"
#include "kavelon_ui/palette.hpp"
#include "kavelon_ui/ui_context.hpp"

namespace kavelon_app::widgets {

// The key's text in the current language.
inline std::string text(i18n::Key key) { return std::string(i18n::tr(key)); }

// The hover text of the item just drawn, also while it is disabled; none
// for an empty text.
void hover(std::string_view tip);
inline void hover(i18n::Key key) { hover(i18n::tr(key)); }

// A label in the theme's dimmed text colour.
void weak(std::string_view label);
// A label in the theme's strongest text colour.
void strong(std::string_view label);

// Labels wrapped at the right edge of the window, every line starting at
// the cursor, paths and addresses kept whole (kavelon_ui::wrapped_label):
// in the text colour, dimmed, or in the error colour.
void wrapped(std::string_view label);
void weak_wrapped(std::string_view label);
void error_wrapped(std::string_view label);

// One line that ends before the screen position `right`, cut only where
// it can lose a piece whole (fit_whole); the whole text shows on hover
// when it was cut.
void fitted_line(std::string_view text, float right, ImU32 colour);

// A vertical separator between two items of a row.
void row_separator();

// A small turning arc on the text line, for work that is under way.
void spinner();

// Whether an address that came from outside the program may be opened:
// https with something after the scheme.
bool is_outside_address(std::string_view url);
// Opens an address that came from outside the program only when it is
// https; true when it was handed to the browser.
bool open_outside_address(kavelon_ui::UiContext& ctx, std::string_view url);

// RGBA bytes as the toolkit's colour.
inline ImVec4 rgba(int r, int g, int b, int a = 255) {
    return ImVec4(static_cast<float>(r) / 255.0f, static_cast<float>(g) / 255.0f, static_cast<float>(b) / 255.0f,
                  static_cast<float>(a) / 255.0f);
}

}  // namespace kavelon_app::widgets
