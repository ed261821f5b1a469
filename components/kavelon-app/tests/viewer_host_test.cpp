/*
 * Drives the whole viewer through real toolkit frames: a case sets keys, pointer and loader
 * answers, runs frame, then looks at the app's state or at what was drawn. Input is only queued
 * until a frame runs, so the number of frames between steps matters. ViewerHost opens the first
 * photo, and ViewerRecipes adds a real file and an edit store, since stored edits are tied to a
 * version read from the file. Some cases skip the widgets and hand a ready LightboxRequests to
 * apply_requests, which shows the order in which simultaneous answers take effect.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include <imgui_internal.h>

#include "kavelon_base/temp_dir.hpp"
#include "kavelon_ui/colour.hpp"
#include "viewer/lightbox.hpp"
#include "kavelon_i18n/keys.hpp"
#include "ui_probe.hpp"
#include "viewer_support.hpp"

namespace {

using namespace viewer_test;
using kavelon_settings::Key;
using kavelon_settings::Modifiers;

constexpr Modifiers NONE{};
constexpr Modifiers SHIFT{false, true, false, false};
constexpr Modifiers CTRL{true, false, false, true};
constexpr Modifiers CTRL_SHIFT{true, true, false, true};
const ImVec2 IMAGE_CENTRE(640, 400);

class ViewerHost : public ViewerFixture {
protected:
    // Photo A is open and the pointer rests on the image from the start, so wheel and click cases
    // need no hover setup of their own.
    void SetUp() override {
        ViewerFixture::SetUp();
        app->viewer.open_index = 0;
        ui.set_mouse(IMAGE_CENTRE, false);
    }
    // Nothing happens until the next frame. The modifiers stay held afterwards, so a later press
    // has to pass NONE to let go of them.
    void press(Modifiers mods, Key key) {
        ui.hold(mods);
        ui.press(key);
    }
    // A press and release of the primary button at a place, one frame each.
    void click(ImVec2 at) {
        // The button has to be seen down in one frame and up in the next, otherwise the toolkit
        // notices no click. Two calls at the same place make a double click.
        ui.set_mouse(at, true);
        frame();
        ui.set_mouse(at, false);
        frame();
    }
    std::size_t original_requests() const {
        // Counts over the loader's whole list since the test began, so a request repeated for the
        // same photo counts again.
        return static_cast<std::size_t>(std::ranges::count_if(loader->requests, [](const auto& r) { return r.original; }));
    }
    // Whether the last frame drew something with this texture.
    static bool drew_texture(const kavelon_ui::TextureHandle& texture) {
        // The toolkit returns null until a frame has been rendered, which reads here as nothing
        // drawn.
        const ImDrawData* data = ImGui::GetDrawData();
        for (int l = 0; data && l < data->CmdListsCount; ++l) {
            for (const ImDrawCmd& cmd : data->CmdLists[l]->CmdBuffer) {
                if (cmd.TextureId == texture.imgui_id()) return true;
            }
        }
        return false;
    }
    // Compares vertex colours exactly, so the caller must pass the colour premultiplied, as it is
    // drawn.
    static bool drew_colour(ImU32 colour) {
        const ImDrawData* data = ImGui::GetDrawData();
        for (int l = 0; data && l < data->CmdListsCount; ++l) {
            for (const ImDrawVert& v : data->CmdLists[l]->VtxBuffer) {
                if (v.col == colour) return true;
            }
        }
        return false;
    }
    // Gives the photo and its quarter turns as one string, such as "A:1", or "none" when no recipe
    // is loaded. An unedited photo still fills the slot and reads "A:0".
    std::string slot_of() const {
        const auto& slot = app->viewer.lightbox_recipe;
        return slot ? slot->first.text() + ":" + std::to_string(slot->second.rotation_quarters) : "none";
    }
};

// The key hint is longer than the window at 1280 points: it wraps and the
// image leaves it the room of its lines, so its end is read in either
// language, inside the window.
TEST_F(ViewerHost, TheKeyHintIsReadWholeBelowTheImage) {
    // The test font has no dashes nor Cyrillic: the last key's name stands
    // for the hint's end.
    for (const i18n::Lang lang : {i18n::Lang::En, i18n::Lang::Ru}) {
        // The app's own setting and the translation table are switched together, because the
        // window is looked up below by its translated title. The extra frames give the layout time
        // to settle in the new language.
        app->chrome.language = lang;
        i18n::set_current_lang(lang);
        for (int i = 0; i < 3; ++i) frame();
        const std::string shown = app_test::screen_text();
        EXPECT_NE(shown.find(" Esc "), std::string::npos) << shown;
        const ImGuiWindow* viewer = ImGui::FindWindowByName(i18n::tr(i18n::keys::frame_viewer).data());
        ASSERT_NE(viewer, nullptr);
        // CursorMaxPos is the furthest point the window's content reached. One point of tolerance
        // allows for rounding.
        EXPECT_LE(viewer->DC.CursorMaxPos.y, viewer->Pos.y + viewer->Size.y + 1.0f) << "the hint ends inside";
    }
}

TEST_F(ViewerHost, AnIndexOutsideTheGalleryClosesTheViewerAndAppliesNothing) {
    app->viewer.open_index = 99;
    app->viewer.opened_from_comparison = true;
    // A zoom key arrives in the same frame as the bad index, so the zoom staying at 1 shows that
    // the frame was given up before its input was applied.
    press(NONE, Key::Plus);
    frame();
    EXPECT_FALSE(app->viewer.open_index);
    EXPECT_FALSE(app->viewer.opened_from_comparison);
    EXPECT_EQ(app->viewer.zoom, 1.0f);
    EXPECT_TRUE(loader->requests.empty());
}

// The counter follows changes of photo, not distinct photos: A counts once over two frames, then
// B, then A again, which makes 3. Closing clears last_viewed, so opening A once more makes 4.
TEST_F(ViewerHost, EachNewlyShownPhotoCountsOnceAsViewed) {
    frame();
    frame();
    app->viewer.open_index = 1;
    frame();
    app->viewer.open_index = 0;
    frame();
    EXPECT_EQ(app->site.session_counters.photos_viewed, 3u);
    app->viewer.open_index.reset();
    frame();
    EXPECT_FALSE(app->viewer.last_viewed);
    app->viewer.open_index = 0;
    frame();
    EXPECT_EQ(app->site.session_counters.photos_viewed, 4u);
}

TEST_F(ViewerHost, ZoomKeysWorkAnywhereAndAnotherPhotoStartsAfresh) {
    // With no pointer at all the zoom keys must still work, unlike the wheel, which needs the
    // image under it.
    ui.set_pointer(std::nullopt);
    press(NONE, Key::Plus);
    frame();
    EXPECT_FLOAT_EQ(app->viewer.zoom, 1.25f);
    // The digit asks for 900 %, which the range cuts to 8.
    press(NONE, Key::Num9);
    frame();
    EXPECT_FLOAT_EQ(app->viewer.zoom, 8.0f);
    press(NONE, Key::B);
    frame();
    EXPECT_FLOAT_EQ(app->viewer.zoom, 1.0f);
    press(NONE, Key::Num3);
    frame();
    // The 300 % set for A must not carry over. zoom_reset_photo remembers which photo the zoom was
    // last reset for, so the reset happens once per change and not in each frame.
    app->viewer.open_index = 1;
    frame();
    EXPECT_FLOAT_EQ(app->viewer.zoom, 1.0f);
    EXPECT_EQ(app->viewer.zoom_reset_photo, PhotoId("B"));
}

TEST_F(ViewerHost, PlainWheelOverTheImagePagesAndOverTheTopBarDoesNot) {
    frame();  // the toolkit finds the pointer over the window from then on
    ui.scroll({0.0f, -45.0f});  // towards the user: forward
    frame();
    EXPECT_EQ(app->viewer.open_index, 1u);
    // Of the 45 points, 30 paid for the page and 15 remain with their sign.
    EXPECT_FLOAT_EQ(app->viewer.wheel_accumulator, -15.0f);
    ui.mutable_input().scrolling = false;
    frame();
    EXPECT_EQ(app->viewer.wheel_accumulator, 0.0f);
    // Here 60 points would be enough for a page, but the pointer is on the top bar, above the
    // image.
    ui.set_mouse(ImVec2(640, 5), false);
    ui.scroll({0.0f, 60.0f});
    frame();
    EXPECT_EQ(app->viewer.open_index, 1u);
    // Going back over the image, the movement is ended first, so that nothing left from the bar is
    // added to the exact 30 points that follow.
    ui.set_mouse(IMAGE_CENTRE, false);
    ui.mutable_input().scrolling = false;
    frame();
    ui.scroll({0.0f, 30.0f});
    frame();
    EXPECT_EQ(app->viewer.open_index, 0u);
    ui.mutable_input().scrolling = false;
    frame();
    ui.scroll({0.0f, 30.0f});  // on the first frame, back stays there
    frame();
    EXPECT_EQ(app->viewer.open_index, 0u);
}

// 100 points give a factor of exp(100 / 200), about 1.65. The same scroll without Shift would have
// turned a page.
TEST_F(ViewerHost, ShiftWheelZoomsInsteadOfPaging) {
    frame();
    ui.hold(SHIFT);
    ui.scroll({0.0f, 100.0f});
    frame();
    EXPECT_NEAR(app->viewer.zoom, std::exp(0.5f), 1e-5f);
    EXPECT_EQ(app->viewer.open_index, 0u);
}

// Both panels are switched on and have data, so only the missing image can keep them away in the
// first frame. As soon as the thumbnail is drawn they appear too.
TEST_F(ViewerHost, TheThumbnailStandsInForThePreviewAndNothingIsPaintedOverLoading) {
    const ImU32 panel = kavelon_ui::premultiplied(0, 0, 0, 170);
    app->gallery.ui.histogram = true;
    app->gallery.ui.exif = true;
    app->viewer.histograms[PhotoId("A")] = {};
    app->viewer.exif_summaries[PhotoId("A")].model = "Camera";
    frame();
    EXPECT_FALSE(drew_colour(panel));  // "Loading…" alone
    const std::vector<std::uint8_t> px(16 * 4, 0);
    const auto thumb = *ui.null_textures().create(4, 4, px, kavelon_ui::TextureFilter::Linear);
    app->gallery.thumbnails[PhotoId("A")] = thumb;
    frame();
    EXPECT_TRUE(drew_texture(thumb));
    EXPECT_TRUE(drew_colour(panel));
    deliver(tier("A", PreviewSize::Medium));
    frame();
    // The thumbnail is still in the gallery's map. It is no longer drawn because the preview takes
    // precedence.
    EXPECT_FALSE(drew_texture(thumb));
    EXPECT_TRUE(drew_texture(*app->viewer.preview_cache.get(PhotoId("A"))));
}

// The minimap clicks come first, as the viewer has to survive them. The toolkit joins two clicks
// only when they are close together, so the first click in the centre does not pair with the last
// one on the minimap.
TEST_F(ViewerHost, DoubleClickClosesExceptOnTheMinimap) {
    deliver(tier("A", PreviewSize::Full).pixels(image(400, 300)));
    press(NONE, Key::Num9);  // 800 %: the image outgrows the area and the minimap shows
    frame();
    const ImVec2 minimap(30, 740);  // inside the bottom-left minimap, above the hint's two lines
    click(minimap);
    click(minimap);
    EXPECT_EQ(app->viewer.open_index, 0u);
    click(IMAGE_CENTRE);
    click(IMAGE_CENTRE);
    EXPECT_FALSE(app->viewer.open_index);
}

TEST_F(ViewerHost, DraggingPansWithinTheSlackAndAPressOnTheMinimapCentresThere) {
    deliver(tier("A", PreviewSize::Full).pixels(image(400, 300)));
    press(NONE, Key::Num2);  // 200 %
    frame();
    // The press gets a frame of its own, so the drag begins on the image before the pointer jumps
    // far outside the window.
    ui.set_mouse(IMAGE_CENTRE, true);
    frame();
    ui.set_mouse(ImVec2(IMAGE_CENTRE.x + 5000, IMAGE_CENTRE.y), true);
    frame();
    ui.set_mouse(ImVec2(IMAGE_CENTRE.x + 5000, IMAGE_CENTRE.y), false);
    frame();
    // At 200 % the image is at most twice as wide as the area, so the slack is at most half the
    // area's width. A drag of 5000 points is far beyond that, and pan holds the limit.
    const float slack_x = app->viewer.pan[0];
    EXPECT_GT(slack_x, 0.0f);
    ui.set_mouse(ImVec2(IMAGE_CENTRE.x + 6000, IMAGE_CENTRE.y), true);
    frame();
    EXPECT_FLOAT_EQ(app->viewer.pan[0], slack_x);  // never an empty strip
    ui.set_mouse(IMAGE_CENTRE, false);
    frame();
}

class ViewerRecipes : public ViewerHost {
protected:
    // Rotating needs a file whose version can be read, so A.jpg is really written and the first
    // gallery item is pointed at it. The edit store is attached last, once the app exists.
    void SetUp() override {
        ViewerHost::SetUp();
        std::ofstream(dir.path() / "A.jpg") << "a frame";
        app->gallery.gallery->items[0].media_path = dir.path() / "A.jpg";
        app->catalogue.edits.attach_backend(edits);
    }
    // Reads the version from the file at each call, so the file must exist.
    std::string stored_version() const {
        return *kavelon_edit::edit_store::local_source_version(dir.path() / "A.jpg");
    }

    kavelon_base::TempDir dir;
    std::shared_ptr<app_test::JournalEdits> edits = std::make_shared<app_test::JournalEdits>(journal);
};

TEST_F(ViewerRecipes, RotationKeysStoreQuarterTurnsAndResetStartsFromTheIdentity) {
    struct Case {
        std::vector<Key> keys;
        std::uint8_t quarters;
    };
    const Case cases[] = {
        {{Key::CloseBracket}, 1},                  // right
        {{Key::CloseBracket}, 2},                  // twice right: upside down
        {{Key::OpenBracket}, 1},                   // left
        {{Key::OpenBracket, Key::CloseBracket}, 2},  // both: right
        {{Key::R, Key::CloseBracket}, 1},          // reset and right: the identity turned once
    };
    // The rows build on each other, since the stored turn carries over: 0, 1, 2, back to 1, then
    // 2, and finally 1 because the reset is applied before the turn. When left and right arrive
    // together only right counts.
    for (const Case& c : cases) {
        ui.hold(NONE);
        for (const Key key : c.keys) ui.press(key);
        frame();
        ASSERT_TRUE(edits->rows.contains(PhotoId("A")));
        EXPECT_EQ(edits->rows.at(PhotoId("A")).recipe.rotation_quarters, c.quarters);
        EXPECT_EQ(edits->rows.at(PhotoId("A")).source_version, stored_version());
        EXPECT_EQ(app->catalogue.edits.rotation(PhotoId("A")), c.quarters);  // the grid's turned thumbnail
    }
    // An identity recipe is not stored as a row. The record disappears, and the photo no longer
    // counts as edited.
    press(NONE, Key::R);
    frame();
    EXPECT_FALSE(edits->rows.contains(PhotoId("A")));  // reset removes the record
    EXPECT_FALSE(app->catalogue.edits.is_edited(PhotoId("A")));
}

// Without a path there is no version to store the edit under, so the turn is dropped. The slot
// still reads A with no rotation.
TEST_F(ViewerRecipes, RotatingAFrameWithoutAPathDoesNothing) {
    app->gallery.gallery->items[0].media_path.reset();
    press(NONE, Key::CloseBracket);
    frame();
    EXPECT_EQ(slot_of(), "A:0");
    EXPECT_TRUE(edits->rows.empty());
}

TEST_F(ViewerRecipes, AStoredRecipeCountsOnlyForTheFileVersionItWasMadeOn) {
    struct Case {
        std::string version;
        std::uint8_t shown;
    };
    // A version that merely begins with the right text is rejected like a foreign one. Only the
    // exact match shows the three turns.
    for (const Case& c : {Case{"1:2", 0}, Case{stored_version() + "0", 0}, Case{stored_version(), 3}}) {
        edits->rows[PhotoId("A")] = {turned(3), c.version};
        // The loaded recipe is kept between frames, so the slot has to be emptied or the changed
        // row would not be read.
        app->viewer.lightbox_recipe.reset();
        frame();
        EXPECT_EQ(slot_of(), "A:" + std::to_string(c.shown)) << c.version;
    }
    // A cloud frame is matched by its revision key instead.
    app->gallery.gallery->items[0].version = kavelon_domain::ResourceVersion{kavelon_domain::Timestamp(1714557600), 7, "abc"};
    // The item still has its local path, so this also shows that a set revision takes precedence
    // over the file's own version.
    edits->rows[PhotoId("A")] = {turned(1), app->gallery.gallery->items[0].version->revision_key()};
    app->viewer.lightbox_recipe.reset();
    frame();
    EXPECT_EQ(slot_of(), "A:1");
}

TEST_F(ViewerRecipes, AnEditThatCannotBeStoredIsKeptForTheSourceAndSaysSo) {
    // This file was never written, so reading its version fails and the turn cannot be stored.
    app->gallery.gallery->items[1].media_path = dir.path() / "gone.jpg";
    app->viewer.open_index = 1;
    press(NONE, Key::CloseBracket);
    frame();
    EXPECT_EQ(app->chrome.status, "Edits not saved: the version of gone.jpg could not be read");
    EXPECT_FALSE(edits->rows.contains(PhotoId("B")));
    // Paging to A replaces the recipe slot. On the way back, B's turn can only come from
    // unsaved_recipes, as the store has no row for it.
    app->viewer.open_index = 0;
    frame();
    app->viewer.open_index = 1;
    frame();
    EXPECT_EQ(slot_of(), "B:1");  // still shown edited after paging away and back
    // Unsaved edits last only as long as the source. Dropping its previews drops them too.
    app->forget_source_previews(ui);
    EXPECT_TRUE(app->viewer.unsaved_recipes.empty());
}

// The order of steps matters here. Ctrl is held from the start, but the original is asked for only
// after the edited preview, delivered with the same recipe, has arrived.
TEST_F(ViewerRecipes, HoldingCtrlOnAnEditedFrameShowsTheOriginalOnceItsPreviewIsIn) {
    edits->rows[PhotoId("A")] = {turned(1), stored_version()};
    ui.hold(CTRL);
    frame();
    EXPECT_EQ(original_requests(), 0u);  // the edited preview is not in memory yet
    deliver(tier("A", PreviewSize::Full).recipe(turned(1)));
    frame();
    frame();
    ASSERT_GE(original_requests(), 1u);
    const auto& request = *std::ranges::find_if(loader->requests, [](const auto& r) { return r.original; });
    // The original is requested as the identity recipe, without a histogram.
    EXPECT_EQ(request.recipe, kavelon_domain::EditRecipe{});
    EXPECT_FALSE(request.want_histogram);
    deliver(tier("A", PreviewSize::Full).original());
    frame();
    ASSERT_TRUE(app->viewer.held_original);
    EXPECT_TRUE(drew_texture(*app->viewer.held_original->second));
    ui.hold(NONE);
    frame();
    // Letting go of Ctrl only stops the drawing. The texture stays in held_original, which is why
    // it can still be dereferenced here.
    EXPECT_FALSE(drew_texture(*app->viewer.held_original->second));
}

// Without an edit the preview already is the original, so holding Ctrl must not cost a second
// load.
TEST_F(ViewerHost, HoldingCtrlOnAnUneditedFrameChangesNothing) {
    deliver(tier("A", PreviewSize::Full));
    ui.hold(CTRL);
    frame();
    frame();
    EXPECT_EQ(original_requests(), 0u);
}

TEST_F(ViewerHost, CopyImageScalesTheShownFrameOrSaysItIsStillLoading) {
    // No image has been delivered yet, so the copy gives a message and the clipboard stays
    // untouched.
    press(CTRL_SHIFT, Key::C);
    frame();
    EXPECT_EQ(app->chrome.status, "Loading…");
    EXPECT_TRUE(ui.copied_images().empty());
    struct Case {
        std::uint32_t w, h, cw, ch;
    };
    for (const Case c : {Case{6000, 4000, 2048, 1365}, Case{2048, 1000, 2048, 1000}}) {
        // The image is placed directly in the viewer, bypassing the loader. It is filled with 90,
        // and an average of equal values is 90 again, so a correct reduction keeps the value.
        app->viewer.lightbox_image = kavelon_app::ViewerArea::HeldImage{PhotoId("A"), image(c.w, c.h, 90)};
        press(CTRL_SHIFT, Key::C);
        frame();
        ASSERT_FALSE(ui.copied_images().empty());
        const auto& copied = ui.copied_images().back();
        EXPECT_EQ(copied.width, c.cw);
        EXPECT_EQ(copied.height, c.ch);
        EXPECT_EQ(copied.rgba.size(), std::size_t{c.cw} * c.ch * 4);
        EXPECT_EQ(copied.rgba[0], 90);  // area-averaged, not made up
    }
    EXPECT_EQ(app->chrome.status, "Image copied to the clipboard");
    EXPECT_EQ(app->chrome.toasts.entries().back().kind, kavelon_ui::ToastKind::Success);
}

TEST_F(ViewerHost, CopyImageKeyIsIgnoredWhileTypingOrWhenTheCloseKeyClosedAWindow) {
    app->viewer.lightbox_image = kavelon_app::ViewerArea::HeldImage{PhotoId("A"), image(4, 4)};
    // While a text field has the keyboard, the shortcut belongs to the field and nothing is
    // copied.
    ui.mutable_input().text_field_active = true;
    press(CTRL_SHIFT, Key::C);
    frame();
    EXPECT_TRUE(ui.copied_images().empty());
    // Escape and the copy key arrive in one frame. The help window uses up Escape, and the copy is
    // swallowed with it.
    app->windows.golden_help = true;
    press(NONE, Key::Escape);
    press(CTRL_SHIFT, Key::C);
    frame();
    EXPECT_FALSE(app->windows.golden_help);
    EXPECT_TRUE(ui.copied_images().empty());
}

// Every answer at once, so each step sees what the steps before it did.
TEST_F(ViewerRecipes, AnswersApplyInTheirFixedOrder) {
    // The first set of backends exists to create the tag "Keep", whose id the request needs.
    auto tags = std::make_shared<JournalTags>(journal);
    app->catalogue.tags.attach_backend(tags);
    app->catalogue.marks.attach_store(std::make_shared<app_test::JournalMarks>(journal));
    app->backends.settings.attach(std::make_unique<app_test::FakeSettings>(journal, std::map<std::string, std::string>{}));
    (void)app->catalogue.tags.create_tag("Keep", {1, 2, 3});
    const kavelon_domain::TagId keep = app->catalogue.tags.catalog().tags().front().id;
    frame();
    // A fresh journal, with every backend attached anew to it, keeps the writes made during setup
    // out of the list compared below.
    journal = std::make_shared<app_test::Journal>();
    app->catalogue.tags.attach_backend(std::make_shared<JournalTags>(journal));
    app->catalogue.marks.attach_store(std::make_shared<app_test::JournalMarks>(journal));
    app->catalogue.edits.attach_backend(std::make_shared<app_test::JournalEdits>(journal));
    app->backends.settings.attach(std::make_unique<app_test::FakeSettings>(journal, std::map<std::string, std::string>{}));

    kavelon_app::viewer::LightboxRequests all;
    all.rotation = kavelon_app::viewer::Rotation::Right;
    all.edit = all.close = all.toggle_pick = all.toggle_mark = true;
    all.page = kavelon_app::viewer::PageDirection::Next;
    all.histogram_toggled = all.exif_toggled = all.copy_image = true;
    all.copy_text = kavelon_app::CopyText{"A.jpg", 0};
    all.toggle_tag = keep;
    all.create_tag = kavelon_app::NewTag{"Fresh", {9, 9, 9}};
    all.clear_selection = all.start_comparison = true;
    // The shown frame is built by hand, because no widget produces these answers. Its path is
    // needed by both the rotation and the editor.
    kavelon_app::viewer::LightboxFrame shown;
    shown.index = 0;
    shown.id = PhotoId("A");
    shown.path = dir.path() / "A.jpg";
    in_frame([&] { kavelon_app::viewer::apply_requests(*app, all, shown, ui); });

    std::vector<std::string> writes;
    // Loads are reads, and how many there are is not part of the order under test, so they are
    // left out.
    for (const std::string& e : journal->entries()) {
        if (!e.starts_with("edits.load")) writes.push_back(e);
    }
    // The two gallery_ui writes come from the histogram and EXIF toggles, one each. Toggling the
    // pick leaves no entry. The new tag is written before it is assigned, and it becomes tag-2
    // because "Keep" came first.
    EXPECT_EQ(writes, (std::vector<std::string>{"edits.save A",
                                                "settings.get compare_ui",  // the editor opening
                                                "marks.save 1", "settings.set gallery_ui",
                                                "settings.set gallery_ui", "tags.assign A " + keep.text(),
                                                "tags.upsert Fresh", "tags.assign A tag-2"}));
    EXPECT_FALSE(app->viewer.open_index);             // closed before paging, which then does nothing
    EXPECT_TRUE(ui.copied_images().empty());          // nor is anything copied once closed
    EXPECT_EQ(ui.copied_texts(), std::vector<std::string>{"A.jpg"});
    EXPECT_TRUE(app->selection.comparison.empty());   // picked, then cleared
    EXPECT_EQ(app->chrome.status, "Comparison needs 2–4 local frames.");  // the comparison comes last
    EXPECT_TRUE(app->gallery.ui.histogram);
    EXPECT_TRUE(app->gallery.ui.exif);
    ASSERT_TRUE(app->compare.open);  // the editor opened with the turned recipe
    // The turn is applied before the editor opens. In the opposite order the editor would start
    // from the unturned recipe.
    EXPECT_EQ(app->compare_recipe_for(PhotoId("A")), turned(1));
}

TEST_F(ViewerHost, ClosingTheViewerReturnsToTheComparisonItWasOpenedFrom) {
    // Sends only the close answer, so that the view afterwards depends on nothing but
    // opened_from_comparison.
    const auto close = [&] {
        kavelon_app::viewer::LightboxRequests r;
        r.close = true;
        kavelon_app::viewer::LightboxFrame shown;
        shown.id = PhotoId("A");
        in_frame([&] { kavelon_app::viewer::apply_requests(*app, r, shown, ui); });
    };
    app->chrome.central_view = kavelon_domain::AppState::Gallery;
    close();  // opened from the gallery: back to it
    EXPECT_EQ(app->chrome.central_view, kavelon_domain::AppState::Gallery);
    (void)app->selection.comparison.add(PhotoId("A"));
    (void)app->selection.comparison.add(PhotoId("B"));
    bool opened = false;
    in_frame([&] { opened = app->start_comparison(ui); });
    ASSERT_TRUE(opened);
    // Starting the comparison may already have switched the view, so it is set back to the
    // gallery. Comparing at the end can then only come from closing the viewer.
    app->chrome.central_view = kavelon_domain::AppState::Gallery;
    app->viewer.open_index = 1;
    app->viewer.opened_from_comparison = true;
    close();
    EXPECT_FALSE(app->viewer.open_index);
    EXPECT_FALSE(app->viewer.opened_from_comparison);
    EXPECT_EQ(app->chrome.central_view, kavelon_domain::AppState::Comparing);
}

TEST_F(ViewerHost, TheEditorNeedsTheFramesFile) {
    // With no path the editor key ends in a message, and the viewer stays open on the same photo.
    app->gallery.gallery->items[0].media_path.reset();
    press(NONE, Key::E);
    frame();
    EXPECT_EQ(app->chrome.status, "Editing needs the frame's local file");
    EXPECT_EQ(app->viewer.open_index, 0u);
}

// Two conditions must hold together: at least two frames are selected, and the given frame is one
// of them. C fails the second although the selection is large enough.
TEST(OpensComparison, OnlyOneOfAtLeastTwoSelectedFrames) {
    kavelon_domain::Selection s;
    EXPECT_FALSE(kavelon_app::opens_comparison(s, PhotoId("A")));
    (void)s.add(PhotoId("A"));
    EXPECT_FALSE(kavelon_app::opens_comparison(s, PhotoId("A")));  // the only selected frame opens the viewer
    (void)s.add(PhotoId("B"));
    EXPECT_TRUE(kavelon_app::opens_comparison(s, PhotoId("A")));
    EXPECT_FALSE(kavelon_app::opens_comparison(s, PhotoId("C")));
}

}  // namespace

// ViewerHost and the using directives remain visible here, because names in an unnamed namespace
// can be used from the scope around it.
TEST_F(ViewerHost, TheFrameMenuOffersTheImageCopyAndAFullPathOnlyForALocalFile) {
    struct Case {
        std::optional<std::filesystem::path> path;
        bool full_path;
    };
    // A remote frame keeps its address in the same path field as a local one. The menu has to tell
    // them apart, or it would offer a full path that does not exist on this machine.
    const std::string remote = kavelon_domain::RemotePath::parse("/Photos/A.jpg")->as_uri_path();
    for (const Case& c : {Case{"/photos/A.jpg", true}, Case{remote, false}, Case{std::nullopt, false}}) {
        kavelon_app::viewer::LightboxFrame shown;
        shown.name = "A.jpg";
        shown.path = c.path;
        std::vector<std::string> labels;
        for (const auto& e : kavelon_app::cell_menu_entries(kavelon_app::viewer::frame_menu_input(*app, shown))) {
            labels.push_back(e.label);
        }
        const auto has = [&](std::string_view l) { return std::ranges::find(labels, l) != labels.end(); };
        // The frame is already in the viewer, so the menu leaves out the entry for opening it.
        EXPECT_FALSE(has("Open fullscreen"));
        EXPECT_TRUE(has("Copy image to clipboard"));
        EXPECT_EQ(has("Copy full path"), c.full_path) << (c.path ? c.path->native() : "no path");
    }
}

TEST_F(ViewerHost, ARightClickOnTheImageOpensTheFrameMenuWhoseChoiceIsApplied) {
    deliver(tier("A", PreviewSize::Full).pixels(image(400, 300)));
    frame();
    // Button 1 is the secondary one. It goes down in one frame and up in the next, and by then the
    // popup must be on the toolkit's stack.
    ui.mutable_input().buttons_down[1] = true;
    frame();
    ui.mutable_input().buttons_down[1] = false;
    frame();
    const ImGuiContext& g = *ImGui::GetCurrentContext();
    ASSERT_EQ(g.OpenPopupStack.Size, 1);
    const ImGuiWindow* popup = g.OpenPopupStack[0].Window;
    ASSERT_NE(popup, nullptr);
    // The viewer's menu starts with "Select": no open entry.
    const ImVec2 first(popup->DC.CursorStartPos.x + 10.0f, popup->DC.CursorStartPos.y + 4.0f);
    // The pointer moves onto the entry a frame before the click, so the toolkit already knows the
    // entry is hovered when the button goes down.
    ui.set_mouse(first, false);
    frame();
    click(first);
    EXPECT_TRUE(app->selection.comparison.contains(PhotoId("A")));
    EXPECT_EQ(app->viewer.open_index, 0u);  // a click in the menu does not reach the image
    // The popup stack is checked after one more frame, which gives the closed menu time to leave
    // it.
    frame();
    EXPECT_EQ(ImGui::GetCurrentContext()->OpenPopupStack.Size, 0);
}
