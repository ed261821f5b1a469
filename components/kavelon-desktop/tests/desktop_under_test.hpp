#pragma once
// One desktop of an end-to-end test: its own Xvfb, data, home and
// temporary folders, the real program on a folder of frames, and a user's
// hands through XTEST. Buttons and fields are found by the words the
// window shows, read by tesseract, so the test follows the layout.

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "child_process.hpp"
#include "kavelon_app/app.hpp"
#include "kavelon_storage/sqlite_local_store.hpp"
#include "xvfb.hpp"

// After every other header: Xlib defines plain words as macros.
#include "program.hpp"
#include "screen_user.hpp"

namespace kavelon_test {

// Read from its topmost floating window.
class DesktopUnderTest : public ScreenUser {
public:
    // `frames` are copied into its gallery folder.
    DesktopUnderTest(std::filesystem::path root, const std::vector<std::filesystem::path>& frames)
        : ScreenUser(root / "shot.pgm", topmost_floating_window), root_(std::move(root)) {
        for (const char* d : {"pics", "data", "tmp", "inbox"}) std::filesystem::create_directories(root_ / d);
        for (const auto& f : frames) std::filesystem::copy_file(f, root_ / "pics" / f.filename());
        auto store = kavelon_storage::SqliteLocalStore::open_in(root_ / "data");
        if (!store) return;
        (void)(*store)->set_setting("welcome_acknowledged", "1");
        (void)(*store)->set_setting("changelog_seen_version", std::string(kavelon_app::PROGRAM_VERSION));
        (void)(*store)->set_setting("last_folder", (root_ / "pics").string());
    }
    ~DesktopUnderTest() {
        if (display_) XCloseDisplay(display_);
        program_.reset();  // before its server
    }

    // The server, the program and its window, made large enough that no
    // floating window is pushed off it. Called inside a private network
    // namespace, the server listens on its abstract socket alone: the socket
    // files in /tmp are shared with every namespace, and one of a server of
    // the same number elsewhere would be unlinked.
    bool start(const std::string& stun) {
        const auto xvfb = find_program("Xvfb");
        if (!xvfb) return false;
        xvfb_ = std::make_unique<ChildProcess>(std::vector<std::string>{xvfb->string(), "-displayfd", "1", "-screen", "0",
                                                                        "1600x1300x24", "-nolisten", "tcp",
                                                                        "-nolisten", "unix"},
                                               std::vector<std::string>{});
        const auto number = xvfb_->line(std::chrono::seconds(30));
        if (!number) return false;
        display_name_ = ":" + *number;
        display_ = XOpenDisplay(display_name_.c_str());
        if (!display_) return false;
        std::vector<std::string> env = {"DISPLAY=" + display_name_, "KAVELON_DATA_DIR=" + (root_ / "data").string(),
                                        "HOME=" + root_.string(), "TMPDIR=" + (root_ / "tmp").string(),
                                        "LANG=en_US.UTF-8", "KAVELON_LOG=warn", "KAVELON_STUN=" + stun};
        for (auto& entry : passed_on_environment()) env.push_back(std::move(entry));
        program_ = std::make_unique<ChildProcess>(std::vector<std::string>{KAVELON_PROGRAM}, env);
        const auto deadline = Clock::now() + std::chrono::seconds(180);
        while (window_ == 0 && Clock::now() < deadline) {
            window_ = find_program_window(display_);
            if (window_ == 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        if (window_ == 0) return false;
        XMoveResizeWindow(display_, window_, 0, 0, 1600, 1300);
        XSync(display_, False);
        attach(display_, window_);
        return true;
    }

    [[nodiscard]] const std::filesystem::path& root() const { return root_; }

    // "Send to device" on the whole gallery, until its QR code is shown:
    // the first tries may come before the folder's first listing.
    bool open_delivery() {
        for (int attempt = 0; attempt < 10; ++attempt) {
            click(1000, 1100);
            chord(XK_Control_L, XK_a);
            chord(XK_Control_L, XK_e);
            // Not the weak line above the QR code: beside the code's white
            // square, the reader loses it.
            if (settled("Confirmation code", std::chrono::seconds(20))) return true;
            chord(0, XK_Escape);
        }
        return false;
    }

private:
    std::filesystem::path root_;
    std::unique_ptr<ChildProcess> xvfb_;
    std::unique_ptr<ChildProcess> program_;
    std::string display_name_;
    Display* display_ = nullptr;
    Window window_ = 0;
};

}  // namespace kavelon_test
