// Cells drawn in a headless context: clicks with modifiers, opening,
// dropped tags, the context menu and the premultiplied fill.

#include <gtest/gtest.h>

#include <algorithm>
#include <imgui_internal.h>

#include "kavelon_app/gallery/gallery_cell.hpp"
#include "kavelon_app/tags/tag_drag.hpp"
#include "kavelon_i18n/i18n.hpp"
#include "kavelon_ui/headless.hpp"
#include "ui_probe.hpp"

namespace {

using kavelon_app::CellInput;
using kavelon_app::CellOutcome;

// With TILE this puts the cell at x 40 to 220 and y 40 to 271. INSIDE is in the middle across and
// 60 below the top, so a click there stays clear of the lines and the button at the bottom.
const ImVec2 CELL_AT(40.0f, 40.0f);
const ImVec2 TILE(180.0f, 231.0f);
const ImVec2 INSIDE(130.0f, 100.0f);  // over the thumbnail area
// NoMove keeps a press and drag from moving the window. NoBackground matters to the test that
// measures vertices: a background rectangle of 800 by 600 would otherwise set the extents.
constexpr ImGuiWindowFlags PLAIN = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                   ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBackground;

// Every test gets a fresh context, menu, frame and clock. A test edits `frame`, `input` or `tile`
// and then draws, because nothing takes effect before the next frame.
class CellProbe : public ::testing::Test {
protected:
    void SetUp() override {
        // The language is shared by the whole process, so it is set here and put back in TearDown.
        // Tests that run later would otherwise see English texts.
        i18n::set_current_lang(i18n::Lang::En);
        frame.id = kavelon_domain::PhotoId("photos/a.jpg");
        frame.name = "a.jpg";
        frame.media_path = "/photos/a.jpg";
        // The input only points at the fixture's frame, so a test may change the name, time or
        // position after SetUp and the next draw sees it.
        input.frame = &frame;
    }
    void TearDown() override { i18n::set_current_lang(i18n::Lang::Ru); }

    // One frame with the cell at CELL_AT; `extra` draws after it.
    template <class Extra>
    CellOutcome draw(Extra extra, bool list_row = false) {
        CellOutcome out;
        // ImGui's double-click timing runs on this clock, not on real time. One click() takes four
        // frames, about 0.067 s.
        time += 1.0 / 60.0;
        ui.set_time(time);
        ui.frame([&] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(800, 600));
            ImGui::Begin("probe", nullptr, PLAIN);
            ImGui::SetCursorScreenPos(CELL_AT);
            // The cell object lives for a single frame. What has to last from press to release, or
            // while a menu is open, is kept by `ui` and `menu`.
            kavelon_app::GalleryCell cell(ui, menu);
            out = list_row ? cell.list_row(input, ImVec2(700, 78)) : cell.photo_cell(input, tile, false);
            extra();
            ImGui::End();
        });
        return out;
    }
    CellOutcome draw() {
        return draw([] {});
    }
    // Presses a button at `at`, holds it a frame as a person does, and
    // releases it; what the frames saw.
    CellOutcome click(ImVec2 at, int button = 0) {
        // The pointer arrives one frame before the press. ImGui picks the hovered window as a
        // frame starts, from windows that already exist, and before the first frame there are
        // none.
        ui.set_pointer(at);
        draw();
        ui.mutable_input().buttons_down[static_cast<std::size_t>(button)] = true;
        CellOutcome pressed = draw();
        draw();
        ui.mutable_input().buttons_down[static_cast<std::size_t>(button)] = false;
        CellOutcome released = draw();
        // Opening may be seen at the press or at the release, so both are joined. Every other
        // field comes from the release frame alone, and what the held frame returned is dropped.
        released.open = released.open || pressed.open;
        return released;
    }

    kavelon_ui::HeadlessUi ui;
    kavelon_app::CellContextMenu menu;
    kavelon_gallery::GalleryItem frame;
    CellInput input;
    ImVec2 tile = TILE;
    double time = 0.0;
};

struct ModifierCase {
    kavelon_ui::Modifiers held;
    bool range;
    bool additive;
};

TEST_F(CellProbe, APrimaryClickCarriesTheHeldModifiers) {
    // The last case holds shift together with ctrl: the range wins and the click is not additive
    // as well.
    const ModifierCase cases[] = {
        {{}, false, false},
        {{.shift = true}, true, false},
        {{.ctrl = true, .command = true}, false, true},
        {{.ctrl = true, .shift = true, .command = true}, true, false},
    };
    for (const ModifierCase& c : cases) {
        ui.hold(c.held);
        const CellOutcome out = click(INSIDE);
        EXPECT_TRUE(out.clicked);
        EXPECT_EQ(out.range, c.range);
        EXPECT_EQ(out.additive, c.additive);
        EXPECT_FALSE(out.open);
        ui.hold({});
        time += 1.0;  // no double click across cases
    }
}

