// Frames of the whole compare view in a headless window, driven by a
// scripted pointer and keyboard.

#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>

#include <functional>

#include "compare_support.hpp"
#include "kavelon_app/compare/cell.hpp"
#include "kavelon_app/compare/view.hpp"
#include "kavelon_app/tags/tag_drag.hpp"
#include "kavelon_ui/headless.hpp"

namespace {

namespace compare = kavelon_app::compare;
using compare_test::ProbedView;
using kavelon_edit::CompareOutcome;
using kavelon_edit::TextureRef;

// Gives each test photo its own texture id from 100 up and a 400 × 300 size. The fit and crop
// checks below calculate with that 4:3 shape.
std::map<kavelon_domain::PhotoId, TextureRef> previews(std::size_t count) {
    std::map<kavelon_domain::PhotoId, TextureRef> out;
    const auto frames = kavelon_edit::test::frames(count);
    for (std::size_t i = 0; i < count; ++i) out[frames[i].id] = {100 + i, 400, 300};
    return out;
}

// Runs the view with four frames in a 1280 × 800 window. The pointer, keys, clock and view state
// live on between calls of frame(), so a test is a sequence of frames in which each one builds on
// the last.
class CompareView : public ::testing::Test {
protected:
    void SetUp() override { i18n::set_current_lang(i18n::Lang::En); }
    void TearDown() override { i18n::set_current_lang(i18n::Lang::Ru); }

    // One frame of the view filling a 1280 × 800 window, as the host draws
    // it; `also` draws after it in the same frame.
    CompareOutcome frame(const std::function<void()>& also = {}) {
        // The clock moves 0.05 s per frame, so two clicks in a row fall within the double-click
        // time. A test that wants two single clicks has to move the clock itself.
        time += 0.05;
        ui.set_time(time);
        CompareOutcome outcome;
        ui.frame([&] {
            // The host window starts at the origin and has no decoration, so the fixed pointer
            // positions of the tests hit the intended cells.
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
            ImGui::Begin("host", nullptr, ImGuiWindowFlags_NoDecoration);
            outcome = compare::ui(*probe, ui, catalog);
            ImGui::End();
            // Runs before the ImGui frame ends, so a second window can take part in the same drag
            // and drop.
            if (also) also();
        });
        return outcome;
    }
    // Press, then release, at the point.
    CompareOutcome click(ImVec2 at, int button = 0) {
        ui.set_pointer(at);
        ui.mutable_input().buttons_down[static_cast<std::size_t>(button)] = true;
        // The press and the release need a frame each for ImGui to see both. The outcome of the
        // press is dropped, and the caller gets that of the release.
        frame();
        ui.mutable_input().buttons_down[static_cast<std::size_t>(button)] = false;
        return frame();
    }

    kavelon_ui::HeadlessUi ui{ImVec2(1280, 800)};
    ProbedView probe{4, previews(4)};
    kavelon_tags::TagCatalog catalog;
    double time = 0.0;
};

// In full screen the grid fills the window: 2 × 2 cells split at its middle.
const ImVec2 TOP_RIGHT(950, 200), BOTTOM_LEFT(300, 600), BOTTOM_RIGHT(950, 600);

TEST_F(CompareView, ClickMakesAFrameActiveAndAgainClearsIt) {
    frame();
    // 594 / 400 is 1.485 and 338 / 300 is about 1.127, so the height limits the picture and the
    // smaller value is the fit scale.
    EXPECT_FLOAT_EQ(probe->entries[0].fit_scale, std::min(594.0f / 400.0f, 338.0f / 300.0f)) << "reported by the cell";
    click(BOTTOM_LEFT);
    EXPECT_EQ(probe->active, 2u);
    time += 1.0;  // not a double click
    click(BOTTOM_LEFT);
    EXPECT_FALSE(probe->active);
}

// A caption starts under its own cell, not at the window's left edge, for
// captions above and below the picture.
TEST_F(CompareView, CaptionLinesStayInTheirOwnColumn) {
    for (const bool above : {false, true}) {
        compare::CellContext cell;
        cell.caption_above = above;
        float last_line_x = 0.0f;
        ui.frame([&] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
            ImGui::Begin("host", nullptr, ImGuiWindowFlags_NoDecoration);
            // Starts the drawing in the middle of the window, as for a cell in a right-hand
            // column.
            ImGui::SetCursorScreenPos(ImVec2(640, 40));
            if (above) {
                compare::cell::draw_caption(probe->entries[1], "status", false, 300.0f);
            } else {
                compare::cell::draw_cell(ui, probe->entries[1], cell, 300.0f, 300.0f);
            }
            // The last item drawn is the caption's last line. A line that fell back to the
            // window's left edge would have an x far below 640.
            last_line_x = ImGui::GetItemRectMin().x;
            ImGui::End();
        });
        EXPECT_GE(last_line_x, 640.0f) << (above ? "above" : "below");
    }
}

