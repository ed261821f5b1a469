// The grid inside the whole frame: thumbnail requests of the drawn cells
// through a load session the test holds, the release of far textures and
// their return, the cells' inputs and the logo behind the grid.

#include <gtest/gtest.h>

#include <imgui_internal.h>

#include "gallery_support.hpp"
#include "kavelon_app/gallery/app_cells.hpp"
#include "kavelon_preview/load_session.hpp"
#include "ui_probe.hpp"

namespace {

using kavelon_domain::PhotoId;
using kavelon_preview::LoadMessage;
using kavelon_preview::ThumbnailRequest;

// Puts a load session into the app and keeps the far ends of both its channels: requests come out
// of one, and thumbnails go in through the other. Nothing is loaded unless a test calls answer(),
// so a test decides when a thumbnail arrives.
class GridApp : public app_test::AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        // answer() discards the result of try_send, so this capacity must cover all the replies
        // sent between two frames, or some would be lost unnoticed.
        auto [messages, receiver] = kavelon_base::bounded_channel<LoadMessage>(4096);
        auto [wishes, requests_in] = kavelon_base::bounded_channel<ThumbnailRequest>(kavelon_preview::THUMBNAIL_QUEUE_CAPACITY);
        sender.emplace(std::move(messages));
        requests.emplace(std::move(requests_in));
        // The worker is default-constructed and gets no job here, so the session's messages come
        // from sender alone.
        app->gallery.load_session.emplace(std::move(receiver), std::move(wishes),
                                          std::make_shared<std::atomic<bool>>(false), kavelon_base::Worker(), false);
    }

    // The number in an id is the item's index, p0 to p(n-1). Tests rely on that when they turn
    // "p24" back into 24.
    void install(std::size_t n) {
        kavelon_gallery::Gallery g;
        for (std::size_t i = 0; i < n; ++i) {
            const std::string id = "p" + std::to_string(i);
            g.items.push_back(app_test::make_item({id.c_str()}));
        }
        app->install_gallery(std::move(g));
    }

    // The ids asked for since the last call, in order.
    std::vector<std::string> asked() {
        // Drains the queue without waiting. What is read here is gone from it, so a later answer()
        // will not reply to these requests.
        std::vector<std::string> ids;
        while (auto r = requests->try_recv()) ids.push_back(r->id.text());
        return ids;
    }
    // Every waiting request answered with a small thumbnail.
    std::size_t answer() {
        const auto ids = asked();
        for (const auto& id : ids) {
            // Four bytes a pixel: 8 * 6 * 4 = 192 bytes, which must agree with the width and
            // height given.
            kavelon_image::Rgba8Image image{8, 6, std::vector<std::uint8_t>(8 * 6 * 4, 200)};
            (void)sender->try_send(LoadMessage{LoadMessage::Thumbnail{std::nullopt, PhotoId(id), std::move(image), 0}});
        }
        // The replies only wait in the channel at this point, so tests draw another frame before
        // they look at the thumbnails.
        return ids.size();
    }

    // Optional because the channel ends exist only once SetUp has made them.
    std::optional<kavelon_base::Sender<LoadMessage>> sender;
    std::optional<kavelon_base::Receiver<ThumbnailRequest>> requests;
};

