/*
 * Checks the banners from being pushed to being drawn, clicked or expired, then their colours and
 * the log window. The fixture keeps one headless interface and one list of banners; a test sets
 * the clock, pushes, and draws frames, since age, hover and clicks take effect while drawing.
 * Results are read from the list, from the recorded repaints and opened addresses, and from the
 * toolkit's own window records. These records partly describe the frame before, which is why many
 * tests draw twice.
 */
#include "kavelon_ui/headless.hpp"
#include "kavelon_ui/logs_window.hpp"
#include "kavelon_ui/toasts.hpp"

#include <gtest/gtest.h>

#include <imgui_internal.h>

#include "kavelon_i18n/i18n.hpp"

namespace {

i18n::Message said(const char* text) { return i18n::Message::verbatim(text); }

using kavelon_ui::HeadlessUi;
using kavelon_ui::ToastKind;
using kavelon_ui::Toasts;

// Whether the banner area was drawn in the last frame.
bool toasts_drawn() {
    ImGuiWindow* w = ImGui::FindWindowByName("kavelon_toasts");
    // The toolkit keeps the record of a window that is no longer drawn, so finding it is not
    // enough.
    return w != nullptr && w->WasActive;
}

class ToastsTest : public ::testing::Test {
protected:
    // With the default opener, which is empty, a banner that only has a folder cannot be clicked.
    void frame(double t, const kavelon_ui::FolderOpener& opener = {}) {
        ui.set_time(t);
        ui.frame([&] { toasts.ui(ui, opener); });
    }
    // Moves onto the first banner, presses and releases over three frames.
    void click_first(double t, const kavelon_ui::FolderOpener& opener = {}) {
        ImGuiWindow* w = ImGui::FindWindowByName("kavelon_toasts");
        // The banners must have been drawn before. A failure here leaves only this helper, and the
        // calling test goes on.
        ASSERT_NE(w, nullptr);
        // Four points in from the corner is still within the first banner's padding of 8.
        const ImVec2 at(w->Pos.x + 4.0f, w->Pos.y + 4.0f);
        // A frame sees one state of the mouse, so hover, press and release need one each. All
        // three share the time t, so no banner grows older during the click.
        ui.set_mouse(at, false);
        frame(t, opener);
        ui.set_mouse(at, true);
        frame(t, opener);
        ui.set_mouse(at, false);
        frame(t, opener);
        // Off the screen, so that later frames hover nothing.
        ui.set_mouse(ImVec2(-1000.0f, -1000.0f), false);
    }

