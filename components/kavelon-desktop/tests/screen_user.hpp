#pragma once
// A user's eyes and hands on the real program's window: the words a part
// of it shows, read by tesseract, and clicks and keys through XTEST. Every
// step waits for what the window shows, never for a time alone: on a busy
// machine a frame may come late, a click may land before a menu or window
// is drawn, and a window that has just opened moves over its first frames.
// Include after every other header (Xlib).

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "screen_text.hpp"
#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace kavelon_test {

// The part of a picture of the window that is read; none while it is not
// there.
using ReadingArea = std::function<std::optional<ScreenBox>(const Screen&)>;

// The topmost floating window: its title bar is the highest row with a
// stretch of the active title colour.
inline std::optional<ScreenBox> topmost_floating_window(const Screen& s) {
    const auto title = [](Rgb p) { return p.r == 41 && p.g == 74 && p.b == 122; };
    for (int y = 0; y < s.height; ++y) {
        if (s.count(y, 0, s.width - 1, title) < 50) continue;
        int left = 0, right = s.width - 1;
        while (left < right && !title(s.at(left, y))) ++left;
        while (right > left && !title(s.at(right, y))) --right;
        return ScreenBox{left, y, right - left + 24, std::min(900, s.height - y)};
    }
    return std::nullopt;
}

// The menu bar's first entries and the File menu below them.
inline std::optional<ScreenBox> file_menu(const Screen& s) {
    return ScreenBox{0, 0, std::min(400, s.width), std::min(330, s.height)};
}

class ScreenUser {
public:
    using Clock = std::chrono::steady_clock;

    // `scratch`: the picture handed to the reader.
    ScreenUser(Display* display, Window window, std::filesystem::path scratch, ReadingArea area)
        : display_(display), window_(window), scratch_(std::move(scratch)), area_(std::move(area)) {}

    // What the area shows now, for a failure's message.
    std::string shown() { return read_text(words()); }

    // The window read in these languages from now on ("eng+rus"): a text the
    // program shows in Russian whatever the chosen language.
    void read_in(std::string languages) { languages_ = std::move(languages); }

    // Opens the section under `header` until `inside` shows, at rest: the
    // window grows with the section and may move. Clicked again only after
    // a wait long enough for several slow readings: a second click on a
    // section that did open closes it.
    bool unfold(const std::string& header, const std::string& inside) {
        return click_until(header, [&] { return settled(inside, std::chrono::seconds(60)); });
    }

    // Opens the bar's menu `menu` until its row `row` shows at rest, then
    // clicks the row until `done`.
    bool choose_in_menu(const std::string& menu, const std::string& row, const std::function<bool()>& done) {
        return unfold(menu, row) && click_until(row, done);
    }

    // Every frame of the gallery chosen, then File, "Send to device", from
    // the start again until `opened` sees the delivery window: the first
    // tries may come before the folder's first listing.
    bool send_all_from_menu(const std::function<bool()>& opened) {
        for (int attempt = 0; attempt < 5; ++attempt) {
            click(900, 700);
            chord(XK_Control_L, XK_a);
            if (choose_in_menu("File", "Send to device", opened)) return true;
            chord(0, XK_Escape);
        }
        return false;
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
            pause(300);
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
            pause(500);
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
    // to draw or still moving. A button no longer there may have taken the
    // last click after all, so `done` has the last word.
    bool click_until(const std::string& button, const std::function<bool()>& done) {
        for (int attempt = 0; attempt < 5; ++attempt) {
            const bool clicked = click_on(button);
            if (done()) return true;
            if (!clicked) return false;
        }
        return false;
    }

    // Once the area shows `text`: the characters of `allowed` that follow
    // it (at least one), or the text itself when none are asked.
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
            pause(300);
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

protected:
    // For a user whose window comes later: `attach` it before any step.
    ScreenUser(std::filesystem::path scratch, ReadingArea area) : ScreenUser(nullptr, 0, std::move(scratch), std::move(area)) {}
    void attach(Display* display, Window window) {
        display_ = display;
        window_ = window;
    }

private:
    static void pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
    void press(KeyCode code, bool down) {
        XTestFakeKeyEvent(display_, code, down ? True : False, 0);
        XSync(display_, False);
        pause(40);
    }

    std::vector<ScreenWord> words() {
        const auto s = Screen::grab(display_, window_);
        if (!s) return {};
        const auto box = area_(*s);
        return box ? read_words(*s, *box, scratch_, languages_) : std::vector<ScreenWord>{};
    }

    Display* display_ = nullptr;
    Window window_ = 0;
    std::filesystem::path scratch_;
    ReadingArea area_;
    std::string languages_ = "eng";
};

}  // namespace kavelon_test