TEST_F(GridApp, OnlyTheDrawnCellsAskForThumbnailsAndTheMeasuresAreKept) {
    install(1'000);
    frame();
    frame();
    EXPECT_FALSE(app->gallery.scroll_target) << "the installation's target was taken";
    // Reading the first screen's requests also empties the queue, so the ids read after the jump
    // belong to the jump alone.
    const auto first_screen = asked();
    ASSERT_FALSE(first_screen.empty());
    EXPECT_EQ(first_screen.front(), "p0");
    // Further down, with the toolbar's height known since the second frame.
    app->gallery.scroll_target = 10.0f * app->gallery.row_step;
    frame();
    frame();
    const auto ids = asked();
    const std::size_t columns = app->gallery.columns;
    ASSERT_GT(columns, 1u);
    ASSERT_FALSE(ids.empty());
    EXPECT_EQ(ids.size() % columns, 0u) << "whole rows";
    EXPECT_LT(ids.size(), 40u) << "one screen, not the gallery";
    const std::size_t start = std::stoul(ids.front().substr(1));
    EXPECT_EQ(start % columns, 0u);
    // The target is the top of row 10, and the bound leaves room for two rows drawn above it. With
    // 4 columns the first id could be p32 or later.
    EXPECT_GE(start, 8 * columns);
    // No gaps, repeats or reordering: the requests run on index by index from the first drawn
    // cell.
    for (std::size_t i = 0; i < ids.size(); ++i) EXPECT_EQ(ids[i], "p" + std::to_string(start + i));
    // Drawn are also the rows cut at the edges; a page is the rows shown whole.
    EXPECT_LT(app->gallery.page_frames, ids.size());
    EXPECT_EQ(app->gallery.page_frames % columns, 0u);
    ASSERT_TRUE(app->gallery.page_offsets);
    // The first offset leads a page down and the second a page up, so the current offset lies
    // strictly between them.
    EXPECT_GT(app->gallery.page_offsets->first, app->gallery.scroll_offset);
    EXPECT_LT(app->gallery.page_offsets->second, app->gallery.scroll_offset);
    // A tile is 231 points high and the step adds the spacing between rows, hence strictly more.
    EXPECT_GT(app->gallery.row_step, 231.0f);
}

TEST_F(GridApp, FarThumbnailsAreReleasedAndAskedForAgainOnTheWayBack) {
    install(3'000);
    frame();
    // The number of cells on one screen, used below as the yardstick for how many textures may
    // stay alive.
    const std::size_t first_screen = answer();
    frame();
    ASSERT_TRUE(app->gallery.thumbnails.contains(PhotoId("p0")));
    EXPECT_EQ(app->gallery.thumbnails.size(), first_screen);

    // Down the gallery a screen at a time, every wish answered at once.
    std::size_t most = 0;
    // Sixty steps of 700 points ask for up to 42,000 points of travel. In each step the first
    // frame sends the requests and the second takes in the replies, so the live textures are
    // counted with the new ones included.
    for (int step = 0; step < 60; ++step) {
        // Built on the offset the last frame really reached, so a target held back at the end of
        // the range does not add up.
        app->gallery.scroll_target = app->gallery.scroll_offset + 700.0f;
        frame();
        answer();
        frame();
        most = std::max(most, ui.null_textures().live());
    }
    EXPECT_FALSE(app->gallery.thumbnails.contains(PhotoId("p0")));
    EXPECT_FALSE(app->gallery.load_session->in_flight(PhotoId("p0"))) << "the session forgot it";
    EXPECT_LE(most, first_screen * 6) << "textures stay within a few screens";
    EXPECT_EQ(ui.null_textures().live(), app->gallery.thumbnails.size() + 1) << "released ones are destroyed (and the logo stays)";

    app->gallery.scroll_target = 0.0f;
    frame();
    const auto again = asked();
    ASSERT_FALSE(again.empty());
    EXPECT_EQ(again.front(), "p0") << "the first frame is asked for again";
}

// Paging on before any thumbnail came: the wishes of the pages passed are
// dropped, so the page the grid stops on is the one made.
TEST_F(GridApp, PagingDropsTheWishesOfPagesPassed) {
    install(3'000);
    frame();
    frame();
    for (int page = 1; page <= 5; ++page) {
        // Each pass moves ten rows on, so the fifth ends at row 50. The queue is deliberately left
        // unread in between, as wishes that were not dropped would still be found in it
        // afterwards.
        app->gallery.scroll_target = static_cast<float>(page) * 10.0f * app->gallery.row_step;
        frame();
    }
    frame();
    EXPECT_FALSE(app->gallery.load_session->in_flight(PhotoId("p0")))
        << "forgotten, asked for again when seen";
    const auto ids = asked();
    ASSERT_FALSE(ids.empty());
    // Row 50 is the target, and two rows of lead above it are allowed for, hence 48.
    EXPECT_GE(std::stoul(ids.front().substr(1)), 48 * app->gallery.columns)
        << "the last page first: " << ids.front();
    EXPECT_LT(ids.size(), 40u) << "one screen waits, not the pages passed";
}

TEST_F(GridApp, TheComparisonFramesKeepTheirThumbnailsFarAway) {
    install(3'000);
    frame();
    answer();
    frame();
    // p1 and p2 were loaded by the same first screen. Only p1 joins the comparison, so p2 shows
    // that the distance would otherwise have released it.
    app->selection.comparison.add(PhotoId("p1"));
    app->gallery.scroll_target = 200'000.0f;
    frame();
    frame();
    EXPECT_TRUE(app->gallery.thumbnails.contains(PhotoId("p1")));
    EXPECT_FALSE(app->gallery.thumbnails.contains(PhotoId("p2")));
}

TEST_F(GridApp, AnEmptyVisibleOrderRequestsNothing) {
    install(50);
    // No photo carries this tag, so the filter leaves nothing to show although the gallery still
    // has 50 items.
    app->windows.tag_window.selected.insert(kavelon_domain::TagId("tag-none"));
    frame();
    frame();
    EXPECT_TRUE(asked().empty());
}

TEST_F(GridApp, AFolderWithoutPhotosSaysSoAndOnlyAFilterNamesTheTags) {
    // The checks compare English text, so the language has to be fixed before anything is drawn.
    app->chrome.language = i18n::Lang::En;
    install(0);
    frame();
    frame();
    EXPECT_NE(app_test::screen_text().find("This folder has no photos."), std::string::npos) << app_test::screen_text();
    EXPECT_EQ(app_test::screen_text().find("selected tags"), std::string::npos);
    // Now there are photos but the filter hides them all, which has to give the other message than
    // an empty folder does.
    install(5);
    app->windows.tag_window.selected.insert(kavelon_domain::TagId("tag-none"));
    frame();
    frame();
    EXPECT_NE(app_test::screen_text().find("No frames with the selected tags."), std::string::npos);
}

TEST_F(GridApp, OneNotchOfTheWheelMovesTheGridByARow) {
    install(400);
    frame();
    // The wheel moves the grid only while the pointer is over it, so the pointer is placed and a
    // frame drawn before the scroll.
    ui.set_mouse(ImVec2(640, 500), false);
    frame();
    const float row = app->gallery.row_step;
    // Guards against a step that has not been measured yet, which would make the comparison at the
    // end meaningless.
    ASSERT_GT(row, 100.0f);
    // 50 points are one notch, and a notch is worth one row step whatever the height of the rows.
    ui.scroll({0.0f, -50.0f});
    frame();
    // Checked only after more frames, so that both a scroll that arrives late and one that runs
    // past the row would show.
    for (int i = 0; i < 3; ++i) frame();
    EXPECT_FLOAT_EQ(app->gallery.scroll_offset, row);
}

TEST_F(GridApp, AClickHeldOverFramesMakesTheCellActive) {
    install(10);
    frame();
    frame();
    // The second cell's thumbnail, wherever the bars above leave the grid.
    const ImGuiWindow* grid = nullptr;
    for (const ImGuiWindow* w : GImGui->Windows) {
        // ImGui builds a child window's full name from its parent's name and an id, so the name is
        // searched for a part and not compared whole.
        if (std::string_view(w->Name).find("kavelon_gallery_scroll") != std::string_view::npos) grid = w;
    }
    ASSERT_NE(grid, nullptr);
    // The pointer rests on the cell for a frame before the press, so that the cell is already
    // hovered when the button goes down.
    ui.set_pointer(ImVec2(290, grid->Pos.y + 80.0f));
    frame();
    // Press and release fall in different frames, with the button held for three in between; the
    // click counts once the button is let go.
    ui.mutable_input().buttons_down[0] = true;
    for (int i = 0; i < 3; ++i) frame();
    ui.mutable_input().buttons_down[0] = false;
    frame();
    EXPECT_EQ(app->selection.active, 1u);
}

TEST_F(GridApp, CellsReadTheirStateFromTheApplication) {
    install(4);
    // The handle is made up and never uploaded. That is enough here, because the cell input only
    // passes it on and nothing is drawn.
    app->gallery.thumbnails[PhotoId("p1")] = kavelon_ui::TextureHandle{9, 4, 3};
    app->gallery.thumbnail_errors[PhotoId("p2")] = "bad";
    app->selection.comparison.add(PhotoId("p1"));
    app->selection.comparison.add(PhotoId("p3"));
    // Checking for tags and picking for comparison are separate states: p2 gets the first, p1 and
    // p3 the second, so a mix-up would show on one of them.
    app->selection.check_only(app_test::photo_ids({"p2"}));
    app->selection.active = 3;
    auto marks = std::make_shared<app_test::JournalMarks>(journal);
    app->catalogue.marks.attach_store(marks);
    app->catalogue.marks.toggle_reject(PhotoId("p0"));
    // Keyed by the item's position in the gallery, so 1 colours p1.
    const kavelon_app::SeriesColors series{{1, kavelon_app::SERIES_COLORS[2]}};
    kavelon_app::AppCells cells(*app, series, {});

    const auto p0 = cells.cell_input(0);
    EXPECT_TRUE(p0.is_marked);
    // p0 is the counter-check: apart from the reject mark it must show none of the states given to
    // the others.
    EXPECT_FALSE(p0.is_picked || p0.is_active || p0.is_tag_marked || p0.thumbnail || p0.failure || p0.series_color);
    // Counts the whole comparison, p1 and p3, and is given to a cell that is not picked itself.
    EXPECT_EQ(p0.selection_count, 2u);
    const auto p1 = cells.cell_input(1);
    EXPECT_TRUE(p1.is_picked);
    EXPECT_EQ(p1.thumbnail, (kavelon_ui::TextureHandle{9, 4, 3}));
    EXPECT_EQ(p1.series_color, kavelon_app::SERIES_COLORS[2]);
    const auto p2 = cells.cell_input(2);
    EXPECT_TRUE(p2.is_tag_marked);
    EXPECT_EQ(p2.failure, "bad");
    const auto p3 = cells.cell_input(3);
    EXPECT_TRUE(p3.is_active && p3.is_picked);
    // Compares addresses: the cell has to point at the application's own item, not at a copy.
    EXPECT_EQ(p3.frame, &app->gallery.gallery->items[3]);
}

// Finds the logo in the draw list of the body window by its texture id, then checks the tint of
// its first vertex and the shape of its bounding box.
TEST_F(GridApp, TheLogoIsPaintedFaintlyBehindTheGrid) {
    // The headless font atlas is texture 1: the logo must not share its id.
    const std::vector<std::uint8_t> pixel(4, 0);
    ASSERT_TRUE(ui.null_textures().create(1, 1, pixel, kavelon_ui::TextureFilter::Linear));
    install(1);
    frame();
    frame();
    ASSERT_TRUE(app->chrome.brand_logo);
    const auto logo = app->chrome.brand_logo->imgui_id();
    ImGuiWindow* body = ImGui::FindWindowByName("kavelon_body");
    ASSERT_NE(body, nullptr);
    const ImDrawList* list = body->DrawList;
    bool found = false;
    for (const ImDrawCmd& cmd : list->CmdBuffer) {
        // Commands without indices draw nothing, and reading their first index would be
        // meaningless.
        if (cmd.TextureId != logo || cmd.ElemCount == 0) continue;
        found = true;
        const ImDrawVert& a = list->VtxBuffer[list->IdxBuffer[static_cast<int>(cmd.IdxOffset)]];
        // An alpha of 16 out of 255 is about 6 percent.
        EXPECT_EQ(a.col, IM_COL32(255, 255, 255, 16)) << "premultiplied 16,16,16,16 over the image's own alpha";
        // The bounds start out reversed, so the first vertex sets both the smallest and the
        // largest value.
        float min_x = 1e9f, max_x = -1e9f, min_y = 1e9f, max_y = -1e9f;
        for (unsigned i = 0; i < cmd.ElemCount; ++i) {
            const ImVec2 p = list->VtxBuffer[list->IdxBuffer[static_cast<int>(cmd.IdxOffset + i)]].pos;
            min_x = std::min(min_x, p.x), max_x = std::max(max_x, p.x);
            min_y = std::min(min_y, p.y), max_y = std::max(max_y, p.y);
        }
        EXPECT_FLOAT_EQ(max_x - min_x, max_y - min_y) << "a square";
        EXPECT_GT(max_x - min_x, 200.0f);
    }
    EXPECT_TRUE(found);
}

}  // namespace
