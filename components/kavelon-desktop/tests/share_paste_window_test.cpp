// A copied Disk-like text pasted over the real program's window: the
// clipboard is owned by xclip on the test's own X server, Ctrl+V goes in
// through XTEST, and the public link window must open (its entry lands in
// the window state saved at exit). Plain text opens nothing.

#include <fstream>
#include <iterator>

#include "program.hpp"

namespace {

namespace fs = std::filesystem;

// xclip serving `text` as the clipboard until it is stopped by its PID.
class ClipboardOwner {
public:
    ClipboardOwner(const std::string& display, const fs::path& file, const std::string& text) {
        std::ofstream(file) << text;
        const auto xclip = kavelon_test::find_program("xclip");
        if (!xclip) return;
        std::vector<std::string> args{xclip->string(), "-selection", "clipboard", "-quiet", "-loops", "0", "-i",
                                      file.string()};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        std::string env_display = "DISPLAY=" + display;
        char* envp[] = {env_display.data(), nullptr};
        if (::posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), envp) != 0) pid_ = 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    ~ClipboardOwner() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    bool started() const { return pid_ > 0; }

private:
    pid_t pid_ = 0;
};

class SharePasteWindow : public kavelon_test::ProgramWindow {
protected:
    // Pastes the text a few times, leaves a picture, quits; the state file.
    std::string paste_and_quit(const std::string& text, const std::string& shot) {
        ClipboardOwner owner(*xvfb_->display(), dir_ / "clip.txt", text);
        EXPECT_TRUE(owner.started()) << "xclip did not start";
        kavelon_test::Program program(*xvfb_->display(), dir_ / "data", dir_.path());
        EXPECT_TRUE(program.started());
        const Window window = await_window();
        if (window == 0) return {};
        std::this_thread::sleep_for(std::chrono::seconds(2));
        auto send = [&](KeySym sym, bool down) {
            XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, sym), down ? True : False, 0);
            XSync(display_, False);
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
        };
        XSetInputFocus(display_, window, RevertToParent, CurrentTime);
        send(XK_Control_L, true);
        send(XK_v, true);
        send(XK_v, false);
        send(XK_Control_L, false);
        std::this_thread::sleep_for(std::chrono::seconds(1));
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