TEST_F(CellProbe, ADoubleOrMiddleClickOpensTheFrame) {
    EXPECT_FALSE(click(INSIDE).open);
    // This press follows the first by four frames, about 0.067 s, at the same point, well within
    // ImGui's default double-click time of 0.3 s.
    EXPECT_TRUE(click(INSIDE).open) << "the second click within the double-click time";
    time += 1.0;
    // ImGui numbers the buttons 0 left, 1 right and 2 middle.
    const CellOutcome middle = click(INSIDE, 2);
    EXPECT_TRUE(middle.open);
    EXPECT_FALSE(middle.clicked);
}

TEST_F(CellProbe, TheDeletionButtonTogglesTheMarkWithoutClickingTheCell) {
    // Below the thumbnail: a space, the name, the caption, no marks, then the button.
    draw();
    // The font size is set when a frame begins, so the line height can be measured only after the
    // draw above.
    const float line = ImGui::GetTextLineHeightWithSpacing();
    // The sum starts at the tile's bottom: 40 + 231 - 6 - 96 + 2 = 171 is where the name begins.
    // Two text lines and 4 pixels more land in the button; with lines of 17 pixels that is 209. It
    // must follow the cell's layout when that changes.
    const float button_y = CELL_AT.y + TILE.y - 6.0f - 96.0f + 2.0f + 2.0f * line + 4.0f;
    const CellOutcome out = click(ImVec2(CELL_AT.x + 6.0f + 10.0f, button_y));
    EXPECT_TRUE(out.toggle_mark);
    EXPECT_FALSE(out.clicked);
}