TEST_F(CompareView, DoubleClickAsksForTheViewer) {
    frame();
    click(TOP_RIGHT);
    // This click comes 0.1 s after the first and counts as a double click. It must not toggle the
    // frame as well, or opening the viewer would also clear the active frame.
    const CompareOutcome second = click(TOP_RIGHT);
    EXPECT_EQ(second.open_in_viewer, probe.ids[1]);
    EXPECT_EQ(probe->active, 1u) << "only the first click activated";
}

TEST_F(CompareView, DraggingTheColumnDividerPastTheWindowStopsAtItsLimit) {
    frame();
    // Press, move and release take one frame each, because the divider has to be grabbed before it
    // can follow the pointer.
    ui.set_mouse(ImVec2(622, 400), true);  // on the gap between the columns
    frame();
    ui.set_mouse(ImVec2(3000, 400), true);
    frame();
    ui.set_mouse(ImVec2(3000, 400), false);
    frame();
    // x = 3000 lies far outside the 1280-point window, so the split stops at 0.8 and the right
    // column keeps its share. The row split is not touched by this drag.
    EXPECT_FLOAT_EQ(probe->column_split, 0.8f);
    EXPECT_FLOAT_EQ(probe->row_split, 0.5f);
}

TEST_F(CompareView, WheelOverACellZoomsEveryFrameWhileSynchronised) {
    frame();
    ui.set_pointer(BOTTOM_RIGHT);
    // A scroll of 40 multiplies the zoom of 1 by 1.1, and view sync passes it on to the other
    // frames.
    ui.scroll({0, 40});
    frame();
    for (const auto& e : probe->entries) EXPECT_FLOAT_EQ(e.zoom, 1.1f);
}

TEST_F(CompareView, ContextMenuActionAppliesAfterTheGridAndClosesTheMenu) {
    frame();
    click(BOTTOM_RIGHT, 1);
    frame();  // the menu finds its place once it knows its size
    // ImGui chooses where the popup goes, so the test reads its position from the internal popup
    // stack instead of assuming one.
    ImGuiContext& g = *ImGui::GetCurrentContext();
    ASSERT_EQ(g.OpenPopupStack.Size, 1);
    ASSERT_NE(g.OpenPopupStack[0].Window, nullptr);
    // The second entry, "Open in viewer".
    const ImVec2 pos = g.OpenPopupStack[0].Window->Pos;
    const ImGuiStyle& style = ImGui::GetStyle();
    const float line = ImGui::GetTextLineHeight();
    // The middle of the second entry lies one line, one item gap and half a line below the top
    // padding, which is where the 1.5 comes from.
    const ImVec2 second(pos.x + style.WindowPadding.x + 10, pos.y + style.WindowPadding.y + line * 1.5f + style.ItemSpacing.y);
    const CompareOutcome outcome = click(second);
    EXPECT_EQ(outcome.open_in_viewer, probe.ids[3]);
    frame();
    EXPECT_EQ(g.OpenPopupStack.Size, 0);
}

TEST_F(CompareView, EscapeLeavesFullScreenFirstThenTheView) {
    // The view starts in full screen, so the first Escape is used up by leaving it and only the
    // second asks to close.
    ui.press(kavelon_settings::Key::Escape);
    EXPECT_FALSE(frame().close);
    EXPECT_FALSE(probe->fullscreen);
    ui.press(kavelon_settings::Key::Escape);
    EXPECT_TRUE(frame().close);
}

