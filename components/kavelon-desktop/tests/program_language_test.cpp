// The real program in a private X server: the interface language chosen in
// the settings window through the mouse is the one of the next start.

#include "program.hpp"

namespace {

using kavelon_test::Program;
using kavelon_test::ProgramWindow;
using kavelon_test::Rgb;
using kavelon_test::Screen;
using kavelon_test::Span;
using Clock = std::chrono::steady_clock;

// Colours of the dark theme the program starts with.
bool menu_bar_fill(Rgb c) { return std::abs(c.r - 36) <= 6 && std::abs(c.g - 36) <= 6 && std::abs(c.b - 36) <= 6; }
bool bright_text(Rgb c) { return c.luma() >= 150; }
bool any_text(Rgb c) { return c.luma() >= 100; }
bool near(Rgb c, int r, int g, int b) { return std::abs(c.r - r) <= 8 && std::abs(c.g - g) <= 8 && std::abs(c.b - b) <= 8; }
bool title_blue(Rgb c) { return near(c, 41, 74, 122); }
// Lighter than the title: a field stands out from the window by its fill.
bool field_blue(Rgb c) { return near(c, 64, 102, 158); }

// Where the menu bar's texts lie in the toolbar's first row.
struct MenuBar {
    int start = 0;               // the bar's left edge
    std::vector<Span> words;     // runs of text, File first
    int text_width() const { return words.back().to - words.front().from + 1; }
};

std::optional<MenuBar> menu_bar(const Screen& s) {
    const std::vector<Span> fills = s.columns(0, s.width - 1, 3, 3, 1, menu_bar_fill);
    for (const Span& fill : fills) {
        if (fill.length() < 200) continue;
        MenuBar bar{fill.from, s.columns(fill.from, s.width - 1, 5, 19, 8, bright_text)};
        if (bar.words.size() >= 5) return bar;
    }
    return std::nullopt;
}

// Only the pixels that changed since `before`; the rest black.
Screen changes(const Screen& before, Screen after) {
    for (std::size_t i = 0; i < after.pixels.size() && i < before.pixels.size(); ++i) {
        const Rgb a = after.pixels[i], b = before.pixels[i];
        if (a.r == b.r && a.g == b.g && a.b == b.b) after.pixels[i] = {};
    }
    return after;
}

class ProgramLanguage : public ProgramWindow {
protected:
    template <class T>
    std::optional<T> await(const std::function<std::optional<T>(const Screen&)>& found) {
        return await_screen<T>(window_, found);
    }
    void click(int x, int y) { ProgramWindow::click(window_, x, y); }

    // The rows of the menu that opened below the bar, once it shows them all.
    // Read from what changed since `before`: the start screen lies behind.
    std::optional<std::vector<Span>> file_menu_rows(const MenuBar& bar, const Screen& before) {
        return await<std::vector<Span>>([&](const Screen& s) -> std::optional<std::vector<Span>> {
            auto rows = changes(before, s).rows(bar.start + 12, bar.start + 160, 24, 500, 6, any_text);
            if (rows.size() < 9) return std::nullopt;
            return rows;
        });
    }

    // The first drop-down of the settings window: the language.
    std::optional<std::pair<Span, Span>> language_field() {
        return await<std::pair<Span, Span>>([](const Screen& s) -> std::optional<std::pair<Span, Span>> {
            const auto titles = s.rows(0, s.width - 1, 30, s.height - 1, 10, title_blue);
            for (const Span& title : titles) {
                if (s.count(title.middle(), 0, s.width - 1, title_blue) < 300) continue;
                const int right = s.width / 2;
                for (int y = title.to + 1; y < s.height; ++y) {
                    if (s.count(y, right, s.width - 1, field_blue) < 150) continue;
                    int bottom = y;
                    while (bottom + 1 < s.height && s.count(bottom + 1, right, s.width - 1, field_blue) >= 150) ++bottom;
                    for (const Span& across : s.columns(0, s.width - 1, y, bottom, 30, field_blue)) {
                        if (across.to >= right) return std::pair{across, Span{y, bottom}};
                    }
                    return std::nullopt;
                }
            }
            return std::nullopt;
        });
    }

    Window window_ = 0;
};

TEST_F(ProgramLanguage, EnglishChosenInTheSettingsWindowIsTheMenuBarsLanguageAfterARestart) {
    int russian_width = 0;
    {
        Program program(*xvfb_->display(), dir_ / "data", dir_.path());
        ASSERT_TRUE(program.started());
        window_ = await_window();
        ASSERT_NE(window_, 0u);
        const auto bar = await<MenuBar>([](const Screen& s) { return menu_bar(s); });
        ASSERT_TRUE(bar) << "no menu bar";
        russian_width = bar->text_width();

        const auto before = Screen::grab(display_, window_);
        ASSERT_TRUE(before);
        click(bar->words.front().middle(), 12);  // "Файл"
        const auto rows = file_menu_rows(*bar, *before);
        ASSERT_TRUE(rows) << "the File menu did not open";
        const Span settings = (*rows)[rows->size() - 2];  // the last is "Exit"
        click(bar->start + 40, settings.middle());

        const auto field = language_field();
        ASSERT_TRUE(field) << "no settings window";
        const auto [across, down] = *field;
        const auto closed = Screen::grab(display_, window_);
        ASSERT_TRUE(closed);
        click(across.middle(), down.middle());
        // Read from what changed: the settings' own rows lie below the field.
        const auto options = await<std::vector<Span>>([&](const Screen& s) -> std::optional<std::vector<Span>> {
            auto rows = changes(*closed, s).rows(across.from + 4, across.from + 100, down.to + 1, down.to + 80, 6, bright_text);
            if (rows.size() < 2) return std::nullopt;
            return rows;
        });
        ASSERT_TRUE(options) << "the language list did not open";
        click(across.from + 30, (*options)[1].middle());  // "English"

        const auto english = await<MenuBar>([&](const Screen& s) -> std::optional<MenuBar> {
            auto now = menu_bar(s);
            if (now && now->text_width() < russian_width - 30) return now;
            return std::nullopt;
        });
        EXPECT_TRUE(english) << "the bar did not change at once";
        EXPECT_EQ(press_until_exit(program, window_, XK_q), 0);
    }
    EXPECT_EQ(setting("app_lang"), "en");

    Program again(*xvfb_->display(), dir_ / "data", dir_.path());
    ASSERT_TRUE(again.started());
    window_ = await_window();
    ASSERT_NE(window_, 0u);
    const auto bar = await<MenuBar>([](const Screen& s) { return menu_bar(s); });
    ASSERT_TRUE(bar);
    // "File View Help What's new About" is far narrower than the Russian bar.
    EXPECT_LT(bar->text_width(), russian_width - 30) << russian_width;
    EXPECT_EQ(press_until_exit(again, window_, XK_q), 0);
}

}  // namespace
