// The real program in a private X server: started on a fresh data folder,
// closed with its exit key through XTEST, started again.

#include "program.hpp"

namespace {

using kavelon_test::ProgramWindow;

TEST_F(ProgramWindow, QuitsOnItsExitKeyAndFindsItsStoredSettingsAgain) {
    EXPECT_EQ(run_and_press(XK_q), 0);
    const auto id = setting("installation_id");
    ASSERT_TRUE(id);
    EXPECT_EQ(id->size(), 32u);
    EXPECT_EQ(setting("welcome_acknowledged"), std::nullopt);

    // The exit key moved to Ctrl+W: only a program that read it quits.
    {
        auto store = *kavelon_storage::SqliteLocalStore::open_in(dir_ / "data");
        ASSERT_TRUE(store->set_setting("keybindings", "global.exit=W:c"));
    }
    EXPECT_EQ(run_and_press(XK_w), 0);
    EXPECT_EQ(setting("installation_id"), id) << "the second start made a new id instead of reading it";
}

// Requests about a window that is gone, as the program's is while it
// quits, come back as errors the fixture lets pass: Xlib's own handler
// would end the test process.
TEST_F(ProgramWindow, RequestsAboutAWindowThatIsGoneEndNothing) {
    const Window window = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 10, 10, 0, 0, 0);
    XMapWindow(display_, window);
    XSync(display_, False);
    EXPECT_TRUE(kavelon_test::is_viewable(display_, window));
    XDestroyWindow(display_, window);
    XSync(display_, False);
    EXPECT_FALSE(kavelon_test::is_viewable(display_, window));
    XSetInputFocus(display_, window, RevertToParent, CurrentTime);
    XSync(display_, False);
}

}  // namespace
