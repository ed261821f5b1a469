// The real program in a private X server: started on a fresh data folder,
// closed with its exit key through XTEST, started again.

#include <gtest/gtest.h>

// After every other header: Xlib defines plain words as macros.
#include "program.hpp"
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

using kavelon_test::Program;

class ProgramWindow : public kavelon_test::ProgramTest {
protected:
    // Starts the program, waits for its window, types the chord until it
    // ends, and gives its exit status.
    std::optional<int> run_and_press(KeySym key) {
        Program program(*xvfb_->display(), dir_ / "data", dir_.path());
        EXPECT_TRUE(program.started());
        const Window window = kavelon_test::wait_for_window(display_);
        EXPECT_NE(window, 0u) << "the window did not appear";
        if (window == 0) return std::nullopt;
        return kavelon_test::press_until_exit(display_, window, program, key);
    }
};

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

}  // namespace
