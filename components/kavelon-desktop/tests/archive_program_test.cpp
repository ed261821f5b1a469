// The ZIP export in the real program: three frames chosen, the archive key,
// "Create", and the real save dialog answered through XTEST.

#include <cctype>
#include <fstream>

#include "archive_support.hpp"
#include "program.hpp"

namespace {

namespace fs = std::filesystem;
using kavelon_test::Clock;
using kavelon_test::Rgb;
using kavelon_test::Screen;

// The dialog is found by its colours alone, so a change of theme has to be repeated in these two
// values.
const Rgb TITLE_ACTIVE{41, 74, 122};
const Rgb BUTTON{35, 69, 109};

// Allows 2 steps a channel for rounding in blending: a red of 43 still matches 41, 44 does not.
bool near(const Rgb& a, const Rgb& b) {
    return std::abs(a.r - b.r) <= 2 && std::abs(a.g - b.g) <= 2 && std::abs(a.b - b.b) <= 2;
}

// The "Create" button of the centred dialog: the lowest button-coloured
// row at the dialog's left, below its title bar.
std::optional<std::pair<int, int>> create_button(const Screen& s) {
    // A centred dialog crosses the middle column, so the first title-coloured pixel there from row
    // 120 down gives its title row. No such pixel means the dialog is not drawn yet.
    const int cx = s.width / 2;
    int title = -1;
    for (int y = 120; y < s.height && title < 0; ++y) {
        if (near(s.at(cx, y), TITLE_ACTIVE)) title = y;
    }
    if (title < 0) return std::nullopt;
    // Follows the title's colour leftwards to the dialog's left edge, where the search for the
    // button starts.
    int left = cx;
    while (left > 0 && near(s.at(left - 1, title), TITLE_ACTIVE)) --left;
    // Goes upwards so that the lowest button wins. With the title at row 200 of a 1000-row screen
    // it tries rows 700 down to 241.
    for (int y = std::min(s.height - 1, title + 500); y > title + 40; --y) {
        for (int x = left; x < left + 60; ++x) {
            // The hit is on the button's bottom row near its left end, so the click is moved
            // inside: (300, 640) becomes (312, 634).
            if (near(s.at(x, y), BUTTON)) return std::pair(x + 12, y - 6);
        }
    }
    return std::nullopt;
}

// Some picture on the window: it is no longer one colour.
std::optional<bool> drawn(const Screen& s) {
    // Compares with the first pixel exactly; one that differs is enough, and an empty screen
    // counts as not drawn.
    for (const Rgb& p : s.pixels) {
        if (p.r != s.pixels.front().r || p.g != s.pixels.front().g || p.b != s.pixels.front().b) return true;
    }
    return std::nullopt;
}

class ArchiveProgram : public kavelon_test::ProgramWindow {
protected:
    // Looks every 100 ms until kPatience has passed. 0 is no valid X window, so callers can test
    // for it.
    Window await_titled(const std::string& title) {
        const auto deadline = Clock::now() + kavelon_test::kPatience;
        while (Clock::now() < deadline) {
            if (const Window found = kavelon_test::find_window_titled(display_, title)) return found;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return 0;
    }
    // XTEST presses keys, not characters, so a capital is its lower-case key with Shift held
    // around it. Letters and digits are their own keysym names, but '/', '.' and '-' are not and
    // need the constants.
    void type(const std::string& text) {
        for (char c : text) {
            KeySym sym = 0;
            if (c == '/') sym = XK_slash;
            else if (c == '.') sym = XK_period;
            else if (c == '-') sym = XK_minus;
            else sym = XStringToKeysym(std::string(1, static_cast<char>(std::tolower(static_cast<unsigned char>(c)))).c_str());
            const bool upper = std::isupper(static_cast<unsigned char>(c)) != 0;
            if (upper) key(XK_Shift_L, true);
            key(sym, true);
            key(sym, false);
            if (upper) key(XK_Shift_L, false);
        }
    }
};

TEST_F(ArchiveProgram, ThreeChosenFramesBecomeAnArchiveThroughTheSaveDialog) {
    const fs::path tmp = dir_ / "tmp";
    const fs::path out = dir_ / "out";
    fs::create_directories(out);
    const auto program = start_on_three_frames("C");
    ASSERT_TRUE(program->started());
    const Window window = await_window();
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(await_screen<bool>(window, kavelon_test::shows_the_frames)) << "the folder's frames never showed";

    std::optional<std::pair<int, int>> create;
    const auto deadline = Clock::now() + kavelon_test::kPatience;
    // Keys sent before the program is ready are lost, so the whole sequence is repeated, with up
    // to 20 seconds for the dialog to show after each try.
    while (!create && Clock::now() < deadline) {
        click(window, 900, 900);
        chord({XK_Control_L}, XK_a);
        chord({XK_Control_L, XK_Shift_L}, XK_e);
        create = await_screen<std::pair<int, int>>(window, create_button, std::chrono::seconds(20));
    }
    ASSERT_TRUE(create) << "the Export to ZIP window did not appear";
    click(window, create->first, create->second);

    const Window dialog = await_titled("Экспорт выбранных в ZIP");
    ASSERT_NE(dialog, 0u) << "the save dialog did not appear";
    ASSERT_TRUE(await_screen<bool>(dialog, drawn)) << "the save dialog stayed blank";
    const fs::path target = out / "three.zip";
    XSetInputFocus(display_, dialog, RevertToParent, CurrentTime);
    click(dialog, 500, 26);
    // Selects what the dialog proposed, so that the typed full path replaces it instead of being
    // added to it.
    chord({XK_Control_L}, XK_a);
    type(target.string());
    chord({}, XK_Return);

    const auto written = Clock::now() + kavelon_test::kPatience;
    while (!fs::exists(target) && Clock::now() < written) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_TRUE(fs::exists(target)) << "no archive was written";
    // Runs as soon as the name exists, so the archive must already be complete when it gets that
    // name.
    const auto test = archive_test::run_tool("unzip -t " + archive_test::quoted(target));
    EXPECT_EQ(test.status, 0) << test.output;
    for (const char* name : {"IMG_1.jpg", "IMG_2.jpg", "IMG_3.jpg"}) {
        // unzip prints "testing: " and then the member's full name, so a folder prefix would make
        // this fail.
        EXPECT_NE(test.output.find(std::string("testing: ") + name), std::string::npos) << test.output;
    }
    // Nothing else may be left beside the target, such as a partial file from the writing.
    EXPECT_TRUE(archive_test::holds_only(out, {"three.zip"}));
    EXPECT_TRUE(fs::is_empty(tmp)) << "a staging folder was left";
}

}  // namespace
