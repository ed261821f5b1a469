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
#include "screen_text.hpp"
#include <X11/XKBlib.h>

namespace kavelon_test {

class DesktopUnderTest {
public:
    using Clock = std::chrono::steady_clock;

    // `frames` are copied into its gallery folder.
    DesktopUnderTest(std::filesystem::path root, const std::vector<std::filesystem::path>& frames) : root_(std::move(root)) {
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
                                        "LANG=en_US.UTF-8", "KAVELON_LOG=warn", "KAVELON_STUN=" + stun,
                                        std::string("LSAN_OPTIONS=suppressions=") + KAVELON_SOURCE_ROOT +
                                            "/components/kavelon-desktop/tests/third_party_leaks.supp"};
        for (const char* keep : {"PATH", "ASAN_OPTIONS", "UBSAN_OPTIONS"}) {
            if (const char* v = std::getenv(keep)) env.push_back(std::string(keep) + "=" + v);
        }
        program_ = std::make_unique<ChildProcess>(std::vector<std::string>{KAVELON_PROGRAM}, env);
        const auto deadline = Clock::now() + std::chrono::seconds(180);
        while (window_ == 0 && Clock::now() < deadline) {
            window_ = find_program_window(display_);
            if (window_ == 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        if (window_ == 0) return false;
        XMoveResizeWindow(display_, window_, 0, 0, 1600, 1300);
        XSync(display_, False);
        return true;
    }

    [[nodiscard]] const std::filesystem::path& root() const { return root_; }

    // What the topmost floating window shows now, for a failure's message.
    std::string shown() { return read_text(words()); }

    // The window read in these languages from now on ("eng+rus"): a text the
    // program shows in Russian whatever the chosen language.
    void read_in(std::string languages) { languages_ = std::move(languages); }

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

    // Opens the section under `header` until `inside` shows, at rest: the
    // window grows with the section and may move.
    bool unfold(const std::string& header, const std::string& inside) {
        return click_until(header, [&] { return settled(inside, std::chrono::seconds(20)); });
    }

    // Clicks `button` until `gone` leaves the screen.
    bool press_until_gone(const std::string& button, const std::string& gone) {
        return click_until(button, [&] { return wait_gone(gone, std::chrono::seconds(30)); });
    }

    // Clicks on the words, or `dx` pixels right of their end (a field
    // beside its label), once they are shown.
    bool click_on(const std::string& phrase, int dx = -1, std::chrono::seconds patience = std::chrono::seconds(60)) {
        const auto deadline = Clock::now() + patience;
        while (Clock::now() < deadline) {
            if (const auto box = find_phrase(words(), phrase)) {
                click(dx < 0 ? box->middle_x() : box->right() + dx, box->middle_y());
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        }
        return false;
    }

    // A field beside its label: emptied, then typed into.
    bool fill(const std::string& label, const std::string& text) {
        if (!click_on(label, 60)) return false;
        chord(XK_Control_L, XK_a);
        chord(0, XK_BackSpace);
        type(text);
        return true;
    }

    // Once `phrase` stands at one place in two readings: a window that has
    // just opened moves to its place over its first frames, and a click
    // meant for it then lands beside it.
    bool settled(const std::string& phrase, std::chrono::seconds patience) {
        const auto deadline = Clock::now() + patience;
        std::optional<ScreenBox> before;
        while (Clock::now() < deadline) {
            const auto now = find_phrase(words(), phrase);
            if (now && before && now->x == before->x && now->y == before->y) return true;
            before = now;
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
        }
        return false;
    }

    // Once `phrase` is gone from the screen in two readings in a row (a
    // reading may miss a word that is still there).
    bool wait_gone(const std::string& phrase, std::chrono::seconds patience) {
        const auto deadline = Clock::now() + patience;
        int missing = 0;
        while (Clock::now() < deadline) {
            missing = find_phrase(words(), phrase) ? 0 : missing + 1;
            if (missing == 2) return true;
            pause(300);
        }
        return false;
    }

    // Clicks `button` until `done`: a click can miss a window that is slow
    // to draw or still moving.
    bool click_until(const std::string& button, const std::function<bool()>& done) {
        for (int attempt = 0; attempt < 5; ++attempt) {
            if (!click_on(button)) return false;
            if (done()) return true;
        }
        return false;
    }

    // Once the delivery window shows `text`: the characters of `allowed`
    // that follow it (at least one), or the text itself when none are asked.
    std::optional<std::string> wait_for(const std::string& text, std::chrono::seconds patience,
                                        const std::string& allowed = "") {
        const auto deadline = Clock::now() + patience;
        while (Clock::now() < deadline) {
            const std::string shown = read_text(words());
            if (allowed.empty() && unspaced(shown, true).find(unspaced(text, true)) != std::string::npos) return text;
            if (const auto at = shown.find(text); at != std::string::npos) {
                const auto from = at + text.size();
                const auto end = std::min(shown.find_first_not_of(allowed, from), shown.size());
                if (allowed.empty()) return text;
                if (end > from) return shown.substr(from, end - from);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        }
        return std::nullopt;
    }

    void click(int x, int y) {
        XWarpPointer(display_, None, window_, 0, 0, 0, 0, x, y);
        XSync(display_, False);
        pause(150);
        XTestFakeButtonEvent(display_, 1, True, 0);
        XSync(display_, False);
        pause(150);
        XTestFakeButtonEvent(display_, 1, False, 0);
        XSync(display_, False);
        pause(400);
    }

    // The toolkit reads a key's state once a frame: a key pressed and let go
    // within one slow frame is never seen, so it is held for several.
    void chord(KeySym held, KeySym key) {
        if (held) press(XKeysymToKeycode(display_, held), true);
        press(XKeysymToKeycode(display_, key), true);
        pause(400);
        press(XKeysymToKeycode(display_, key), false);
        if (held) press(XKeysymToKeycode(display_, held), false);
        pause(200);
    }

    void type(const std::string& text) {
        for (const char c : text) {
            const KeySym sym = static_cast<unsigned char>(c);
            const KeyCode code = XKeysymToKeycode(display_, sym);
            const bool shifted = XkbKeycodeToKeysym(display_, code, 0, 0) != sym;
            if (shifted) press(XKeysymToKeycode(display_, XK_Shift_L), true);
            press(code, true);
            press(code, false);
            if (shifted) press(XKeysymToKeycode(display_, XK_Shift_L), false);
        }
        pause(300);
    }

private:
    static void pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
    void press(KeyCode code, bool down) {
        XTestFakeKeyEvent(display_, code, down ? True : False, 0);
        XSync(display_, False);
        pause(40);
    }

    // The words of the topmost floating window: its title bar is the
    // highest row with a stretch of the active title colour.
    std::vector<ScreenWord> words() {
        const auto s = Screen::grab(display_, window_);
        if (!s) return {};
        const auto title = [](Rgb p) { return p.r == 41 && p.g == 74 && p.b == 122; };
        for (int y = 0; y < s->height; ++y) {
            if (s->count(y, 0, s->width - 1, title) < 50) continue;
            int left = 0, right = s->width - 1;
            while (left < right && !title(s->at(left, y))) ++left;
            while (right > left && !title(s->at(right, y))) --right;
            const ScreenBox box{left, y, right - left + 24, std::min(900, s->height - y)};
            return read_words(*s, box, root_ / "shot.pgm", languages_);
        }
        return {};
    }

    std::filesystem::path root_;
    std::string languages_ = "eng";
    std::unique_ptr<ChildProcess> xvfb_;
    std::unique_ptr<ChildProcess> program_;
    std::string display_name_;
    Display* display_ = nullptr;
    Window window_ = 0;
};

}  // namespace kavelon_test
