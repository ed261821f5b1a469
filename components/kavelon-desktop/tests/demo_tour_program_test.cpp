// The demo tour in the real program: the start screen's button, the folder
// browser and the offer answered through XTEST, then the tour runs by
// itself and leaves its copies in the folder's print subfolder.

#include <gtest/gtest.h>

#include <iterator>
#include <map>
#include <set>

// After every other header: Xlib defines plain words as macros.
#include "browser_clicks.hpp"

namespace {

namespace fs = std::filesystem;
using kavelon_test::Box;
using kavelon_test::Clock;
using kavelon_test::Screen;

// "Demo tour": the first button below the start screen's big one, on its
// left edge.
std::optional<Box> demo_tour_button(const Screen& s) {
    const auto open = kavelon_test::open_button(s);
    if (!open) return std::nullopt;
    std::optional<Box> best;
    for (const Box& b : kavelon_test::buttons(s)) {
        if (b.y0 <= open->y1 || std::abs(b.x0 - open->x0) > 4 || b.height() >= 40) continue;
        if (!best || b.y0 < best->y0) best = b;
    }
    return best;
}

// "Yes": the left one of the offer's two buttons in the middle of the window.
std::optional<Box> yes_button(const Screen& s) {
    auto boxes = kavelon_test::buttons(s);
    std::erase_if(boxes, [&](const Box& b) {
        return b.x0 < s.width / 4 || b.x1 > s.width * 3 / 4 || b.y0 < 120 || b.height() > 40;
    });
    if (boxes.size() != 2 || std::abs(boxes[0].cy() - boxes[1].cy()) > 3) return std::nullopt;
    return boxes[0].x0 < boxes[1].x0 ? boxes[0] : boxes[1];
}

std::string bytes_of(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::set<std::string> names_in(const fs::path& folder) {
    std::set<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) names.insert(entry.path().filename().string());
    return names;
}

class DemoTourProgram : public kavelon_test::BrowserDrivenWindow {};

TEST_F(DemoTourProgram, TheStartScreensButtonRunsTheTourIntoThePrintFolder) {
    const fs::path photos = kavelon_test::make_photos(dir_ / "photos");
    std::map<std::string, std::string> originals;
    for (const auto& entry : fs::directory_iterator(photos)) {
        if (entry.is_regular_file()) originals[entry.path().filename().string()] = bytes_of(entry.path());
    }
    {
        auto store = *kavelon_storage::SqliteLocalStore::open_in(dir_ / "data");
        // A returning user of this version: no welcome, no What's new.
        ASSERT_TRUE(store->set_setting("welcome_acknowledged", "1"));
        ASSERT_TRUE(store->set_setting("changelog_seen_version", "1.507.0"));
    }
    // The browser starts in the home folder: the photos themselves.
    kavelon_test::Program program(*xvfb_->display(), dir_ / "data", photos);
    ASSERT_TRUE(program.started());
    const Window window = await_window();
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(wait_for(window, demo_tour_button)) << "no start screen";
    ASSERT_TRUE(click_until(window, demo_tour_button, kavelon_test::select_button)) << "no folder browser";
    ASSERT_TRUE(click_until(window, kavelon_test::select_button, yes_button)) << "no offer";
    const auto yes = wait_for_still(window, yes_button, kavelon_test::kPatience);
    ASSERT_TRUE(yes);
    click(window, yes->cx(), yes->cy());

    // Ten steps 1.2 s apart, then the copy.
    const fs::path print = photos / "print";
    const std::set<std::string> exported{"IMG_0000.jpg", "IMG_0000_ed.jpg", "IMG_0001.jpg", "IMG_0001_ed.jpg"};
    const auto deadline = Clock::now() + kavelon_test::kPatience;
    while (names_in(print) != exported && Clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(names_in(print), exported);

    // The strip lies along the top edge with its text, and the toolbar's
    // logo (the only saturated blue at the left) below it.
    const auto shot = Screen::grab(display_, window);
    ASSERT_TRUE(shot);
    std::set<std::tuple<int, int, int>> colours;
    int lit = 0;
    for (int y = 0; y < 24; ++y) {
        for (int x = 0; x < shot->width / 2; ++x) {
            const auto p = shot->at(x, y);
            colours.insert({p.r, p.g, p.b});
        }
        lit += shot->count(y, 0, shot->width / 2, kavelon_test::light);
    }
    EXPECT_GT(colours.size(), 4u);
    EXPECT_GT(lit, 40);
    std::optional<int> logo_top;
    for (int y = 0; y < shot->height && !logo_top; ++y) {
        if (shot->count(y, 0, 40, [](kavelon_test::Rgb p) { return p.b > 150 && p.b > p.r + 80; }) > 0) logo_top = y;
    }
    ASSERT_TRUE(logo_top);
    EXPECT_GT(*logo_top, 40);

    EXPECT_EQ(press_until_exit(program, window, XK_q), 0);
    for (const auto& [name, bytes] : originals) EXPECT_EQ(bytes_of(photos / name), bytes) << name;
    EXPECT_EQ(bytes_of(print / "IMG_0001.jpg"), originals["IMG_0001.jpg"]);
}

}  // namespace
