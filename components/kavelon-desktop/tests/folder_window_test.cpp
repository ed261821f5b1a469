// The real program opens a folder of photos through its own folder browser,
// driven by pointer clicks found on screenshots, and reopens it at the next
// start.

#include <gtest/gtest.h>

#include "kavelon_settings/recent_sources.hpp"

// After every other header: Xlib defines plain words as macros.
#include "browser_clicks.hpp"

namespace {

namespace fs = std::filesystem;
using kavelon_test::Box;
using kavelon_test::Program;
using kavelon_test::Screen;
using kavelon_test::light;
using kavelon_test::make_photos;
using kavelon_test::open_button;
using kavelon_test::select_button;

class FolderWindow : public kavelon_test::BrowserDrivenWindow {};

// The status bar, which only an installed gallery has, shows its text along
// the window's bottom edge.
std::optional<Box> status_bar(const Screen& s) {
    const Box band{0, s.height - 30, s.width - 1, s.height - 4};
    int lit = 0;
    for (int y = band.y0; y < band.y1; ++y) lit += s.count(y, band.x0, band.x1, light);
    if (lit < 40) return std::nullopt;
    return band;
}

TEST_F(FolderWindow, OpensAFolderThroughTheBrowserAndReopensItAtTheNextStart) {
    // The browser starts in the home folder: the photos themselves.
    const fs::path photos = make_photos(dir_ / "photos");
    {
        Program program(*xvfb_->display(), dir_ / "data", photos);
        ASSERT_TRUE(program.started());
        const Window window = await_window();
        ASSERT_NE(window, 0u);
        ASSERT_TRUE(wait_for(window, open_button)) << "no start screen";
        ASSERT_TRUE(click_until(window, open_button, select_button)) << "no folder browser";
        EXPECT_TRUE(click_until(window, select_button, status_bar)) << "no gallery";
        EXPECT_EQ(press_until_exit(program, window, XK_q), 0);
    }
    EXPECT_EQ(setting("last_folder"), photos.string());
    EXPECT_EQ(setting("local_root"), fs::canonical(photos).string());
    const auto recent = kavelon_settings::RecentFoldersSetting::decode(setting("recent_folders").value_or(""));
    ASSERT_TRUE(recent);
    ASSERT_EQ(recent->size(), 1u);
    EXPECT_EQ(recent->front().path, fs::canonical(photos).string());

    // No input at all: the first frame reopens the folder.
    Program again(*xvfb_->display(), dir_ / "data", dir_.path());
    ASSERT_TRUE(again.started());
    const Window window = await_window();
    ASSERT_NE(window, 0u);
    EXPECT_TRUE(wait_for(window, status_bar)) << "not reopened";
    const auto shot = Screen::grab(display_, window);
    ASSERT_TRUE(shot);
    EXPECT_FALSE(open_button(*shot));
    EXPECT_EQ(press_until_exit(again, window, XK_q), 0);
}

}  // namespace
