/*
 * Checks the compare view's rules by calling them directly on view state, with no window drawn.
 * Each test builds a ProbedView, feeds it marks, menu actions or hand-made cell results, and then
 * reads the changed state and the CompareOutcome that carries news to the host. Some changes stay
 * in the view until finish_frame reports or closes them, so the order of calls and a fresh outcome
 * for each call matter. Time is passed in as plain seconds, which lets glides and gesture pauses
 * be tested without waiting.
 */
#include <gtest/gtest.h>

#include "compare_support.hpp"
#include "kavelon_app/compare/cell.hpp"
#include "kavelon_app/compare/view_rules.hpp"
#include "kavelon_i18n/i18n.hpp"
#include "kavelon_ui/headless.hpp"

namespace {

namespace compare = kavelon_app::compare;
using compare::CellMenu;
using compare::CellResult;
using compare_test::ProbedView;
using kavelon_edit::CompareOutcome;
using Case = CellMenu::Case;
using Marks = std::vector<std::uint8_t>;

// A mark is one byte per frame: 0 for none, 1 for to delete, 2 for the keeper.
TEST(CompareMarks, ToDeleteRuleStopsAtThreeMarks) {
    ProbedView probe(4);
    probe->marks = {1, 1, 1, 0};
    // Three marks stand already, so the fourth is refused. The refusal also leaves marks_changed
    // false, so it does not count as a change.
    compare::toggle_reject_mark(*probe, 3);
    EXPECT_EQ(probe->marks, (Marks{1, 1, 1, 0}));
    EXPECT_FALSE(probe->marks_changed);
    // At the limit a mark can still be taken off.
    compare::toggle_reject_mark(*probe, 1);
    EXPECT_EQ(probe->marks, (Marks{1, 0, 1, 0}));
    EXPECT_TRUE(probe->marks_changed);
    probe->marks = {2, 0, 0, 0};
    compare::toggle_reject_mark(*probe, 0);
    EXPECT_EQ(probe->marks, (Marks{1, 0, 0, 0})) << "a keeper mark is replaced";
    // Index 9 is past the four frames and must be ignored, not written out of range.
    compare::toggle_reject_mark(*probe, 9);
    EXPECT_EQ(probe->marks, (Marks{1, 0, 0, 0}));
}

TEST(CompareMarks, KeeperAndTheOutcomeOfThatCallOnly) {
    ProbedView probe(4);
    kavelon_ui::RecordingRepainter repaint;
    // Passes the current overlay as the earlier one, so only marks can show up. A new outcome for
    // each call keeps an earlier report from being read twice.
    const auto finish = [&] {
        CompareOutcome outcome;
        compare::finish_frame(*probe, probe->overlay, 0.0, false, outcome);
        return outcome;
    };
    compare::toggle_keeper_mark(*probe, 2);
    // Choosing a keeper marks all the other frames for deletion in the same step.
    EXPECT_EQ(probe->marks, (Marks{1, 1, 2, 1}));
    const CompareOutcome first = finish();
    ASSERT_TRUE(first.rejected);
    // The report has one flag per frame and is true only for mark 1, so the keeper's 2 reads as
    // false.
    EXPECT_EQ(*first.rejected, (std::vector<bool>{true, true, false, true}));
    EXPECT_FALSE(finish().rejected) << "reported once";
    // Toggling the same keeper again clears the whole row, not just its own mark.
    compare::toggle_keeper_mark(*probe, 2);
    EXPECT_EQ(probe->marks, (Marks{0, 0, 0, 0}));
    // Cleared marks are reported as four false flags, which differs from the empty optional that
    // means nothing changed.
    EXPECT_EQ(*finish().rejected, (std::vector<bool>(4, false)));
}

// Applies one menu action with a new outcome, so the result holds what this action alone reported.
// Changes to the view itself carry over to the next call.
CompareOutcome act(ProbedView& probe, std::size_t frame, const CellMenu& action) {
    CompareOutcome outcome;
    compare::apply_menu_action(*probe, frame, action, outcome);
    return outcome;
}

TEST(CompareMenuActions, ViewerTagsAndRemoval) {
    ProbedView probe(3);
    EXPECT_EQ(act(probe, 2, CellMenu::of(Case::OpenInViewer)).open_in_viewer, probe.ids[2]);
    const CompareOutcome tagged = act(probe, 1, CellMenu::toggle_tag(kavelon_domain::TagId("tag-7")));
    ASSERT_EQ(tagged.tag_toggles.size(), 1u);
    EXPECT_EQ(tagged.tag_toggles[0].first, 1u);
    EXPECT_EQ(tagged.tag_toggles[0].second.text(), "tag-7");
    // Removal is reported by photo id, because the entry leaves the view at once and the later
    // indexes shift down.
    const CompareOutcome removed = act(probe, 0, CellMenu::of(Case::RemoveFromComparison));
    EXPECT_EQ(removed.removed, std::vector{probe.ids[0]});
    EXPECT_EQ(probe->entries.size(), 2u);
    EXPECT_TRUE(act(probe, 5, CellMenu::of(Case::RemoveFromComparison)).removed.empty()) << "beyond the frames";
    // With single_editor set, the same action that worked above reports no photo.
    probe->single_editor = true;
    EXPECT_FALSE(act(probe, 0, CellMenu::of(Case::OpenInViewer)).open_in_viewer);
}

TEST(CompareMenuActions, FrameActionsMakeTheFrameActiveFirst) {
    ProbedView probe(3);
    // With crop sync off, the reset below concerns frame 2 alone.
    probe->sync_crop = false;
    probe->entries[2].recipe.crop = {0.1f, 0.1f, 0.5f, 0.5f};
    act(probe, 2, CellMenu::of(Case::FullFrame));
    EXPECT_EQ(probe->active, 2u);
    // A default NormalizedCrop is the full frame, so resetting means storing the default.
    EXPECT_EQ(probe->entries[2].recipe.crop, kavelon_domain::NormalizedCrop{});
    act(probe, 1, CellMenu::of(Case::ToggleCrop));
    EXPECT_EQ(probe->active, 1u);
    EXPECT_TRUE(probe->crop_tool);
    act(probe, 0, CellMenu::of(Case::ToggleKeeper));
    EXPECT_EQ(probe->active, 0u);
    EXPECT_EQ(probe->marks, (Marks{2, 1, 1}));
}

TEST(CompareMenuActions, OverlayPanelAndDifference) {
    ProbedView probe(2);
    // The active frame is 1 while the actions come from frame 0, so the checks below can tell the
    // active frame from the one whose menu was used.
    probe->active = 1;
    // Picking a grid kind also turns the overlay on.
    act(probe, 0, CellMenu::grid(kavelon_domain::OverlayKind::GoldenRatio));
    EXPECT_TRUE(probe->overlay.visible);
    EXPECT_EQ(probe->overlay.kind, kavelon_domain::OverlayKind::GoldenRatio);
    act(probe, 0, CellMenu::of(Case::ToggleSafeAreas));
    EXPECT_TRUE(probe->overlay.safe_areas);
    act(probe, 0, CellMenu::panel_side(kavelon_settings::EditPanelSide::Top));
    EXPECT_EQ(probe->edit_side, kavelon_settings::EditPanelSide::Top);
    kavelon_domain::DifferenceSettings on;
    on.enabled = true;
    on.mode = kavelon_domain::DifferenceMode::Heatmap;
    act(probe, 0, CellMenu::set_difference(on));
    EXPECT_EQ(probe->difference, on);
    EXPECT_EQ(probe->reference, 1u) << "the active frame";
    // Unlike switching the difference on, this takes the frame whose menu was used, so the
    // reference moves from 1 to 0.
    act(probe, 0, CellMenu::of(Case::SetReference));
    EXPECT_EQ(probe->reference, 0u);
    act(probe, 0, CellMenu::of(Case::ClearReference));
    EXPECT_FALSE(probe->reference);
    probe->panel_shown = true;
    // Hiding the panel by hand also stores the Hidden mode, not just the current visibility.
    act(probe, 0, CellMenu::of(Case::ToggleEditPanel));
    EXPECT_FALSE(probe->panel_shown);
    EXPECT_EQ(probe->edit_panel, kavelon_settings::EditPanelMode::Hidden);
}

// Pairs each result with its frame index. Frames left out of the list reported nothing.
std::vector<std::pair<std::size_t, CellResult>> results(std::initializer_list<std::pair<std::size_t, CellResult>> list) {
    return {list};
}

// Starts from a default result, so a test sets just the fields it is about and the rest mean that
// nothing happened.
CellResult with(std::function<void(CellResult&)> fill) {
    CellResult r;
    fill(r);
    return r;
}

TEST(CompareCellResults, ViewChangesAndTheLastViewChangedFrameSpreads) {
    ProbedView probe(3);
    kavelon_ui::RecordingRepainter repaint;
    CompareOutcome outcome;
    // Frame 0 zooms to 2 and frame 2 then pans by (3, 4). Frame 2 comes later in the list, so its
    // zoom of 1 overwrites the 2 on frame 0. The fit scale is stored per frame and is not part of
    // the shared view.
    auto list = results({
        {0, with([](CellResult& r) {
             r.fit_scale = 0.5f;
             r.zoom_factor = 2.0f;
         })},
        {2, with([](CellResult& r) { r.pan_delta = {3, 4}; })},
    });
    compare::apply_cell_results(*probe, list, outcome, 1.0, repaint);
    EXPECT_FLOAT_EQ(probe->entries[0].fit_scale, 0.5f);
    // View sync on: frame 2 changed last, so its view is everyone's.
    for (const auto& e : probe->entries) {
        EXPECT_FLOAT_EQ(e.zoom, 1.0f);
        EXPECT_EQ(e.pan, (kavelon_edit::Pan{3, 4}));
    }
    probe->sync_view = false;
    // 1 × 100 is cut to the upper zoom limit of 8, and with sync off frame 0 keeps its 1.
    auto zoomed = results({{1, with([](CellResult& r) { r.zoom_factor = 100.0f; })}});
    compare::apply_cell_results(*probe, zoomed, outcome, 1.0, repaint);
    EXPECT_FLOAT_EQ(probe->entries[1].zoom, 8.0f);
    EXPECT_FLOAT_EQ(probe->entries[0].zoom, 1.0f);
}

TEST(CompareCellResults, GlidesStartOnANewTargetAndStopOnADrag) {
    ProbedView probe(2);
    kavelon_ui::RecordingRepainter repaint;
    CompareOutcome outcome;
    // The target equals the current pan, so no glide may start; it would only ask for needless
    // repaints.
    auto same = results({{1, with([](CellResult& r) { r.glide_target = kavelon_edit::Pan{0, 0}; })}});
    compare::apply_cell_results(*probe, same, outcome, 1.0, repaint);
    EXPECT_FALSE(probe->glide) << "already there";
    auto target = results({{1, with([](CellResult& r) { r.glide_target = kavelon_edit::Pan{10, 0}; })}});
    compare::apply_cell_results(*probe, target, outcome, 2.0, repaint);
    ASSERT_TRUE(probe->glide);
    EXPECT_EQ(probe->glide->frame, 1u);
    EXPECT_EQ(probe->glide->start_time, 2.0);
    // 0.09 s into the glide the pan has covered 8.75 of 10. That is 10 × (1 − 0.5³), the value of
    // a cubic ease-out at its halfway point.
    compare::advance_glide(*probe, 2.09, repaint);
    EXPECT_NEAR(probe->entries[1].pan.x, 8.75f, 1e-3);
    EXPECT_EQ(probe->entries[0].pan, probe->entries[1].pan) << "synchronised view";
    EXPECT_EQ(repaint.repaints(), 1);
    // A drag must end the glide, or the two would both move the picture.
    auto dragged = results({{1, with([](CellResult& r) { r.frame_dragged = true; })}});
    compare::apply_cell_results(*probe, dragged, outcome, 2.1, repaint);
    EXPECT_FALSE(probe->glide);
}

TEST(CompareCellResults, LastClickWinsAndTheActiveFrameToggles) {
    ProbedView probe(3);
    kavelon_ui::RecordingRepainter repaint;
    CompareOutcome outcome;
    // Both clicks arrive in the same frame, and the later one in the list decides.
    auto clicks = results({{0, with([](CellResult& r) { r.clicked = true; })},
                           {2, with([](CellResult& r) { r.clicked = true; })}});
    compare::apply_cell_results(*probe, clicks, outcome, 0.0, repaint);
    EXPECT_EQ(probe->active, 2u);
    auto again = results({{2, with([](CellResult& r) { r.clicked = true; })}});
    compare::apply_cell_results(*probe, again, outcome, 0.0, repaint);
    EXPECT_FALSE(probe->active) << "a click on the active frame clears it";
    // While the crop tool is on, clicks on the active frame belong to cropping and must not clear
    // it.
    probe->active = 2;
    probe->crop_tool = true;
    compare::apply_cell_results(*probe, again, outcome, 0.0, repaint);
    EXPECT_EQ(probe->active, 2u) << "not while cropping";
}

TEST(CompareCellResults, StraightenStepsFormGesturesByTheirPause) {
    ProbedView probe(2);
    probe->sync_edits = false;
    kavelon_ui::RecordingRepainter repaint;
    CompareOutcome outcome;
    // Plays one frame as the view does: results are applied first, then finish_frame gets the
    // chance to close a gesture whose pause has run out.
    const auto step = [&](double at, float delta) {
        auto list = results({{0, with([&](CellResult& r) { r.straighten_delta = delta; })}});
        compare::apply_cell_results(*probe, list, outcome, at, repaint);
        compare::finish_frame(*probe, probe->overlay, at, false, outcome);
    };
    // 44 + 2 would be 46 and is cut to 45. The steps are 0.3 s apart, shorter than the 0.4 s
    // pause, so they stay one gesture.
    step(0.0, 44.0f);
    step(0.3, 2.0f);
    EXPECT_FLOAT_EQ(probe->entries[0].recipe.straighten, 45.0f);
    EXPECT_TRUE(probe->undo_stack.empty()) << "the gesture is still open";
    EXPECT_EQ(repaint.delays(), (std::vector<double>{0.4, 0.4}));
    // The frame asked for 0.4 s after the last step closes the gesture.
    compare::finish_frame(*probe, probe->overlay, 0.71, false, outcome);
    // 0.71 is 0.41 s after the step at 0.3, so the pause is over and both steps share one undo
    // entry.
    EXPECT_EQ(probe->undo_stack.size(), 1u);
    step(0.8, -1.0f);
    compare::finish_frame(*probe, probe->overlay, 1.21, false, outcome);
    EXPECT_EQ(probe->undo_stack.size(), 2u);
    // 45 − 1 gives 44, which shows that the limited value was stored and not the raw 46.
    EXPECT_FLOAT_EQ(probe->entries[0].recipe.straighten, 44.0f);
    EXPECT_FLOAT_EQ(probe->entries[1].recipe.straighten, 0.0f);
    // A step that ends next to zero stores zero.
    probe->entries[0].recipe.straighten = 0.5f;
    // 0.5 − 0.496 leaves about 0.004, which must become exactly 0, hence the exact comparison
    // below.
    step(5.0, -0.496f);
    EXPECT_EQ(probe->entries[0].recipe.straighten, 0.0f);
}

TEST(CompareCellResults, MenuActionsAndCropsApplyInCellOrder) {
    ProbedView probe(3);
    probe->sync_crop = false;
    kavelon_ui::RecordingRepainter repaint;
    CompareOutcome outcome;
    auto list = results({
        {0, with([](CellResult& r) { r.menu_action = CellMenu::of(Case::ToggleReject); })},
        {1, with([](CellResult& r) { r.crop = kavelon_domain::NormalizedCrop{0.2f, 0.2f, 0.5f, 0.5f}; })},
        {2, with([](CellResult& r) { r.menu_action = CellMenu::of(Case::ToggleReject); })},
    });
    // One pass handles all three cells. The two marks add up, and with crop sync off the crop
    // stays on frame 1.
    compare::apply_cell_results(*probe, list, outcome, 0.0, repaint);
    EXPECT_EQ(probe->marks, (Marks{1, 0, 1}));
    EXPECT_EQ(probe->entries[1].recipe.crop, (kavelon_domain::NormalizedCrop{0.2f, 0.2f, 0.5f, 0.5f}));
    EXPECT_EQ(probe->entries[0].recipe.crop, kavelon_domain::NormalizedCrop{});
}

TEST(CompareFinish, OverlayChangeIsReported) {
    ProbedView probe(2);
    const kavelon_domain::OverlaySettings before = probe->overlay;
    CompareOutcome unchanged;
    // finish_frame compares the overlay as it was before the frame with the one now in the view,
    // so the caller must take its copy first.
    compare::finish_frame(*probe, before, 0.0, false, unchanged);
    EXPECT_FALSE(unchanged.overlay_changed);
    probe->overlay.opacity = 0.3f;
    CompareOutcome changed;
    compare::finish_frame(*probe, before, 0.0, false, changed);
    EXPECT_TRUE(changed.overlay_changed);
}

// Captions are translated and the language is global, so the tests fix English and then set
// Russian again for the tests that follow.
class CompareCaption : public ::testing::Test {
protected:
    void SetUp() override { i18n::set_current_lang(i18n::Lang::En); }
    void TearDown() override { i18n::set_current_lang(i18n::Lang::Ru); }
};

TEST_F(CompareCaption, StatusFollowsTheRenderedRecipe) {
    ProbedView probe(1);
    kavelon_edit::Entry& e = probe->entries[0];
    compare::CellContext cell;
    // The caption reads as updating until the rendered recipe matches the entry's own.
    EXPECT_EQ(compare::cell::caption_status(e, cell), "updating…");
    e.recipe = compare_test::rotated(3);
    e.rendered_recipe = e.recipe;
    e.zoom = 2.5f;
    // Three quarter turns and a zoom of 2.5 give the two parts of the text.
    EXPECT_EQ(compare::cell::caption_status(e, cell), "3 qtr · 250%");
    e.recipe.exposure = 0.1f;
    EXPECT_EQ(compare::cell::caption_status(e, cell), "updating…");
    // The frame being cropped is shown uncropped: a crop alone is no change.
    e.recipe = compare_test::rotated(3);
    e.recipe.crop = {0.1f, 0.1f, 0.5f, 0.5f};
    e.texture = kavelon_edit::FrameTexture::borrowed({7, 10, 10});
    cell.is_active = true;
    cell.crop_tool = true;
    EXPECT_EQ(compare::cell::caption_status(e, cell), "3 qtr · 250%");
    // The difference label replaces the turns and the zoom instead of joining them.
    e.is_difference = true;
    EXPECT_EQ(compare::cell::caption_status(e, cell), "difference");
}

TEST(CompareCellContext, FactsOfEachCell) {
    ProbedView probe(3);
    probe->reference = 2;
    probe->marks = {0, 2, 0};
    probe->sync_view = false;
    probe->held_sync_view = true;
    const kavelon_tags::TagCatalog catalog;
    // In a grid of two rows, frames 0 and 1 stand in the first row and frame 2 in the second.
    // Captions go above only in the first row, and only when there is more than one.
    const compare::CellContext first = compare::cell_context(*probe, 0, 2, catalog);
    EXPECT_TRUE(first.is_active);
    EXPECT_TRUE(first.caption_above);
    EXPECT_TRUE(first.view_sync) << "held chords count";
    EXPECT_FALSE(first.can_undo);
    const compare::CellContext second = compare::cell_context(*probe, 1, 2, catalog);
    EXPECT_EQ(second.mark, 2);
    EXPECT_TRUE(second.caption_above);
    const compare::CellContext third = compare::cell_context(*probe, 2, 2, catalog);
    EXPECT_TRUE(third.is_reference);
    EXPECT_FALSE(third.caption_above) << "second row";
    EXPECT_FALSE(compare::cell_context(*probe, 0, 1, catalog).caption_above) << "one row";
    // The change opens a gesture that has no entry on the undo stack yet, and undo must be offered
    // all the same.
    probe->note_change();
    EXPECT_TRUE(compare::cell_context(*probe, 0, 2, catalog).can_undo) << "an open gesture can be undone";
}

}  // namespace