    HeadlessUi ui;
    Toasts toasts;
};

TEST_F(ToastsTest, NonStickyLivesBelowSixSecondsAndSchedulesRepaint) {
    ui.set_time(10.0);
    toasts.push(ui, said("Скопировано"), ToastKind::Success);
    // The repaint is asked for at the push and falls on the moment of expiry, so the banner also
    // goes when no input wakes the interface.
    ASSERT_EQ(ui.recording_repainter().delays(), std::vector<double>{6.0});
    EXPECT_DOUBLE_EQ(toasts.entries()[0].time, 10.0);

    frame(10.0);
    frame(15.999);
    EXPECT_EQ(toasts.entries().size(), 1u);
    EXPECT_TRUE(toasts_drawn());
    // Pushed at 10.0, it is still there at 15.999 and gone at 16.0: the age must stay below six
    // seconds.
    frame(16.0);
    EXPECT_TRUE(toasts.entries().empty());
    // WasActive takes over the state of the previous frame when a new one starts, so the absence
    // at 16.0 shows only after one more frame.
    frame(16.1);
    EXPECT_FALSE(toasts_drawn());
}

TEST_F(ToastsTest, StickySurvivesAnyTimeAndLeavesByClick) {
    ui.set_time(1.0);
    toasts.push(ui, said("Новая версия"), ToastKind::Warning, std::nullopt, std::string("https://example.org/r"), true);
    // Nothing expires, so no repaint is scheduled.
    EXPECT_TRUE(ui.recording_repainter().delays().empty());
    frame(1.0);
    frame(1e6);
    ASSERT_EQ(toasts.entries().size(), 1u);
    click_first(1e6);
    EXPECT_TRUE(toasts.entries().empty());
    ASSERT_EQ(ui.opened_urls().size(), 1u);
    EXPECT_EQ(ui.opened_urls()[0].url, "https://example.org/r");
    EXPECT_TRUE(ui.opened_urls()[0].new_tab);
}

TEST_F(ToastsTest, ActionWithoutOpenerIsNotClickable) {
    ui.set_time(0.0);
    toasts.push(ui, said("Готово"), ToastKind::Success, std::string("/photos/out"), std::nullopt, true);
    frame(0.0);
    frame(0.1);
    click_first(0.2);
    // The click neither opens anything nor dismisses the banner.
    EXPECT_EQ(toasts.entries().size(), 1u);
    EXPECT_TRUE(ui.opened_urls().empty());
}

TEST_F(ToastsTest, ActionWithOpenerOpensTheFolder) {
    std::vector<std::string> opened;
    kavelon_ui::FolderOpener opener = [&](const std::string& folder) { opened.push_back(folder); };
    ui.set_time(0.0);
    toasts.push(ui, said("Готово"), ToastKind::Success, std::string("/photos/out"));
    frame(0.0, opener);
    frame(0.1, opener);
    click_first(0.2, opener);
    EXPECT_EQ(opened, std::vector<std::string>{"/photos/out"});
    // It is not sticky, but at 0.2 s it is far from expiring, so the click is what removed it.
    EXPECT_TRUE(toasts.entries().empty());
}

TEST_F(ToastsTest, PayloadWinsOverActionOnClick) {
    std::vector<std::string> opened;
    kavelon_ui::FolderOpener opener = [&](const std::string& folder) { opened.push_back(folder); };
    ui.set_time(0.0);
    // Both targets are set and an opener is given, so the folder stays closed only because the
    // address goes first.
    toasts.push(ui, said("Релиз"), ToastKind::Warning, std::string("/folder"), std::string("https://example.org/d"));
    frame(0.0, opener);
    frame(0.1, opener);
    click_first(0.2, opener);
    EXPECT_TRUE(opened.empty());
    ASSERT_EQ(ui.opened_urls().size(), 1u);
    EXPECT_EQ(ui.opened_urls()[0].url, "https://example.org/d");
}

TEST_F(ToastsTest, EntriesStackInPushOrderFourPointsApart) {
    ui.set_time(0.0);
    toasts.push(ui, said("один"), ToastKind::Warning);
    toasts.hint(ui, said("два"));
    toasts.push(ui, said("три"), ToastKind::Error);
    ASSERT_EQ(toasts.entries().size(), 3u);
    EXPECT_EQ(toasts.entries()[1].text, "два");
    EXPECT_EQ(toasts.entries()[1].kind, ToastKind::Hint);
    // The hint schedules its expiry like the two others.
    EXPECT_EQ(ui.recording_repainter().delays().size(), 3u);
    frame(0.0);
    // The content size is worked out as the window begins, from what the frame before laid out, so
    // it takes a second frame to read it.
    frame(0.1);
    ImGuiWindow* w = ImGui::FindWindowByName("kavelon_toasts");
    ASSERT_NE(w, nullptr);
    // The last banner is followed by its gap too, hence three gaps and not two: a line of 14
    // points gives 3 * 30 + 12 = 102.
    const float line = ImGui::GetFontSize();
    // Each banner is its text plus 8 points above and below, then 4 points.
    EXPECT_FLOAT_EQ(w->ContentSize.y, 3 * (line + 16.0f) + 3 * 4.0f);
    // Anchored at the top centre, 56 points down.
    EXPECT_FLOAT_EQ(w->Pos.y, 56.0f);
    EXPECT_NEAR(w->Pos.x + w->Size.x * 0.5f, 640.0f, 1.0f);
}

// A banner over the toolbar would hide its buttons and take their clicks.
TEST_F(ToastsTest, BannersStandBelowBarsThatReachPastTheirTop) {
    ui.set_time(0.0);
    toasts.hint(ui, said("готово"));
    const struct {
        float bars_bottom;
        float top;
    } cases[] = {{0.0f, 56.0f}, {40.0f, 56.0f}, {92.0f, 96.0f}, {130.0f, 134.0f}};
    // The top is the larger of 56 and the bars' bottom plus 4: bars to 40 would give 44, so 56
    // stays, while 92 gives 96.
    for (const auto& c : cases) {
        // Calls the interface directly, as the fixture's frame does not pass on the bars' bottom.
        for (int i = 0; i < 2; ++i) ui.frame([&] { toasts.ui(ui, {}, c.bars_bottom); });
        ImGuiWindow* w = ImGui::FindWindowByName("kavelon_toasts");
        ASSERT_NE(w, nullptr);
        EXPECT_FLOAT_EQ(w->Pos.y, c.top) << "bars to " << c.bars_bottom;
    }
}

// Width of the tooltip shown while the mouse rests on the first banner.
TEST_F(ToastsTest, HoverTextTellsDownloadFromOpenFolder) {
    i18n::set_current_lang(i18n::Lang::En);
    kavelon_ui::FolderOpener opener = [](const std::string&) {};
    // The words are compared by their width, as the window record does not hold them as text. Two
    // frames place the banner, two more with the pointer on it bring up the tooltip and its
    // measured size. Without a tooltip the result is -1, which no text width equals.
    auto hover_width = [&](double t) {
        frame(t, opener);
        frame(t + 0.01, opener);
        ImGuiWindow* w = ImGui::FindWindowByName("kavelon_toasts");
        EXPECT_NE(w, nullptr);
        ui.set_mouse(ImVec2(w->Pos.x + 4.0f, w->Pos.y + 4.0f), false);
        frame(t + 0.02, opener);
        frame(t + 0.03, opener);
        ImGuiWindow* tip = ImGui::FindWindowByName("##Tooltip_00");
        const bool shown = tip != nullptr && tip->WasActive;
        ui.set_mouse(ImVec2(-1000.0f, -1000.0f), false);
        return shown ? tip->ContentSize.x : -1.0f;
    };
    auto text_width = [&](const char* text) {
        float w = 0.0f;
        // Measuring text needs the current font, which is set inside a frame.
        ui.frame([&] { w = ImGui::CalcTextSize(text).x; });
        return w;
    };
    ui.set_time(0.0);
    toasts.push(ui, said("Релиз"), ToastKind::Warning, std::string("/folder"), std::string("https://example.org/d"));
    EXPECT_FLOAT_EQ(hover_width(0.0), text_width("Download"));
    // A fresh list makes the next banner the first one, where the pointer goes; the old one would
    // still be alive at 1.0.
    toasts = Toasts();
    ui.set_time(1.0);
    toasts.push(ui, said("Готово"), ToastKind::Success, std::string("/folder"));
    EXPECT_FLOAT_EQ(hover_width(1.0), text_width("Click to open the folder in the file manager"));
    // The language outlives the test, so it is set back for those that follow.
    i18n::set_current_lang(i18n::Lang::Ru);
}

TEST(ToastColours, KindsHaveTheirFillAndOutline) {
    using kavelon_ui::Rgb;
    // The parentheses keep the commas within the braces from splitting the macro's arguments.
    EXPECT_EQ(kavelon_ui::toast_colors(ToastKind::Warning).fill, (Rgb{84, 60, 18}));
    EXPECT_EQ(kavelon_ui::toast_colors(ToastKind::Warning).outline, (Rgb{226, 176, 63}));
    EXPECT_EQ(kavelon_ui::toast_colors(ToastKind::Success).fill, (Rgb{24, 82, 46}));
    EXPECT_EQ(kavelon_ui::toast_colors(ToastKind::Success).outline, (Rgb{96, 204, 132}));
    EXPECT_EQ(kavelon_ui::toast_colors(ToastKind::Error).fill, (Rgb{122, 34, 34}));
    EXPECT_EQ(kavelon_ui::toast_colors(ToastKind::Error).outline, (Rgb{236, 120, 120}));
    EXPECT_EQ(kavelon_ui::toast_colors(ToastKind::Hint).fill, (Rgb{48, 48, 52}));
    EXPECT_EQ(kavelon_ui::toast_colors(ToastKind::Hint).outline, (Rgb{138, 138, 146}));
}

TEST(LogsWindow, DrawsHeadlessWithEntriesAndDroppedCount) {
    namespace log_buffer = kavelon_ui::log_buffer;
    // The buffer is shared by the whole process: it is emptied first so that other tests' records
    // do not count, and again at the end.
    log_buffer::clear();
    for (int i = 0; i < 2001; ++i) log_buffer::record(log_buffer::Level::Warn, "disk", "строка");
    HeadlessUi ui;
    kavelon_ui::LogsWindowState state;
    state.open = true;
    i18n::Message status;
    for (int f = 0; f < 3; ++f) {
        ui.set_time(f * 0.1);
        ui.frame([&] { kavelon_ui::render_logs_window(ui, state, status); });
    }
    // The toolkit leaves the title before ### out of a window's id, so the window is found
    // whatever title it shows.
    ImGuiWindow* w = ImGui::FindWindowByName("###kavelon_logs_window");
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->WasActive);
    EXPECT_FLOAT_EQ(w->Size.x, 780.0f);
    EXPECT_FLOAT_EQ(w->Size.y, 440.0f);
    // Drawing alone must not report anything to the user.
    EXPECT_TRUE(status.empty());
    log_buffer::clear();
}

}  // namespace
