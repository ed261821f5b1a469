// Tile and list views over the virtual bands, in a headless context with a
// fake cell source: what is laid out, the scroll range, the background and
// the measures that paging reads.

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

#include "kavelon_app/gallery/grid_view.hpp"
#include "kavelon_i18n/i18n.hpp"
#include "kavelon_ui/headless.hpp"

namespace {

using kavelon_app::GridFrame;
using kavelon_app::GridInput;
using kavelon_gallery::GalleryItem;

// Without a title bar or scrollbar only the window padding is lost: of the 600 points set in
// draw(), 584 remain for the grid. Leaving out saved settings keeps the window's place the same
// from run to run.
constexpr ImGuiWindowFlags PLAIN = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                   ImGuiWindowFlags_NoSavedSettings;

// Notes each index it is asked for, in the order of the calls, so a test can compare the cells
// built with the cells requested.
class CountingCells final : public kavelon_app::CellSource {
public:
    explicit CountingCells(const std::vector<GalleryItem>& items) : items_(items) {}
    kavelon_app::CellInput cell_input(std::size_t index) override {
        built.push_back(index);
        kavelon_app::CellInput in;
        // Points into the fixture's vector, so it is valid only until make_items resizes that
        // vector.
        in.frame = &items_[index];
        return in;
    }
    std::vector<std::size_t> built;

private:
    // A reference to the vector itself, which is why make_items can refill items long after this
    // object was built.
    const std::vector<GalleryItem>& items_;
};

class GridProbe : public ::testing::Test {
protected:
    void SetUp() override { i18n::set_current_lang(i18n::Lang::En); }
    // The language is global to the process, so it is set to Russian again for the tests that run
    // after this one.
    void TearDown() override { i18n::set_current_lang(i18n::Lang::Ru); }

    // With the default of 0 all items share one timestamp. The visible order is simply 0 to n-1,
    // so positions and item indices are the same number here.
    void make_items(std::size_t n, std::int64_t seconds_apart = 0) {
        items.resize(n);
        for (std::size_t i = 0; i < n; ++i) {
            items[i].id = kavelon_domain::PhotoId("p" + std::to_string(i));
            items[i].name = "p" + std::to_string(i) + ".jpg";
            items[i].taken_at.timestamp = kavelon_domain::Timestamp(static_cast<std::int64_t>(i) * seconds_apart);
        }
        visible.resize(n);
        std::iota(visible.begin(), visible.end(), 0);
    }

    enum class View { Tiles, Small, List };

    // A primary click held for a frame, as a person holds one; the frame
    // of the release.
    GridFrame click(ImVec2 at) {
        // Three frames are drawn: the first only moves the pointer so that the target is hovered,
        // the second presses and the third releases.
        ui.set_pointer(at);
        draw(View::Tiles);
        ui.mutable_input().buttons_down[0] = true;
        draw(View::Tiles);
        ui.mutable_input().buttons_down[0] = false;
        return draw(View::Tiles);
    }

    GridFrame draw(View view, std::optional<float> target = {}, float previous = 0.0f) {
        GridFrame out;
        // Cleared for each draw, so built describes the last frame only and can be compared with
        // that frame's requested list.
        cells.built.clear();
        // The clock moves on by a sixtieth of a second each time, so that ImGui sees time pass
        // between frames.
        time += 1.0 / 60.0;
        ui.set_time(time);
        ui.frame([&] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(800, 600));
            ImGui::Begin("host", nullptr, PLAIN);
            // Read before the view draws anything, because the remaining room shrinks with each
            // item laid out.
            viewport = ImGui::GetContentRegionAvail();
            GridInput input{visible, items, {}, group_by_day, kavelon_settings::OrientationFilter::None,
                            kavelon_app::ScrollRequest{target, ui.input().smooth_scroll.y, previous}};
            if (view == View::List) {
                // A fresh view object is made for each draw, so a scroll position that lasts from
                // one frame to the next cannot be stored in the view itself.
                out = kavelon_app::ListView(ui, menu, cells).draw(input);
            } else {
                out = kavelon_app::TileView(ui, menu, cells, view == View::Small).draw(input);
            }
            ImGui::End();
        });
        return out;
    }

    kavelon_ui::HeadlessUi ui;
    kavelon_app::CellContextMenu menu;
    std::vector<GalleryItem> items;
    std::vector<std::size_t> visible;
    CountingCells cells{items};
    bool group_by_day = false;
    ImVec2 viewport;
    double time = 0.0;
};

