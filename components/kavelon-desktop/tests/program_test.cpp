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

}  // namespace