TEST_F(CompareView, AutomaticPanelFollowsTheWindowSize) {
    probe->fullscreen = false;
    frame();
    EXPECT_TRUE(probe->panel_shown);
    // The same view is drawn in a second, 959-point-wide window. The panel's visibility is worked
    // out again for that width, so it disappears without any user action.
    kavelon_ui::HeadlessUi narrow(ImVec2(959, 700));
    narrow.frame([&] {
        ImGui::Begin("host");
        (void)compare::ui(*probe, narrow, catalog);
        ImGui::End();
    });
    EXPECT_FALSE(probe->panel_shown);
}

TEST_F(CompareView, FixedFrameCropReportsThePartUnderTheFrame) {
    probe->sync_crop = false;
    probe->crop_tool = true;
    probe->crop_aspect = kavelon_edit::CropAspect::Square;
    frame();
    // The 4:3 picture fills the cell's height; the square frame stands 8
    // points inside it.
    const float height = probe->entries[0].fit_scale * 300.0f;
    // The frame loses 8 points on each side. With a height of 320, the side is 304, so the crop
    // height is 304 / 320 = 0.95 and the crop width 304 / 426.7 ≈ 0.71.
    const float side = height - 16.0f;
    const kavelon_domain::NormalizedCrop crop = probe->entries[0].recipe.crop;
    EXPECT_NEAR(crop.height, side / height, 1e-4);
    EXPECT_NEAR(crop.width, side / (height * 4.0f / 3.0f), 1e-4);
    // The picture has not been panned, so the crop sits in the centre and the rest is split evenly
    // between both sides.
    EXPECT_NEAR(crop.x, (1.0f - crop.width) / 2.0f, 1e-4);
    EXPECT_NEAR(crop.y, (1.0f - crop.height) / 2.0f, 1e-4);
    EXPECT_EQ(probe->entries[1].recipe.crop, kavelon_domain::NormalizedCrop{});
}

TEST_F(CompareView, DroppedTagIsAssignedToAFrameThatLacksIt) {
    const kavelon_domain::Tag keep{kavelon_domain::TagId("tag-1"), *kavelon_domain::TagName::parse("Keep"), {}, 0, true};
    // The tag window's swatch, as a drag source at the window's corner.
    const auto source = [&] {
        ImGui::SetNextWindowPos(ImVec2(1150, 740));
        ImGui::Begin("tags", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize);
        ImGui::Button("Keep");
        kavelon_app::tag_drag::offer(keep);
        ImGui::End();
    };
    // Plays a whole drag: hover, press, move, reach the target, release. Each step needs its own
    // frame, and the source is drawn in all of them so that the drag stays alive.
    const auto drag_onto = [&](ImVec2 target) {
        ui.set_mouse(ImVec2(1165, 750), false);
        frame(source);
        frame(source);  // the source window is shown once it knows its size
        ui.set_mouse(ImVec2(1165, 750), true);
        frame(source);
        // This stop in between takes the pointer past ImGui's drag threshold, so the drag has
        // begun before it reaches the cell.
        ui.set_mouse(ImVec2(1100, 650), true);
        frame(source);
        ui.set_mouse(target, true);
        frame(source);
        ui.set_mouse(target, false);
        return frame(source);
    };
    const CompareOutcome dropped = drag_onto(BOTTOM_LEFT);
    ASSERT_EQ(dropped.tag_toggles.size(), 1u);
    EXPECT_EQ(dropped.tag_toggles[0].first, 2u);
    EXPECT_EQ(dropped.tag_toggles[0].second, keep.id);
    // A frame that already carries the tag keeps it.
    catalog.restore(keep);
    catalog.restore_assignment(probe.ids[2], keep.id);
    // The outcome carries toggles, so reporting this drop would take the tag off again. That is
    // why the same drag must now report nothing.
    EXPECT_TRUE(drag_onto(BOTTOM_LEFT).tag_toggles.empty());
}

TEST_F(CompareView, ThreeFramesAndNone) {
    CompareOutcome outcome;
    probe->remove_frame(3, outcome);
    frame();
    // Index 0 is removed each time because the remaining entries move down.
    for (std::size_t i = 0; i < 3; ++i) probe->remove_frame(0, outcome);
    // An empty view still draws and does not ask to be closed by itself.
    EXPECT_FALSE(frame().close);
    EXPECT_TRUE(probe->entries.empty());
}

}  // namespace
