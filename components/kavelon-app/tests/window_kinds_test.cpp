/*
 * Draws one probe window through FloatingWindow and checks where ImGui puts it and how large it
 * becomes for different looks. A test sets the look, draws some frames, then moves or resizes the
 * ImGui window directly, as a user's drag would, and draws again to see what is kept or corrected.
 * Results are read after several frames, because fitting to contents works from sizes measured in
 * an earlier frame. Some tests also read or plant places in the application's placement record.
 */
#include "kavelon_app/windows/floating_window.hpp"
#include "ui_probe.hpp"

namespace {

using kavelon_app::FloatingWindow;
using kavelon_app::WindowKind;
using kavelon_app::WindowLook;

// A window of any look with its own switch.
class ProbeWindow final : public FloatingWindow {
public:
    explicit ProbeWindow(WindowLook look) : look_(look) {}
    // Stays the same while the title may change, so lookups and stored window state keep finding
    // this window.
    std::string_view id() const override { return "kavelon_probe_window"; }
    std::string title() const override { return name; }
    bool& open_flag(kavelon_app::KavelonApp&) const override { return open; }
    WindowLook look() const override { return look_; }
    void contents(kavelon_app::KavelonApp&, kavelon_ui::UiContext&) override {
        // Takes up exactly this much room without drawing anything, so the test decides the
        // content size.
        ImGui::Dummy(ImVec2(width, height));
        ++drawn;
    }

