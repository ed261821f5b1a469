#include "kavelon_app/compare/edit_panel.hpp"

namespace kavelon_app::compare {

// The panel's sections come with the edit controls; until then its place
// stays empty.
void draw_edit_panel(kavelon_edit::Comparison&, kavelon_ui::UiContext&) {}

}  // namespace kavelon_app::compare
