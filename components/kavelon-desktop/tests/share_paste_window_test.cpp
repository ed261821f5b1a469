// A copied Disk-like text pasted over the real program's window: the
// clipboard is owned by xclip on the test's own X server, Ctrl+V goes in
// through XTEST, and the public link window must open (its entry lands in
// the window state saved at exit). Plain text opens nothing.

#include <fstream>
#include <iterator>
#include <memory>

#include "kavelon_base_testing/child_process.hpp"
#include "program.hpp"

namespace {

namespace fs = std::filesystem;

// xclip serving `text` as the clipboard of the test's X server, once it
// owns it; it ends with the object.
class ClipboardOwner {
public:
    ClipboardOwner(Display* display, const fs::path& file, const std::string& text) {
        std::ofstream(file) << text;
        const auto xclip = kavelon_test::find_program("xclip");
        if (!xclip) return;
        const Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
        const Window before = XGetSelectionOwner(display, clipboard);
        xclip_ = std::make_unique<kavelon_base_testing::ChildProcess>(kavelon_base_testing::ChildSetup{
            .argv = {xclip->string(), "-selection", "clipboard", "-quiet", "-loops", "0", "-i", file.string()},
            .env = std::vector<std::string>{"DISPLAY=" + std::string(DisplayString(display))},
            .quiet = true});
        const auto deadline = kavelon_test::Clock::now() + kavelon_test::kPatience;
        while (xclip_->running() && kavelon_test::Clock::now() < deadline) {
            const Window owner = XGetSelectionOwner(display, clipboard);
            if (owner != None && owner != before) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        xclip_.reset();
    }
    bool started() const { return xclip_ != nullptr; }

private:
    std::unique_ptr<kavelon_base_testing::ChildProcess> xclip_;
};

class SharePasteWindow : public kavelon_test::ProgramWindow {
protected:
    // Pastes the text, leaves a picture once a later frame was drawn, and
    // quits; the state file.
    std::string paste_and_quit(const std::string& text, const std::string& shot) {
        ClipboardOwner owner(display_, dir_ / "clip.txt", text);
        EXPECT_TRUE(owner.started()) << "xclip did not take the clipboard";
        kavelon_test::Program program(*xvfb_->display(), dir_ / "data", dir_.path());
        EXPECT_TRUE(program.started());
        const Window window = await_window();
        if (window == 0) return {};
        // The toolbar's first button drawn at rest, away from the pointer:
        // the program takes input.
        XWarpPointer(display_, None, window, 0, 0, 0, 0, 900, 700);
        XSync(display_, False);
        const auto first_button = [](kavelon_test::Rgb p) { return std::abs(p.r - 35) + std::abs(p.g - 69) + std::abs(p.b - 109) <= 6; };
        EXPECT_TRUE(await_screen<bool>(window, [&](const kavelon_test::Screen& s) {
            return first_button(s.at(14, 36)) ? std::optional(true) : std::nullopt;
        }));
        XSetInputFocus(display_, window, RevertToParent, CurrentTime);
        chord({XK_Control_L}, XK_v);
        // Lit under the pointer moved there after the paste: a later frame
        // was drawn, with whatever window the paste opened.
        XWarpPointer(display_, None, window, 0, 0, 0, 0, 40, 45);
        XSync(display_, False);
        EXPECT_TRUE(await_screen<bool>(window, [](const kavelon_test::Screen& s) {
            return kavelon_test::highlight(s.at(14, 36)) ? std::optional(true) : std::nullopt;
        }));
        if (const auto import = kavelon_test::find_program("import")) {
            const std::string command =
                "DISPLAY=" + *xvfb_->display() + " " + import->string() + " -window root " + (dir_ / shot).string();
            EXPECT_EQ(std::system(command.c_str()), 0);
        }
        EXPECT_EQ(press_until_exit(program, window, XK_q), 0);
        std::ifstream in(dir_ / "data" / "window-state.ini");
        return {std::istreambuf_iterator<char>(in), {}};
    }
};

TEST_F(SharePasteWindow, AnUnparseableDiskTextOpensTheLinkWindowAndPlainTextDoesNot) {
    if (!kavelon_test::find_program("xclip")) GTEST_SKIP() << "xclip is not installed";
    const std::string plain = paste_and_quit("just some words", "plain.png");
    EXPECT_EQ(plain.find("###kavelon_share_window]"), std::string::npos) << plain;
    const std::string disk = paste_and_quit("https://YADI.SK/???", "refused.png");
    EXPECT_NE(disk.find("###kavelon_share_window]"), std::string::npos) << disk;
}

}  // namespace