// A caption too long for a narrow tile leaves its source out whole rather
// than cut to a letter, and shows all of it on hover.
TEST_F(CellProbe, ACaptionLeavesOutWhatDoesNotFitWhole) {
    i18n::set_current_lang(i18n::Lang::Ru);
    frame.taken_at.timestamp = kavelon_domain::Timestamp(1'798'447'320);  // 28.12.2026 08:42 UTC
    frame.taken_at.source = kavelon_domain::DateSource::FileModified;
    const std::string caption = kavelon_app::caption(frame);
    // An assertion that stops the test, because the width measured below is built from this very
    // text.
    ASSERT_EQ(caption, "28.12.2026 08:42 · файл");
    draw();
    // Room for the caption up to its source's first letter and an ellipsis.
    const float cut = ImGui::CalcTextSize("28.12.2026 08:42 · ф\u2026").x;
    // The two sixes are the padding on either side and the last pixel is slack. A caption cut
    // after the first letter would therefore fit, so its absence shows that the source is dropped
    // as a whole.
    tile.x = cut + 2.0f * 6.0f + 1.0f;
    draw();
    const std::string shown = app_test::screen_text();
    EXPECT_NE(shown.find("28.12.2026 08:42"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("· ф"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("·"), std::string::npos) << "no separator left hanging: " << shown;
}

// A frame with every mark, GPS and tags: the lines under the thumbnail stay
// inside the tile and the button can still be clicked there, in either
// size of tile.
TEST_F(CellProbe, EveryLineStaysInsideAFullTile) {
    frame.gps = kavelon_domain::GpsCoordinates{55.751244, 37.618423};
    frame.name = "a very long file name of a frame taken on the coast.jpg";
    input.series_color = kavelon_app::Rgba{30, 130, 190, 255};
    input.is_marked = input.is_picked = input.is_tag_marked = input.is_edited = input.is_exported = true;
    for (const char* name : {"Landscape", "Family", "Summer 2024", "To print"}) {
        // The name also serves as the id. The result of parse is dereferenced unchecked, so each
        // name in the list must be a valid tag name.
        input.frame_tags.push_back(kavelon_domain::Tag{kavelon_domain::TagId(name), *kavelon_domain::TagName::parse(name),
                                                       {229, 57, 53}, 0, true});
    }
    bool reached = false;
    // The button's height depends on the lines above it, so it is searched for: clicks go down
    // from y 80 to 269 in steps of 3 and stop at the first one that toggles the mark. Some of them
    // count as double clicks, which does no harm as only toggle_mark is read.
    for (float y = CELL_AT.y + 40.0f; y < CELL_AT.y + TILE.y && !reached; y += 3.0f) {
        reached = click(ImVec2(CELL_AT.x + 6.0f + 12.0f, y)).toggle_mark;
    }
    EXPECT_TRUE(reached) << "the button lies inside the tile";
    // The list still holds the last frame drawn by the search, as no new frame has begun since.
    const ImDrawList* list = ImGui::FindWindowByName("probe")->DrawList;
    float lowest = 0.0f, rightmost = 0.0f;
    for (const ImDrawVert& v : list->VtxBuffer) {
        lowest = std::max(lowest, v.pos.y);
        rightmost = std::max(rightmost, v.pos.x);
    }
    // The limits come to y 272 and x 221, one pixel past the tile, which leaves room for ImGui's
    // anti-aliased edges.
    EXPECT_LE(lowest, CELL_AT.y + TILE.y + 1.0f);
    EXPECT_LE(rightmost, CELL_AT.x + TILE.x + 1.0f) << "the name is cut at the edge";
}

TEST_F(CellProbe, ADroppedTagIsRecordedOnlyByTheCellUnderThePointer) {
    // Passed as `extra`, so the source is drawn after the cell in every frame of the drag, from
    // the press to the release.
    auto source = [] {
        ImGui::SetCursorScreenPos(ImVec2(400, 400));
        ImGui::Button("tag source");
        kavelon_app::tag_drag::offer({kavelon_domain::TagId("tag-7"), *kavelon_domain::TagName::parse("Sea"), {}, 0, true});
    };
    for (const bool over_cell : {false, true}) {
        ui.set_pointer(ImVec2(420, 410));
        draw(source);
        ui.mutable_input().buttons_down[0] = true;
        draw(source);
        // Eight steps from x 420 to 140, enough movement for ImGui to take the press as a drag.
        // Towards the cell, y falls along with x and ends at (140, 130); otherwise it stays at
        // 500, well below the tile's bottom at 271.
        for (float x = 420; x > 100; x -= 40) {
            ui.set_pointer(over_cell ? ImVec2(x, 410 - (420 - x)) : ImVec2(x, 500));
            draw(source);
        }
        // The pointer rests on its goal for a frame before the release. ImGui delivers a payload
        // only to a target that already accepted it in the frame before.
        ui.set_pointer(over_cell ? INSIDE : ImVec2(100, 500));
        draw(source);
        ui.mutable_input().buttons_down[0] = false;
        const CellOutcome out = draw(source);
        if (over_cell) {
            EXPECT_EQ(out.assign_tag, kavelon_domain::TagId("tag-7"));
        } else {
            EXPECT_FALSE(out.assign_tag);
        }
        // The press began on the source, so letting go over the cell is a drop and not a click.
        EXPECT_FALSE(out.clicked);
        // One more frame with the button up ends this drag before the next round starts.
        draw(source);
    }
}

TEST_F(CellProbe, ARightClickOpensTheMenuWhoseEntryIsRecorded) {
    click(INSIDE, 1);
    // The popup needs a frame of its own: its Window stays null until it has been drawn, and the
    // entry's position is read from it.
    draw();
    const ImGuiContext& g = *ImGui::GetCurrentContext();
    ASSERT_EQ(g.OpenPopupStack.Size, 1);
    ImGuiWindow* popup = g.OpenPopupStack[0].Window;
    ASSERT_NE(popup, nullptr);
    // The first entry, "Open fullscreen".
    const ImVec2 first(popup->DC.CursorStartPos.x + 10.0f, popup->DC.CursorStartPos.y + 4.0f);
    // The pointer now lies over the popup, a window of its own. The chosen entry still comes back
    // through the cell's outcome, with `open` set and `clicked` not.
    const CellOutcome out = click(first);
    EXPECT_TRUE(out.open);
    EXPECT_FALSE(out.clicked);
    draw();
    EXPECT_EQ(ImGui::GetCurrentContext()->OpenPopupStack.Size, 0) << "an entry closes the menu";
}

TEST_F(CellProbe, AListRowTakesClicksLikeATile) {
    ui.hold({.shift = true});
    // click() draws a tile in each of its frames, so the same steps are repeated here with the
    // row. Its area is x 40 to 740 and y 40 to 118, and the pointer is at (70, 70).
    const CellOutcome out = [&] {
        ui.set_pointer(ImVec2(CELL_AT.x + 30, CELL_AT.y + 30));
        draw([] {}, true);
        ui.mutable_input().buttons_down[0] = true;
        draw([] {}, true);
        ui.mutable_input().buttons_down[0] = false;
        return draw([] {}, true);
    }();
    EXPECT_TRUE(out.clicked);
    EXPECT_TRUE(out.range);
}

// The draw commands of the probe window that the premultiplied marker
// introduces, as the colours of their vertices.
std::vector<ImU32> premultiplied_colours() {
    std::vector<ImU32> out;
    const ImDrawData* data = ImGui::GetDrawData();
    for (int l = 0; l < data->CmdListsCount; ++l) {
        const ImDrawList* list = data->CmdLists[l];
        for (int c = 0; c + 1 < list->CmdBuffer.Size; ++c) {
            // The marker is a callback command, recognised by its function pointer. The command
            // after it must be real geometry, and the one after that must reset the render state,
            // or later drawing would keep the premultiplied blending.
            if (list->CmdBuffer[c].UserCallback != &kavelon_ui::HeadlessUi::premultiplied_marker) continue;
            const ImDrawCmd& fill = list->CmdBuffer[c + 1];
            EXPECT_EQ(fill.UserCallback, nullptr);
            EXPECT_LT(c + 2, list->CmdBuffer.Size);
            if (c + 2 < list->CmdBuffer.Size) {
                EXPECT_EQ(list->CmdBuffer[c + 2].UserCallback, ImDrawCallback_ResetRenderState);
            }
            // Colours are gathered by index, so a vertex shared by several triangles appears
            // several times. Only whether a colour is present means anything, not how often.
            for (unsigned i = 0; i < fill.ElemCount; ++i) {
                out.push_back(list->VtxBuffer[list->IdxBuffer[static_cast<int>(fill.IdxOffset + i)]].col);
            }
        }
    }
    return out;
}

TEST_F(CellProbe, FillsAreDrawnInTheirPremultipliedColours) {
    struct FillCase {
        bool active;
        std::optional<kavelon_app::Rgba> series;
        std::optional<ImU32> fill;
    };
    // The active fill has no straight-alpha equivalent: red 30 at alpha 28 would need a channel of
    // 273. The series tint is the colour scaled by 42/255, so 246 becomes 40.5 and rounds to 41.
    // The last case expects no premultiplied drawing at all.
    const FillCase cases[] = {
        {true, std::nullopt, IM_COL32(30, 55, 75, 28)},
        {false, kavelon_app::Rgba{59, 130, 246, 255}, IM_COL32(10, 21, 41, 42)},
        {false, std::nullopt, std::nullopt},
    };
    for (const FillCase& c : cases) {
        input.is_active = c.active;
        input.series_color = c.series;
        draw();
        const auto colours = premultiplied_colours();
        if (!c.fill) {
            EXPECT_TRUE(colours.empty());
            continue;
        }
        ASSERT_FALSE(colours.empty());
        EXPECT_NE(std::ranges::count(colours, *c.fill), 0);
        // The anti-aliased fringe fades to nothing, colour included.
        for (const ImU32 colour : colours) {
            // In premultiplied blending a vertex with zero alpha still adds its colour, so a
            // fringe that kept it would show as a bright rim.
            if (colour != *c.fill) {
                EXPECT_EQ(colour, 0u) << std::hex << colour;
            }
        }
    }
}

TEST_F(CellProbe, AThumbnailIsPaintedAsItsTextureAndAFailureShowsItsFace) {
    // No texture is loaded; the id 77 only has to turn up in a draw command.
    input.thumbnail = kavelon_ui::TextureHandle{77, 400, 300};
    draw();
    auto uses_texture = [](std::uint64_t id) {
        const ImDrawData* data = ImGui::GetDrawData();
        for (int l = 0; l < data->CmdListsCount; ++l) {
            for (const ImDrawCmd& cmd : data->CmdLists[l]->CmdBuffer) {
                // A command without elements paints nothing, so it does not count as a use.
                if (cmd.TextureId == reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(id)) && cmd.ElemCount > 0) return true;
            }
        }
        return false;
    };
    EXPECT_TRUE(uses_texture(77));
    input.thumbnail.reset();
    input.failure = "broken file";
    ui.set_pointer(INSIDE);
    draw();
    draw();
    EXPECT_FALSE(uses_texture(77));
    const ImGuiContext& g = *ImGui::GetCurrentContext();
    // ImGui's internal name for its first tooltip window. The window outlives the tooltip, so
    // `Active` tells whether it was drawn in this frame, and finding it is not enough.
    ImGuiWindow* tooltip = ImGui::FindWindowByName("##Tooltip_00");
    ASSERT_NE(tooltip, nullptr);
    EXPECT_TRUE(tooltip->Active) << "the failure text is the hover text";
    (void)g;

    // The pointer has not moved, so the missing failure text is the only difference from the check
    // above.
    input.failure.reset();
    draw();
    draw();
    EXPECT_FALSE(ImGui::FindWindowByName("##Tooltip_00")->Active) << "an empty area has no hover text";
}

}  // namespace