// The end is left out: range(0, 3) gives 0, 1, 2. It must not be below first, as the unsigned
// difference would wrap to a huge size.
std::vector<std::size_t> range(std::size_t first, std::size_t end) {
    std::vector<std::size_t> v(end - first);
    std::iota(v.begin(), v.end(), first);
    return v;
}

TEST_F(GridProbe, OnlyTheRowsInTheViewportAreLaidOutAndBuilt) {
    make_items(10'000);
    draw(View::Tiles);
    // The first draw only lets the layout settle; the measures are taken from the second.
    const GridFrame frame = draw(View::Tiles);
    const auto columns = frame.measures.columns;
    ASSERT_GE(columns, 2u);
    // 584 points of viewport show three rows of 231 + 4.
    EXPECT_EQ(frame.requested, range(0, 3 * columns));
    EXPECT_EQ(cells.built, frame.requested) << "no cell input is made for a frame off screen";
    EXPECT_EQ(frame.outcome.cells_shown, 3 * columns);
    EXPECT_EQ(frame.outcome.bands_shown, 3u);
    EXPECT_EQ(frame.first_position, 0u);
    EXPECT_EQ(frame.end_position, 3 * columns);
    // With a step of 235 the third row begins at 470 and would end at 701, past the 584 points of
    // the viewport. It is drawn but does not count towards a page.
    EXPECT_EQ(frame.measures.page_frames, 2 * columns) << "the third row is cut";
    EXPECT_FLOAT_EQ(frame.measures.page_down, 2 * frame.measures.row_step);
    EXPECT_FLOAT_EQ(frame.measures.row_step, 231.0f + ImGui::GetStyle().ItemSpacing.y);
}

TEST_F(GridProbe, AScrollTargetIsHeldWithinTheScrollableRange) {
    make_items(1'000);
    draw(View::Tiles);
    const GridFrame first = draw(View::Tiles);
    const std::size_t columns = first.measures.columns;
    // Rounded up so that an unfilled last row counts: with 6 columns, 1,000 items would take 1,005
    // / 6 = 167 rows.
    const std::size_t rows = (1'000 + columns - 1) / columns;
    const float step = first.measures.row_step;
    // There is no spacing below the last row, so one spacing comes off the sum of the steps.
    const float total = static_cast<float>(rows) * step - ImGui::GetStyle().ItemSpacing.y;

    const GridFrame beyond = draw(View::Tiles, 1e9f);
    // The furthest offset puts the end of the content at the bottom edge of the viewport.
    EXPECT_FLOAT_EQ(beyond.measures.scroll_offset, total - viewport.y);
    EXPECT_EQ(beyond.requested.back(), 999u) << "the last frame is on screen";
    const GridFrame held = draw(View::Tiles);
    EXPECT_FLOAT_EQ(held.measures.scroll_offset, beyond.measures.scroll_offset) << "a target applies once and stays";

    const GridFrame middle = draw(View::Tiles, step * 10.0f);
    EXPECT_FLOAT_EQ(middle.measures.scroll_offset, step * 10.0f);
    // The row at the viewport top's offset and the one above it.
    EXPECT_EQ(middle.requested.front(), 9 * columns);

    const GridFrame negative = draw(View::Tiles, -300.0f);
    EXPECT_FLOAT_EQ(negative.measures.scroll_offset, 0.0f);
}

TEST_F(GridProbe, ContentShorterThanTheViewportNeverScrolls) {
    make_items(3);
    draw(View::Tiles);
    // The content is shorter than the window, so the range has no length and a target of 500 comes
    // back as 0.
    const GridFrame frame = draw(View::Tiles, 500.0f);
    EXPECT_FLOAT_EQ(frame.measures.scroll_offset, 0.0f);
    EXPECT_EQ(frame.requested, range(0, 3));
    EXPECT_EQ(frame.measures.page_frames, frame.measures.columns) << "a page is at least a row";
}

TEST_F(GridProbe, TheWheelScrollsOnlyOverTheGrid) {
    make_items(1'000);
    draw(View::Tiles);
    ui.set_pointer(ImVec2(300, 300));
    draw(View::Tiles);
    ui.scroll({0.0f, -120.0f});
    // The view moves by exactly the points it is handed: 50 + 120 = 170. Stretching a notch to a
    // whole row is left to wheel_travel.
    const GridFrame down = draw(View::Tiles, std::nullopt, 50.0f);
    EXPECT_FLOAT_EQ(down.measures.scroll_offset, 170.0f);
    ui.set_pointer(ImVec2(1000, 700));  // outside the window
    // A frame is drawn with the pointer outside the 800 by 600 window before scrolling, so the
    // grid is no longer hovered when the wheel turns.
    draw(View::Tiles, std::nullopt, 170.0f);
    ui.scroll({0.0f, -120.0f});
    const GridFrame away = draw(View::Tiles, std::nullopt, 170.0f);
    EXPECT_FLOAT_EQ(away.measures.scroll_offset, 170.0f);
}

// The travel is points / 50 * row step with the sign kept: -120 / 50 * 276 = -662.4, and half a
// notch over rows of 78 gives 39. A row step of 1 stands for a view not measured yet, and then the
// points are used as they are.
TEST(WheelTravel, ANotchCrossesOneRowOfTheView) {
    const struct {
        float points, row_step, travel;
    } cases[] = {
        {-50.0f, 276.0f, -276.0f}, {-120.0f, 276.0f, -662.4f}, {25.0f, 78.0f, 39.0f},
        {-50.0f, 1.0f, -50.0f},  // not measured yet
        {0.0f, 276.0f, 0.0f},
    };
    for (const auto& c : cases) EXPECT_FLOAT_EQ(kavelon_app::wheel_travel(c.points, c.row_step), c.travel) << c.points;
}

TEST_F(GridProbe, ClickingTheBackgroundAsksToClearTheSelection) {
    make_items(1);
    const GridFrame frame = click(ImVec2(400, 500));  // below the only row
    EXPECT_TRUE(frame.actions.clear_selection);
    EXPECT_FALSE(frame.actions.clicked);

    const GridFrame on_cell = click(ImVec2(60, 60));  // on the cell
    EXPECT_FALSE(on_cell.actions.clear_selection);
    EXPECT_EQ(on_cell.actions.clicked, kavelon_domain::PhotoId("p0"));
}

TEST_F(GridProbe, TheListViewShowsOneFramePerRow) {
    make_items(100);
    draw(View::List);
    const GridFrame frame = draw(View::List);
    const float step = 78.0f + ImGui::GetStyle().ItemSpacing.y;
    EXPECT_EQ(frame.measures.columns, 1u);
    EXPECT_FLOAT_EQ(frame.measures.row_step, step);
    // Rounded up, since a row cut at the bottom edge is drawn too: 584 / 82 is about 7.1, so 8
    // rows.
    const auto rows = static_cast<std::size_t>(std::ceil(viewport.y / step));
    EXPECT_EQ(frame.requested, range(0, rows));
    // The first whole row needs 78 points and each further one a full step: (584 - 78) / 82 is
    // about 6.2, so 6 + 1 = 7 rows.
    const auto whole = static_cast<std::size_t>(std::floor((viewport.y - 78.0f) / step)) + 1;
    EXPECT_EQ(frame.measures.page_frames, whole);
}

TEST_F(GridProbe, HeadersTakeRoomButAreNoCells) {
    // The items are 43,200 seconds apart, so six of them make three days with a row of two each.
    make_items(6, 86'400 / 2);  // two frames a day
    group_by_day = true;
    // With small tiles the three headers and three rows fit on one screen, and the counts below
    // depend on that.
    draw(View::Small);
    const GridFrame frame = draw(View::Small);
    EXPECT_EQ(frame.requested, range(0, 6));
    EXPECT_EQ(frame.outcome.bands_shown, 6u) << "three headers and three rows";
    EXPECT_EQ(frame.outcome.cells_shown, 6u);
}

}  // namespace
