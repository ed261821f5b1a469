/*
 * Drives the tag window as a user would and checks what that does to the app: the tags in the
 * catalogue, the gallery's filter and the window's own state. A test makes tags, lets the layout
 * settle, finds an item on screen by its ImGui id and row, clicks or drags it, then reads the
 * state back. Item ids are rebuilt here by hashing the same strings the window uses, so changing
 * an id string there breaks the lookup here. Row numbers depend on the view: the list sorts by
 * name, the export view follows the stored order, and the tree has folder rows too.
 */
#include "windows/tag_window.hpp"

#include <gtest/gtest.h>

#include "gallery_support.hpp"
#include "kavelon_app/tags/tag_drag.hpp"
#include "kavelon_app/tags/tag_menu_entry.hpp"
#include "tag_window_probe.hpp"

namespace {

using kavelon_domain::PhotoId;
using kavelon_domain::Tag;
using kavelon_domain::TagId;

// Wrapping breaks lines anywhere; compare without white space.
std::string squeezed(std::string text) {
    // Only spaces and line breaks go, so expected texts must be written without them: "No tags
    // found." is searched for as "Notagsfound.".
    std::erase_if(text, [](char c) { return c == ' ' || c == '\n' || c == '\r'; });
    return text;
}

// Reads the stored export order from the catalogue, so the result does not depend on the view or
// filter the window has at the moment.
std::vector<std::string> names_by_order(const kavelon_app::KavelonApp& app) {
    std::vector<std::string> out;
    for (const Tag& t : app.catalogue.tags.catalog().tags_by_order()) out.push_back(t.name.text());
    return out;
}

class TagWindowTest : public app_test::TagWindowProbe {
protected:
    // The window's contents as text, drawn in a window of the test's own.
    std::string drawn() {
        // The log is copied inside the frame because LogFinish empties ImGui's log buffer; reading
        // it after that call would give an empty text.
        std::string text;
        ui.frame([&] {
            ImGui::Begin("tags_probe");
            ImGui::LogToBuffer();
            // A fresh TagWindow is enough here: the filter, view and error line the tests set live
            // in app->windows.tag_window.
            kavelon_app::TagWindow().contents(*app, ui);
            text = squeezed(GImGui->LogBuffer.c_str());
            ImGui::LogFinish();
            ImGui::End();
        });
        return text;
    }
    // Turns the tree off, which leaves one row per tag sorted by name, so a test can tell a tag's
    // row number from its name alone.
    void list_view() { app->windows.tag_window.tree = false; }
};

TEST_F(TagWindowTest, NoTagsOrNoMatchShowsNoTagsFoundInPlaceOfTheList) {
    EXPECT_NE(drawn().find("Notagsfound."), std::string::npos);
    settle();
    // With nothing to list, the list's child window is not there at all, rather than there and
    // empty.
    EXPECT_EQ(list(), nullptr);
    make_tag("Travel/Italy");
    app->windows.tag_window.filter = "spain";
    EXPECT_NE(drawn().find("Notagsfound."), std::string::npos);
    // Matching ignores case and the blanks around the filter: "  it " finds "Italy".
    app->windows.tag_window.filter = "  it ";
    const std::string shown = drawn();
    EXPECT_EQ(shown.find("Notagsfound."), std::string::npos);
    EXPECT_NE(shown.find("Italy"), std::string::npos);
    EXPECT_NE(shown.find("Travel"), std::string::npos) << "the folder above a match is shown";
}

// Closing hides the window but must not touch the chosen tags, since they are what filters the
// gallery.
TEST_F(TagWindowTest, OpeningTakesTheFocusAndTheCloseKeyClosesItButKeepsTheFilter) {
    const Tag keep = make_tag("Keep");
    settle();
    ASSERT_NE(window(), nullptr);
    // NavWindow is the window ImGui gives the keyboard focus to; nothing was clicked before this
    // check.
    EXPECT_EQ(GImGui->NavWindow, window());
    app->windows.tag_window.selected = {keep.id};
    EXPECT_TRUE(app->close_topmost_window());
    EXPECT_FALSE(app->windows.tag_window.open);
    EXPECT_EQ(app->windows.tag_window.selected, (std::set<TagId>{keep.id}));
    app->toggle_tag_window();
    EXPECT_TRUE(app->windows.tag_window.open);
}

// Follows one selection through plain and Ctrl clicks, comparing the chosen ids and the visible
// frames after the steps that change them.
TEST_F(TagWindowTest, ClicksChooseTheGalleryFilterAndTheGalleryShowsFramesWithEveryChosenTag) {
    list_view();
    app->install_gallery(app_test::make_gallery({{"a"}, {"b"}, {"c"}}));
    const Tag best = make_tag("Best");
    const Tag keep = make_tag("Keep");
    // Frames a and b carry Keep and b also carries Best, so Keep alone shows a and b, both tags
    // together show only b, and no tag shows all three.
    app->catalogue.tags.assign(app_test::photo_ids({"a", "b"}), std::vector{keep.id});
    app->catalogue.tags.assign(app_test::photo_ids({"b"}), std::vector{best.id});
    settle();
    ASSERT_NE(list(), nullptr);
    // Rows by name: Best, Keep.
    ASSERT_TRUE(click_on_row(label_of(keep, "Keep"), 1));
    EXPECT_EQ(app->windows.tag_window.selected, (std::set<TagId>{keep.id}));
    EXPECT_EQ(app_test::ids_at(*app->gallery.gallery, app->visible_indices()),
              (std::vector<std::string>{"a", "b"}));
    // Ctrl adds to the selection. The gallery then asks for both tags, not either of them, which
    // drops a.
    ASSERT_TRUE(click_on_row(label_of(best, "Best"), 0, {.ctrl = true}));
    EXPECT_EQ(app->windows.tag_window.selected, (std::set<TagId>{best.id, keep.id}));
    EXPECT_EQ(app_test::ids_at(*app->gallery.gallery, app->visible_indices()),
              (std::vector<std::string>{"b"}));
    // A plain click while several tags are chosen reduces the selection to the clicked one; it
    // does not switch that tag off.
    ASSERT_TRUE(click_on_row(label_of(best, "Best"), 0));
    EXPECT_EQ(app->windows.tag_window.selected, (std::set<TagId>{best.id}));
    // The same plain click on the only chosen tag clears the selection, and with it the filter.
    ASSERT_TRUE(click_on_row(label_of(best, "Best"), 0));
    EXPECT_TRUE(app->windows.tag_window.selected.empty());
    EXPECT_EQ(app->visible_indices().size(), 3u);
    // A deleted tag leaves the filter.
    app->windows.tag_window.selected = {best.id, keep.id};
    // No frame is drawn between the delete and the check, so the id has to leave the selection
    // during the delete itself, not at the next drawing.
    app->catalogue.tags.delete_tag(best.id);
    EXPECT_EQ(app->windows.tag_window.selected, (std::set<TagId>{keep.id}));
}

// Covers the sending half of the drag: the row supplies the payload, and a small window drawn
// during the drag plays the receiver.
TEST_F(TagWindowTest, ATagDraggedOntoACellHandsTheCellItsId) {
    list_view();
    const Tag keep = make_tag("Keep");
    make_tag("Other");
    settle();
    const auto grab = find(label_of(keep, "Keep"), list(), row_y(0));
    ASSERT_TRUE(grab.has_value());
    // A cell stand-in of the gallery, where grid's cells accept the same
    // payload.
    std::vector<std::pair<std::string, bool>> seen;
    // Collected with "or" over the frames of the drag, because the drag is not yet under way in
    // its first frames.
    bool dragging_seen = false;
    const ImVec2 cell(1000.0f, 120.0f);
    drag(*grab, ImVec2(cell.x + 40.0f, cell.y + 40.0f), [&] {
        ImGui::SetNextWindowPos(cell);
        ImGui::SetNextWindowSize(ImVec2(100.0f, 100.0f));
        // Without a title bar the 80 by 80 button starts close to the window's corner, so the drop
        // point, 40 in and 40 down, lands on it.
        ImGui::Begin("cell_stand_in", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove);
        ImGui::InvisibleButton("##cell", ImVec2(80.0f, 80.0f));
        dragging_seen = dragging_seen || kavelon_app::tag_drag::dragging();
        // The target belongs to the item submitted last, so no other item may come between the
        // button and this call. EndDragDropTarget is due only when this returns true.
        if (ImGui::BeginDragDropTarget()) {
            // The payload is handed over while it merely hovers, too; the released flag tells the
            // drop from the frames before it.
            if (const auto hovering = kavelon_app::tag_drag::accept())
                seen.emplace_back(hovering->tag.text(), hovering->released);
            ImGui::EndDragDropTarget();
        }
        ImGui::End();
    });
    EXPECT_TRUE(dragging_seen);
    ASSERT_FALSE(seen.empty()) << "the cell never saw the tag";
    EXPECT_EQ(seen.front(), std::pair(keep.id.text(), false)) << "hovering before the drop";
    EXPECT_EQ(seen.back(), std::pair(keep.id.text(), true));
    // The release must be reported in exactly one frame, or a cell would apply the same drop more
    // than once.
    EXPECT_EQ(std::count_if(seen.begin(), seen.end(), [](const auto& s) { return s.second; }), 1);
    // The press began on the tag's label, where a click would choose the tag.
    EXPECT_TRUE(app->windows.tag_window.selected.empty()) << "the drag counted as a click";
}

// Drops in three views in turn; each part starts from the order the one before it left behind.
TEST_F(TagWindowTest, ATagDroppedOnARowTakesItsPlaceInTheExportOrderButNotInTheTree) {
    app->windows.tag_window.export_order = true;
    make_tag("A");
    make_tag("B");
    const Tag c = make_tag("C");
    settle();
    const auto grab = find(label_of(c, "C"), list(), row_y(2));
    ASSERT_TRUE(grab.has_value());
    const Tag a = *app->catalogue.tags.catalog().find_by_name("A");
    const auto target = find(label_of(a, "A"), list(), row_y(0));
    ASSERT_TRUE(target.has_value());
    // C leaves the order A, B, C and goes in at row 0, which gives C, A, B.
    drag(*grab, *target, [] {});
    EXPECT_EQ(names_by_order(*app), (std::vector<std::string>{"C", "A", "B"}));

    // The list view takes the row's index among the listed rows.
    app->windows.tag_window.export_order = false;
    app->windows.tag_window.tree = false;
    // Shows that rows count the listed tags only: with A and C filtered out, B moves up to row 0.
    app->windows.tag_window.filter = "b";  // only B is listed: its row is 0
    settle();
    const Tag b = *app->catalogue.tags.catalog().find_by_name("B");
    const auto b_row = find(label_of(b, "B"), list(), row_y(0));
    ASSERT_TRUE(b_row.has_value());
    app->windows.tag_window.filter.clear();
    settle();
    // Rows by name: A, B, C. C onto B's row (1).
    const auto c_at = find(label_of(c, "C"), list(), row_y(2));
    const auto b_at = find(label_of(b, "B"), list(), row_y(1));
    ASSERT_TRUE(c_at && b_at);
    // The stored order is C, A, B while the rows read A, B, C. Taking C out leaves A, B; putting
    // it in at index 1, the row of B, gives A, C, B.
    drag(*c_at, *b_at, [] {});
    EXPECT_EQ(names_by_order(*app), (std::vector<std::string>{"A", "C", "B"}));

    app->windows.tag_window.tree = true;
    settle();
    const auto a_at = find(label_of(a, "A"), list(), row_y(0));
    const auto b_in_tree = find(label_of(b, "B"), list(), row_y(1));
    ASSERT_TRUE(a_at && b_in_tree);
    // Had the tree taken this drop like the list does, A would have gone to index 1 and the order
    // would read C, A, B, so the check below can tell the difference.
    drag(*a_at, *b_in_tree, [] {});
    EXPECT_EQ(names_by_order(*app), (std::vector<std::string>{"A", "C", "B"}))
        << "a drop in the tree moved a tag";
}

// Runs the Create button through a blank name, a good one, a duplicate and a top-level one, with
// the state carried from step to step.
TEST_F(TagWindowTest, CreateGoesIntoTheChosenFolderAndKeepsTheTypedNameOnARefusal) {
    make_tag("Family");
    make_tag("Family/Kids");
    settle();
    // The tree: folder Family, its own tag, Kids. Choose the folder.
    const ImGuiID folder = ImHashStr("Family##label", 0, ImHashStr("folder:Family", 0, list()->ID));
    ASSERT_TRUE(click_on_row(folder, 0));
    EXPECT_EQ(app->windows.tag_window.selected_folder, "Family");

    auto& state = app->windows.tag_window;
    // ImGui hashes only from "###" on, so the id stays the same whatever the button's visible text
    // is.
    const ImGuiID create = window_item("###kavelon_tag_create");
    state.new_name = "   ";
    settle();
    // The vertical middle of the first line of the window's contents, where the Create button
    // sits.
    const float first_line = window()->DC.CursorStartPos.y + ImGui::GetFrameHeight() * 0.5f;
    const auto disabled_create = find(create, window(), first_line);
    ASSERT_TRUE(disabled_create.has_value());
    // HoveredIdDisabled describes the last frame drawn, so it has to be read while the pointer
    // still rests where find left it.
    EXPECT_TRUE(GImGui->HoveredIdDisabled) << "Create is enabled for a blank name";
    // A click on the disabled button must leave both the two tags and the error line alone.
    click(*disabled_create);
    EXPECT_EQ(app->catalogue.tags.catalog().size(), 2u);
    EXPECT_FALSE(state.error.has_value());

    // The blanks around the name are cut and the chosen folder is put in front, so the tag becomes
    // "Family/2026". Success also empties the field for the next name.
    state.new_name = " 2026 ";
    settle();
    const auto at = find(create, window(), first_line);
    ASSERT_TRUE(at.has_value());
    click(*at);
    EXPECT_TRUE(app->catalogue.tags.catalog().find_by_name("Family/2026").has_value());
    EXPECT_TRUE(state.new_name.empty());

    // Names are compared without regard to case, so "kids" in Family collides with "Family/Kids".
    // The typed text stays, ready to be corrected.
    state.new_name = "kids";
    settle();
    click(*find(create, window(), first_line));
    EXPECT_EQ(state.error, "a tag with this name already exists");
    EXPECT_EQ(state.new_name, "kids");
    EXPECT_NE(drawn().find("atagwiththisnamealreadyexists"), std::string::npos);

    // The list view has no folders: the same typing makes a top-level tag.
    state.tree = false;
    // Uniqueness goes by the full path: a top-level "Kids" can stand beside "Family/Kids".
    state.new_name = "Kids";
    settle();
    click(*find(create, window(), first_line));
    EXPECT_TRUE(app->catalogue.tags.catalog().find_by_name("Kids").has_value());
    EXPECT_FALSE(state.error.has_value()) << "a success clears the error line";
}

// The question is a single optional id in the app's windows state, so asking about a second tag
// replaces the first question instead of adding another.
TEST_F(TagWindowTest, DeleteAsksFirstAndOnlyTheLastAskedTagIsPending) {
    list_view();
    const Tag a = make_tag("A");
    const Tag b = make_tag("B");
    settle();
    ASSERT_TRUE(click_on_row(row_item(a, "###delete"), 0));
    EXPECT_EQ(app->windows.pending_tag_delete, a.id);
    ASSERT_TRUE(click_on_row(row_item(b, "###delete"), 1));
    EXPECT_EQ(app->windows.pending_tag_delete, b.id);
    EXPECT_NE(drawn().find("Delete?"), std::string::npos);
    app->windows.tag_window.selected = {a.id, b.id};
    // Only the confirmed tag goes. The pending question ends and the tag leaves the selection,
    // while A, asked about earlier, stays in both the catalogue and the selection.
    ASSERT_TRUE(click_on_row(row_item(b, "###yes"), 1));
    EXPECT_FALSE(app->catalogue.tags.catalog().contains(b.id));
    EXPECT_TRUE(app->catalogue.tags.catalog().contains(a.id));
    EXPECT_FALSE(app->windows.pending_tag_delete.has_value());
    EXPECT_EQ(app->windows.tag_window.selected, (std::set<TagId>{a.id}));

    // With B gone, A is the only row left, and answering no ends the question without deleting it.
    ASSERT_TRUE(click_on_row(row_item(a, "###delete"), 0));
    ASSERT_TRUE(click_on_row(row_item(a, "###no"), 0));
    EXPECT_FALSE(app->windows.pending_tag_delete.has_value());
    EXPECT_TRUE(app->catalogue.tags.catalog().contains(a.id));
}

// One button both assigns and clears; which of the two it does depends on whether the target
// frames already have the tag.
TEST_F(TagWindowTest, AssignmentButtonTogglesTheTagOnMarkedFramesAndNeedsTargets) {
    list_view();
    app->install_gallery(app_test::make_gallery({{"a"}, {"b"}}));
    const Tag keep = make_tag("Keep");
    settle();
    EXPECT_NE(drawn().find("➡toselected"), std::string::npos);
    // With neither marked frames nor a comparison there is nothing to act on, so the button is
    // greyed and the click below must assign nothing.
    const auto disabled = find(row_item(keep, "###assign"), list(), row_y(0));
    ASSERT_TRUE(disabled.has_value());
    EXPECT_TRUE(GImGui->HoveredIdDisabled) << "enabled without targets";
    click(*disabled);
    EXPECT_TRUE(app->catalogue.tags.catalog().assigned_photos().empty());

    app->selection.checked = app_test::photo_ids({"a", "b"});
    ASSERT_TRUE(click_on_row(row_item(keep, "###assign"), 0));
    EXPECT_TRUE(app->catalogue.tags.tag_assigned(PhotoId("a"), keep.id));
    EXPECT_TRUE(app->catalogue.tags.tag_assigned(PhotoId("b"), keep.id));
    EXPECT_NE(drawn().find("Clearonselected"), std::string::npos);
    // Both marked frames have the tag now, so the same button, its id unchanged under the new
    // label, takes it away again.
    ASSERT_TRUE(click_on_row(row_item(keep, "###assign"), 0));
    EXPECT_FALSE(app->catalogue.tags.tag_assigned(PhotoId("a"), keep.id));

    // Without marked frames the comparison is the target.
    app->selection.checked.clear();
    (void)app->selection.comparison.toggle(PhotoId("b"));
    // Only b is in the comparison. The earlier clear left a without the tag, so a tag on a here
    // would mean the old marks still counted.
    ASSERT_TRUE(click_on_row(row_item(keep, "###assign"), 0));
    EXPECT_TRUE(app->catalogue.tags.tag_assigned(PhotoId("b"), keep.id));
    EXPECT_FALSE(app->catalogue.tags.tag_assigned(PhotoId("a"), keep.id));
}

// A long name and the longer text of the assignment button still leave
// the row's last button whole: the window widens to its widest row and
// grows to its rows, also when the tag comes after the window stood.
TEST_F(TagWindowTest, EveryRowIsShownWholeWhateverItsNameAndButtonsSay) {
    list_view();
    app->install_gallery(app_test::make_gallery({{"a"}, {"b"}}));
    app->selection.checked = app_test::photo_ids({"a", "b"});
    // The button texts differ in length between the languages, so the width has to hold for each.
    for (const i18n::Lang lang : {i18n::Lang::En, i18n::Lang::Ru}) {
        app->chrome.language = lang;
        i18n::set_current_lang(lang);
        settle();
        // The second name is the beginning of the first and sorts before it, so the new tag is at
        // row 0 in both passes.
        const Tag tag = make_tag(lang == i18n::Lang::En ? "Summer holidays by the sea" : "Summer holidays");
        // Once both marked frames carry the tag, the button shows its clearing text.
        app->catalogue.tags.assign(app_test::photo_ids({"a", "b"}), std::vector{tag.id});
        settle();
        EXPECT_TRUE(find(row_item(tag, "###delete"), list(), row_y(0))) << "the row's last button is on screen";
        const ImGuiWindow* rows = list();
        // CursorMaxPos is the farthest point the rows reached, so it shows content that was cut
        // off. The extra unit allows for rounding.
        EXPECT_LE(rows->DC.CursorMaxPos.x, rows->InnerClipRect.Max.x + 1.0f) << "the widest row ends inside";
        EXPECT_LE(rows->DC.CursorMaxPos.x, window()->InnerClipRect.Max.x + 1.0f) << "and inside the window";
        // ScrollbarSizes.x is the width of the vertical scrollbar, and it is zero only when there
        // is none.
        EXPECT_EQ(window()->ScrollbarSizes.x, 0.0f) << "the window is as tall as its rows";
    }
}

// The rename in progress is an optional pair of tag id and edited text, and the tests type by
// writing to its second half.
TEST_F(TagWindowTest, RenameStaysOpenWithTheEditedTextUntilOkSucceedsOrCancel) {
    list_view();
    const Tag a = make_tag("Alpha");
    make_tag("Beta");
    settle();
    ASSERT_TRUE(click_on_row(row_item(a, "###rename"), 0));
    ASSERT_EQ(app->windows.tag_window.renaming, std::pair(a.id, std::string("Alpha")));
    // Differs from the existing "Beta" only in case, which is enough for a refusal.
    app->windows.tag_window.renaming->second = "beta";
    // The edit row has an id scope made from the tag's id, not its name, so the same scope still
    // works after the rename to Gamma.
    const ImGuiID rename_scope = ImHashStr(("rename:" + a.id.text()).c_str(), 0, list()->ID);
    ASSERT_TRUE(click_on_row(ImHashStr("OK##ok", 0, rename_scope), 0));
    EXPECT_EQ(app->windows.tag_window.error, "a tag with this name already exists");
    EXPECT_EQ(app->windows.tag_window.renaming, std::pair(a.id, std::string("beta")));
    app->windows.tag_window.renaming->second = "Gamma";
    ASSERT_TRUE(click_on_row(ImHashStr("OK##ok", 0, rename_scope), 0));
    EXPECT_FALSE(app->windows.tag_window.renaming.has_value());
    EXPECT_FALSE(app->windows.tag_window.error.has_value());
    EXPECT_EQ(app->catalogue.tags.catalog().get(a.id)->name.text(), "Gamma");

    ASSERT_TRUE(click_on_row(row_item(a, "###rename"), 1));  // by name: Beta, Gamma
    app->windows.tag_window.renaming->second = "Delta";
    // Planted so that the check after Cancel can tell a line left alone from one that was never
    // set.
    app->windows.tag_window.error = i18n::Message::verbatim("earlier");
    ASSERT_TRUE(click_on_row(ImHashStr("###cancel", 0, rename_scope), 1));
    EXPECT_FALSE(app->windows.tag_window.renaming.has_value());
    EXPECT_EQ(app->windows.tag_window.error, "earlier") << "Cancel leaves the error line";
    EXPECT_EQ(app->catalogue.tags.catalog().get(a.id)->name.text(), "Gamma");
}

// In this view rows stand in the order the tags were made, so Shown is row 0 and !Rejected row 1.
// A system tag can be moved but its export flag cannot be changed.
TEST_F(TagWindowTest, ExportOrderRowsStepTagsAndFlagThemExceptSystemTags) {
    app->windows.tag_window.export_order = true;
    const Tag shown = make_tag("Shown");
    const Tag system = make_tag("!Rejected");
    settle();
    // A new tag starts out exported, so the first click on its box switches the flag off.
    ASSERT_TRUE(click_on_row(row_item(shown, "##exported"), 0));
    EXPECT_FALSE(app->catalogue.tags.catalog().get(shown.id)->exported);
    const auto system_box = find(row_item(system, "##exported"), list(), row_y(1));
    ASSERT_TRUE(system_box.has_value());
    EXPECT_TRUE(GImGui->HoveredIdDisabled) << "a system tag's box is enabled";
    click(*system_box);
    EXPECT_TRUE(app->catalogue.tags.catalog().get(system.id)->exported) << "its stored flag changed";
    // A step swaps the tag with its neighbour, so its row number changes too: the way back down
    // starts from row 0.
    ASSERT_TRUE(click_on_row(row_item(system, "⬆##up"), 1));
    EXPECT_EQ(names_by_order(*app), (std::vector<std::string>{"!Rejected", "Shown"}));
    ASSERT_TRUE(click_on_row(row_item(system, "⬇##down"), 0));
    EXPECT_EQ(names_by_order(*app), (std::vector<std::string>{"Shown", "!Rejected"}));
}

TEST_F(TagWindowTest, ThePaletteChoosesTheNextColourAndSwitchingViewsForgetsTheFolder) {
    auto& state = app->windows.tag_window;
    EXPECT_EQ(state.new_color, (kavelon_domain::TagColor{229, 57, 53}));
    settle();
    const ImGuiID fourth = window_item("##kavelon_palette_3");
    std::optional<ImVec2> at;
    // The height of the palette's line is not known here, so find is tried every 6 units down
    // until it meets the swatch.
    for (float y = window()->InnerRect.Min.y; y < window()->InnerRect.Min.y + 90.0f && !at; y += 6.0f) {
        at = find(fourth, window(), y, 8.0f);
    }
    ASSERT_TRUE(at.has_value());
    click(*at);
    EXPECT_EQ(state.new_color, (kavelon_domain::TagColor{0, 172, 193}));

    // Set by hand, so that the click on the export order box has a chosen folder to forget.
    state.selected_folder = "Family";
    settle();
    const ImGuiID box = window_item("###kavelon_tag_export_order");
    std::optional<ImVec2> box_at;
    for (float y = window()->InnerRect.Min.y; y < window()->InnerRect.Max.y && !box_at; y += 6.0f) {
        box_at = find(box, window(), y, 8.0f);
    }
    ASSERT_TRUE(box_at.has_value());
    click(*box_at);
    EXPECT_TRUE(state.export_order);
    EXPECT_FALSE(state.selected_folder.has_value());
}

// Draws the entry in a window of its own, with the pointer and button set by hand for each frame.
TEST_F(TagWindowTest, AMenuEntryIsAsWideAsItsTextsAndAnswersItsClick) {
    const auto job = kavelon_tags::tag_menu_job("Keep", false, {229, 57, 53});
    ImVec2 min, max;
    bool clicked = false;
    auto draw = [&](ImVec2 pointer, bool down) {
        ui.set_mouse(pointer, down);
        ui.frame([&] {
            ImGui::SetNextWindowPos(ImVec2(10.0f, 10.0f));
            ImGui::Begin("menu_probe", nullptr, ImGuiWindowFlags_AlwaysAutoResize);
            // The call stands left of the "or" so that the entry is drawn in each frame even after
            // a click was seen; the other way round it would be skipped.
            clicked = kavelon_app::tag_menu_entry(job, "tag-1") || clicked;
            // These return the rectangle of the last item, so they must follow the entry directly.
            min = ImGui::GetItemRectMin();
            max = ImGui::GetItemRectMax();
            ImGui::End();
        });
    };
    // The pointer is kept away in this first frame, which only measures where the entry lies.
    draw(ImVec2(0.0f, 0.0f), false);
    // The toolkit widens a selectable's hit box by the item spacing.
    EXPECT_NEAR(max.x - min.x, ImGui::CalcTextSize("✔ Keep").x + ImGui::GetStyle().ItemSpacing.x, 0.5f);
    const ImVec2 inside((min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f);
    // Hover, press, release: the entry answers on the release, so nothing may be reported while
    // the button is still down.
    draw(inside, false);
    draw(inside, true);
    EXPECT_FALSE(clicked);
    draw(inside, false);
    EXPECT_TRUE(clicked);
}

}  // namespace