    // Mutable because open_flag is const yet must hand out a reference that can be written.
    mutable bool open = true;
    // Counts the calls of contents, which tells a drawn window from one that was skipped.
    int drawn = 0;
    float width = 200.0f;
    float height = 60.0f;
    std::string name = "Probe";

private:
    WindowLook look_;
};

class WindowKinds : public app_test::AppFixture {
protected:
    void draw(ProbeWindow& w, int frames = 1) {
        // Each round is a whole frame. One is enough to see a position corrected; the tests use
        // more when the size has to follow the contents.
        for (int i = 0; i < frames; ++i) ui.frame([&] { w.draw(*app, ui); });
    }
    // Null until the window has been drawn once. ImGui keeps the window after it closes, so tests
    // go on using the pointer across openings.
    ImGuiWindow* toolkit_window() { return ImGui::FindWindowByID(FloatingWindow::toolkit_id("kavelon_probe_window")); }
    // A resizable probe window, 340 by 300 at first, opened over the given
    // stored window state.
    ImGuiWindow* open_stored(ProbeWindow& w, std::string_view stored) {
        // Loaded before the first draw, so the entry is already there when ImGui creates the
        // window.
        ImGui::LoadIniSettingsFromMemory(stored.data(), stored.size());
        draw(w, 3);
        return toolkit_window();
    }
    static WindowLook resizable() {
        return {WindowKind::Placed, false, ImVec2(340.0f, 300.0f), ImGuiWindowFlags_None};
    }
    const ImGuiID id = FloatingWindow::toolkit_id("kavelon_probe_window");
    const kavelon_ui::ScreenRect screen{ImVec2(0, 0), ImVec2(1280, 800)};
};

TEST_F(WindowKinds, AnchoredAtTheBottomCentreStaysThereAndIsNeverRemembered) {
    // The zero height means that the height follows the contents, while the width is fixed.
    WindowLook look{WindowKind::Anchored, true, ImVec2(420.0f, 0.0f), ImGuiWindowFlags_NoResize};
    look.anchor = kavelon_app::ANCHOR_BOTTOM_CENTRE;
    ProbeWindow w(look);
    draw(w, 3);
    ImGuiWindow* tw = toolkit_window();
    ASSERT_NE(tw, nullptr);
    EXPECT_NEAR(tw->Pos.x + tw->Size.x * 0.5f, 640.0f, 1.0f);
    // The bottom edge rests 16 above the screen's lower edge, at 784.
    EXPECT_NEAR(tw->Pos.y + tw->Size.y, 800.0f - 16.0f, 1.0f);
    EXPECT_FLOAT_EQ(tw->Size.x, 420.0f);
    EXPECT_TRUE(tw->Flags & ImGuiWindowFlags_NoMove);
    // Setting the position from code works in spite of the no-move flag, so this really displaces
    // the window until the next draw.
    ImGui::SetWindowPos(tw, ImVec2(10.0f, 10.0f));
    draw(w);
    EXPECT_NEAR(tw->Pos.y + tw->Size.y, 784.0f, 1.0f) << "back at its anchor";
    EXPECT_FALSE(app->windows.placement.remembered(id, screen));
    EXPECT_FALSE(app->windows.shown.contains(id));
}

TEST_F(WindowKinds, WithoutACloseButtonOnlyItsSwitchClosesIt) {
    WindowLook look{WindowKind::Anchored, false, ImVec2(300.0f, 0.0f), ImGuiWindowFlags_NoResize};
    look.closable = false;
    ProbeWindow w(look);
    draw(w, 2);
    ASSERT_NE(toolkit_window(), nullptr);
    EXPECT_FALSE(toolkit_window()->HasCloseButton);
    w.open = false;
    // Taken after the switch is off, so a single further call of contents would show.
    const int before = w.drawn;
    draw(w, 2);
    EXPECT_EQ(w.drawn, before);
}

// A window placed once a run comes back where the toolkit last had it, even
// where an ordinary window would be centred again.
TEST_F(WindowKinds, PlacedOncePerRunKeepsItsLastPlaceAcrossOpenings) {
    for (const bool once : {false, true}) {
        // A new application for each pass, so places recorded in the first do not reach the
        // second.
        app = std::make_unique<kavelon_app::KavelonApp>(app_test::environment({}));
        WindowLook look{WindowKind::Placed, false, ImVec2(430.0f, 0.0f), ImGuiWindowFlags_NoResize};
        look.placed_once_per_run = once;
        ProbeWindow w(look);
        draw(w, 3);
        ImGuiWindow* tw = toolkit_window();
        ASSERT_NE(tw, nullptr);
        // At 430 wide the window ends at 1230, inside the 1280 screen, so there is no reason to
        // push it back.
        ImGui::SetWindowPos(tw, ImVec2(800.0f, 40.0f));
        draw(w);
        w.open = false;
        draw(w);
        // Remembered where this screen no longer shows it.
        app->windows.placement.remember(id, {ImVec2(1100.0f, 40.0f), ImVec2(1530.0f, 140.0f)});
        // The planted place ends at 1530, beyond the screen. The ordinary window is therefore
        // centred, with its left edge near 425, and the other returns to 800.
        w.open = true;
        draw(w, 3);
        if (once) {
            EXPECT_NEAR(tw->Pos.x, 800.0f, 1.0f);
        } else {
            EXPECT_NEAR(tw->Pos.x + tw->Size.x * 0.5f, 640.0f, 1.0f);
        }
    }
}

TEST_F(WindowKinds, NonResizableWindowsKeepTheirWidthAndFitTheirHeight) {
    ProbeWindow w({WindowKind::Placed, true, ImVec2(400.0f, 0.0f), ImGuiWindowFlags_NoResize});
    draw(w, 3);
    ImGuiWindow* tw = toolkit_window();
    ASSERT_NE(tw, nullptr);
    EXPECT_FLOAT_EQ(tw->Size.x, 400.0f);
    // The contents are 60 high; the title bar and padding come on top, and the upper bound rules
    // out a height left over from elsewhere.
    EXPECT_GT(tw->Size.y, 60.0f);
    EXPECT_LT(tw->Size.y, 140.0f);
    const auto remembered = app->windows.placement.remembered(id, screen);
    ASSERT_TRUE(remembered);
    EXPECT_FLOAT_EQ(remembered->max.x - remembered->min.x, 400.0f);
}

// Dragged partly off the screen, or remembered near its top edge and then
// grown, a window comes back wholly on the screen.
TEST_F(WindowKinds, EveryWindowLiesWhollyOnTheScreen) {
    ProbeWindow w(WindowLook{WindowKind::Placed, false, ImVec2(0.0f, 0.0f), ImGuiWindowFlags_NoResize});
    draw(w, 3);
    ImGuiWindow* tw = toolkit_window();
    ASSERT_NE(tw, nullptr);
    // At over 200 wide the window passes the right edge, and its title bar lies above the top. The
    // next draw shifts it just far enough: right edge to 1280, top to 0.
    ImGui::SetWindowPos(tw, ImVec2(1200.0f, -30.0f));
    draw(w);
    EXPECT_FLOAT_EQ(tw->Pos.x + tw->Size.x, 1280.0f);
    EXPECT_FLOAT_EQ(tw->Pos.y, 0.0f);

    // Closed while still small near the top, it reopens there taller.
    app->windows.placement.remember(id, {ImVec2(540.0f, 0.0f), ImVec2(740.0f, 20.0f)});
    w.open = false;
    draw(w);
    w.open = true;
    // The recorded place is only 20 high. Growing evenly around its middle at y 10 would put the
    // top near -240, so the place has to be corrected once the real height is known.
    w.height = 500.0f;
    draw(w, 3);
    EXPECT_GE(tw->Pos.y, 0.0f) << "not above the screen";
    EXPECT_LE(tw->Pos.y + tw->Size.y, 800.0f + 0.5f);
}

// A size the user gave on a larger screen comes back cut to this one.
TEST_F(WindowKinds, AStoredSizeLargerThanTheScreenIsCutToIt) {
    ProbeWindow w(resizable());
    // ImGui identifies a window by the part from ### on, so this entry matches the probe whatever
    // its title says.
    ImGuiWindow* tw = open_stored(w, "[Window][Probe###kavelon_probe_window]\nPos=100,100\nSize=1900,1150\n");
    ASSERT_NE(tw, nullptr);
    EXPECT_LE(tw->Size.x, 1280.0f);
    EXPECT_LE(tw->Size.y, 800.0f);
    EXPECT_GE(tw->Pos.x, 0.0f);
    EXPECT_GE(tw->Pos.y, 0.0f);
}

TEST_F(WindowKinds, AWindowIsNeverNarrowerThanItsTitle) {
    ProbeWindow w(WindowLook{WindowKind::Placed, false, ImVec2(0.0f, 0.0f), ImGuiWindowFlags_NoResize});
    // Far narrower than the title, so the title has to decide the width.
    w.width = 20.0f;
    w.name = "A rather long title over little contents";
    draw(w, 3);
    ImGuiWindow* tw = toolkit_window();
    ASSERT_NE(tw, nullptr);
    const ImGuiStyle& style = ImGui::GetStyle();
    // The text, padding on both sides, and for each of two buttons a square of the font size with
    // its gap.
    const float needed = ImGui::CalcTextSize(w.name.c_str()).x + 2.0f * style.FramePadding.x +
                         2.0f * (ImGui::GetFontSize() + style.ItemInnerSpacing.x);
    EXPECT_GE(tw->Size.x, needed) << "the title, its close and collapse buttons";
}

// The choices of an anchored window that keeps its place stay under the
// pointer while the contents change size.
TEST_F(WindowKinds, AnAnchoredWindowThatKeepsItsPlaceNeitherMovesNorNarrows) {
    WindowLook look{WindowKind::Anchored, false, ImVec2(0.0f, 0.0f), ImGuiWindowFlags_NoResize};
    look.keeps_place = true;
    ProbeWindow w(look);
    w.width = 400.0f;
    draw(w, 3);
    ImGuiWindow* tw = toolkit_window();
    ASSERT_NE(tw, nullptr);
    // A copy, since ImGui updates the window's own position in place.
    const ImVec2 at = tw->Pos;
    const float width = tw->Size.x;
    EXPECT_NEAR(at.x + width * 0.5f, 640.0f, 1.0f) << "opens at its anchor";
    // Centring a window 150 narrower would shift its left edge 75 to the right, so the exact
    // comparisons below would catch it.
    w.width = 250.0f;
    w.height = 30.0f;
    draw(w, 3);
    EXPECT_EQ(tw->Pos.x, at.x);
    EXPECT_EQ(tw->Pos.y, at.y);
    EXPECT_EQ(tw->Size.x, width);
    // Wider than the window is now, so it must grow, and only its right edge may move.
    w.width = 500.0f;
    draw(w, 3);
    EXPECT_EQ(tw->Pos.x, at.x) << "grows to the right";
    w.open = false;
    // A frame drawn while closed ends this opening; the next one starts from the anchor again.
    draw(w);
    w.open = true;
    draw(w, 3);
    EXPECT_NEAR(tw->Pos.x + tw->Size.x * 0.5f, 640.0f, 1.0f) << "reopens at its anchor";
}

TEST_F(WindowKinds, AWindowThatFitsItsHeightKeepsTheUsersWidth) {
    WindowLook look{WindowKind::Placed, false, ImVec2(460.0f, 0.0f), ImGuiWindowFlags_None};
    look.fits_height = true;
    ProbeWindow w(look);
    draw(w, 3);
    ImGuiWindow* tw = toolkit_window();
    ASSERT_NE(tw, nullptr);
    const float small = tw->Size.y;
    EXPECT_FLOAT_EQ(tw->Size.x, 460.0f);
    // Only the width is meant to last. The height of 90 gives way to the contents, as the checks
    // below show.
    ImGui::SetWindowSize(tw, ImVec2(520.0f, 90.0f));  // the user's resize
    w.height = 400.0f;
    draw(w, 3);
    EXPECT_FLOAT_EQ(tw->Size.x, 520.0f);
    EXPECT_GT(tw->Size.y, 400.0f);
    EXPECT_FALSE(tw->ScrollbarY);
    // Back to the first content height, so the window must shrink again and not keep its tallest
    // size.
    w.height = 60.0f;
    draw(w, 3);
    EXPECT_NEAR(tw->Size.y, small, 0.5f);
}

// A resizable window stays within its limits, however it is sized.
// A window that fits its contents and then grows past the work area (a
// form unfolding) stays on the screen and scrolls.
TEST_F(WindowKinds, AFittedWindowThatOutgrowsTheScreenStaysOnItAndScrolls) {
    ProbeWindow w(WindowLook{WindowKind::Placed, false, ImVec2(0.0f, 0.0f), ImGuiWindowFlags_NoResize});
    draw(w, 3);
    ImGuiWindow* tw = toolkit_window();
    ASSERT_NE(tw, nullptr);
    EXPECT_LT(tw->Size.y, 200.0f);
    // Almost twice the screen height, so no position could show it whole.
    w.height = 1500.0f;
    draw(w, 3);
    EXPECT_GE(tw->Pos.y, 0.0f);
    EXPECT_LE(tw->Pos.y + tw->Size.y, 800.0f + 0.5f);
    EXPECT_TRUE(tw->ScrollbarY) << "what does not fit scrolls";
}

TEST_F(WindowKinds, SizeLimitsHoldAgainstTheUsersResizing) {
    WindowLook look{WindowKind::Placed, false, ImVec2(900.0f, 700.0f), ImGuiWindowFlags_None};
    look.min_size = ImVec2(360.0f, 260.0f);
    look.max_size = ImVec2(600.0f, 500.0f);
    ProbeWindow w(look);
    draw(w, 3);
    ImGuiWindow* tw = toolkit_window();
    ASSERT_NE(tw, nullptr);
    EXPECT_FLOAT_EQ(tw->Size.x, 600.0f) << "the first size is cut to the maximum";
    EXPECT_FLOAT_EQ(tw->Size.y, 500.0f);
    // Below the minimum in both directions; the next draws must bring it up to 360 by 260.
    ImGui::SetWindowSize(tw, ImVec2(100.0f, 100.0f));
    draw(w, 2);
    EXPECT_FLOAT_EQ(tw->Size.x, 360.0f);
    EXPECT_FLOAT_EQ(tw->Size.y, 260.0f);
}

// The size the user gave a resizable window comes back with the stored
// window state, and stays across openings in the run.
TEST_F(WindowKinds, AStoredSizeWinsOverTheFirstSize) {
    ProbeWindow w(resizable());
    ImGuiWindow* tw = open_stored(w, "[Window][Probe###kavelon_probe_window]\nPos=100,100\nSize=520,410\n");
    ASSERT_NE(tw, nullptr);
    EXPECT_FLOAT_EQ(tw->Size.x, 520.0f);
    EXPECT_FLOAT_EQ(tw->Size.y, 410.0f);
    // The window closes before another open frame is drawn. The reopened size must be this one,
    // neither the stored 520 by 410 nor the first 340 by 300.
    ImGui::SetWindowSize(tw, ImVec2(450.0f, 350.0f));
    w.open = false;
    draw(w);
    w.open = true;
    draw(w, 3);
    EXPECT_FLOAT_EQ(tw->Size.x, 450.0f) << "reopening keeps the user's size";
    EXPECT_FLOAT_EQ(tw->Size.y, 350.0f);
}

}  // namespace
