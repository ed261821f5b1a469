#pragma once
// What the compare view does with keys, menu actions and the cells'
// reports, on the view's state alone: no toolkit calls, so every rule runs
// in tests as it runs in a frame. UI thread only.

#include <cstddef>
#include <utility>
#include <vector>

#include "kavelon_app/compare/cell_types.hpp"
#include "kavelon_app/compare/layout.hpp"
#include "kavelon_base/repaint.hpp"
#include "kavelon_edit/compare/comparison.hpp"
#include "kavelon_settings/key_input.hpp"

namespace kavelon_app::compare {

using kavelon_edit::CompareOutcome;
using kavelon_edit::Comparison;

// Fewer than this many to-delete marks may be set in one view.
inline constexpr std::size_t MAX_TO_DELETE = 3;
// A wheel straighten gesture is checked again this long after its step.
inline constexpr double WHEEL_GESTURE_REPAINT = 0.4;

// The key table of one frame, row by row; a close skips the rows after it.
void handle_keys(Comparison& view, const kavelon_settings::KeyInput& keys, CompareOutcome& outcome);

// The to-delete rule: clears a frame's mark, or sets it while fewer than
// three frames carry it (a keeper mark is replaced).
void toggle_reject_mark(Comparison& view, std::size_t frame);
// The keeper rule: the frame becomes the keeper and every other frame is
// to be deleted, or, when it already is the keeper, every mark clears.
void toggle_keeper_mark(Comparison& view, std::size_t frame);

void switch_fullscreen(Comparison& view);
// The glide stops, the view goes back to fit (every frame's while
// synchronised) and the active frame is drawn again: the crop tool's frame
// is laid out anew.
void refit_for_crop(Comparison& view);
// The crop tool on or off, refitted (the frame is drawn uncropped while the
// tool is on).
void switch_crop_tool(Comparison& view);
// On with no reference: the active frame (or the first) becomes it.
void switch_difference(Comparison& view);
void set_difference(Comparison& view, const kavelon_domain::DifferenceSettings& settings);
// The frames are drawn again while the difference shows.
void set_reference(Comparison& view, std::optional<std::size_t> reference);
// Shown or hidden by the user's choice, which ends the automatic one.
void show_edit_panel(Comparison& view, bool shown);
void switch_before_after(Comparison& view);
// A quarter turn of the frame's recipe, left (three quarters) or right.
void rotate(Comparison& view, std::size_t frame, bool left);
void set_view_of(Comparison& view, std::size_t frame, const View& shown);
// The zoom keys on the active frame, and on every frame while the view is
// synchronised.
void apply_view_keys_to_active(Comparison& view, const ViewKeys& keys);
// A click on a frame: the active one gives up being active (not while
// cropping), another one becomes active.
void toggle_active(Comparison& view, std::size_t frame);

void apply_menu_action(Comparison& view, std::size_t frame, const CellMenu& action, CompareOutcome& outcome);

// One step of a running glide at `now`; asks for the next frame until it
// arrives.
void advance_glide(Comparison& view, double now, kavelon_base::Repainter& repaint);

// The cells' reports in cell order, then their menu actions, the view
// synchronisation, crops, straightening and the click.
void apply_cell_results(Comparison& view, std::vector<std::pair<std::size_t, CellResult>>& results,
                        CompareOutcome& outcome, double now, kavelon_base::Repainter& repaint);

// End of a frame: closes edit gestures, and reports a changed overlay and
// changed marks.
void finish_frame(Comparison& view, const kavelon_domain::OverlaySettings& overlay_before, double now,
                  bool pointer_held, CompareOutcome& outcome);

// The facts of one cell.
[[nodiscard]] CellContext cell_context(const Comparison& view, std::size_t frame, std::size_t rows,
                                       const kavelon_tags::TagCatalog& catalog);

}  // namespace kavelon_app::compare
