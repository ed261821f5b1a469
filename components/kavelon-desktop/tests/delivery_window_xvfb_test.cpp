// The LAN delivery in the real program: three frames chosen, File → "Send
// to device" through XTEST, the QR code on the screen, Escape as Finish,
// and the session's row in the catalogue afterwards.

#include <sqlite3.h>

#include <cstdio>

#include "archive_support.hpp"
#include "program.hpp"
#include "screen_user.hpp"

namespace {

namespace fs = std::filesystem;
using kavelon_test::Clock;
using kavelon_test::Rgb;
using kavelon_test::Screen;

// The match is exact: a pixel of 254, 254, 254 counts as neither, so smoothed text and tinted
// surfaces break a run.
bool black_or_white(const Rgb& p) {
    return (p.r == 0 && p.g == 0 && p.b == 0) || (p.r == 255 && p.g == 255 && p.b == 255);
}

// The side of a square of only black and white pixels, 160 to 320 wide,
// with both colours in it.
std::optional<int> qr_square(const Screen& s) {
    for (int y = 0; y < s.height; y += 2) {
        int run = 0;
        // Goes one step past the last column so that a run touching the right edge is closed and
        // examined as well; the bound is tested first, so no pixel outside the screen is read.
        for (int x = 0; x <= s.width; ++x) {
            if (x < s.width && black_or_white(s.at(x, y))) {
                ++run;
                continue;
            }
            // The run's length is taken as the side of a square whose top row is y. A run of 200
            // that ends at x = 500 covers columns 300 to 499 and rows y to y + 199; the height
            // check keeps those rows on the screen.
            if (run >= 160 && run <= 320 && y + run <= s.height) {
                const int x0 = x - run;
                bool square = true;
                int dark = 0;
                for (int yy = y; yy < y + run && square; ++yy) {
                    for (int xx = x0; xx < x; ++xx) {
                        const Rgb p = s.at(xx, yy);
                        if (!black_or_white(p)) {
                            square = false;
                            break;
                        }
                        // The pixel is already known to be black or white, so red alone tells
                        // which.
                        dark += p.r == 0 ? 1 : 0;
                    }
                }
                // A plain white panel has no dark pixel and a plain black one has run * run of
                // them; for a side of 200, anything from 1 to 39999 passes.
                if (square && dark > 0 && dark < run * run) return run;
            }
            run = 0;
        }
    }
    return std::nullopt;
}

// What zbarimg reads from the picture; empty when it finds no code.
std::string decoded(const fs::path& picture) {
    std::string out;
    // If the pipe cannot be opened the text stays empty, the same answer as for a picture without
    // a code. A line longer than the buffer arrives in pieces and is joined again.
    if (FILE* pipe = ::popen(("zbarimg -q --raw " + picture.string() + " 2>/dev/null").c_str(), "r")) {
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
        ::pclose(pipe);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

// Gives each row as "key status". A catalogue that cannot be opened or queried gives an empty
// list, which the caller's row count then reports.
std::vector<std::string> delivery_rows(const fs::path& catalogue) {
    std::vector<std::string> rows;
    sqlite3* db = nullptr;
    // Read-only mode does not create a missing file, so looking cannot produce the catalogue it is
    // looking for.
    if (sqlite3_open_v2(catalogue.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        // SQLite usually hands out a handle even when opening fails, and it has to be closed all
        // the same; closing null does nothing.
        sqlite3_close(db);
        return rows;
    }
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT session_key, status FROM delivery_queue", -1, &st, nullptr) == SQLITE_OK) {
        while (sqlite3_step(st) == SQLITE_ROW) {
            rows.push_back(std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))) + " " +
                           reinterpret_cast<const char*>(sqlite3_column_text(st, 1)));
        }
    }
    // The statement goes first, because sqlite3_close refuses a connection that still has one.
    // When preparing failed the pointer is null, and finalizing that is harmless.
    sqlite3_finalize(st);
    sqlite3_close(db);
    return rows;
}

class DeliveryProgram : public kavelon_test::ProgramWindow {};

TEST_F(DeliveryProgram, ChosenFramesShowTheirQrCodeAndFinishLeavesOneHistoryRow) {
    if (!kavelon_test::find_program("tesseract")) GTEST_SKIP() << "tesseract is not installed";
    const fs::path tmp = dir_ / "tmp";
    const auto program = start_on_three_frames("en_US.UTF-8");
    ASSERT_TRUE(program->started());
    const Window window = await_window();
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(await_screen<bool>(window, kavelon_test::shows_the_frames)) << "the folder's frames never showed";

    kavelon_test::ScreenUser menus(display_, window, dir_ / "menus.pgm", kavelon_test::file_menu);
    std::optional<int> side;
    // The callback tells the menu helper whether its attempt worked: it waits up to 30 seconds for
    // the code and keeps its side. The assertion also guarantees that the side holds a value when
    // it is read below.
    ASSERT_TRUE(menus.send_all_from_menu([&] {
        side = await_screen<int>(window, qr_square, std::chrono::seconds(30));
        return side.has_value();
    })) << "no QR code appeared; the menus read:\n" << menus.shown();
    EXPECT_GE(*side, 160);
    EXPECT_LE(*side, 320);
    const fs::path shot = dir_ / "delivery.png";
    (void)std::system(
        ("DISPLAY=" + *xvfb_->display() + " import -window root " + shot.string() + " 2>/dev/null").c_str());
    // A phone's camera needs the code's light margin: the screen as it is
    // reads, with no border added.
    const std::string read = decoded(shot);
    // A missing screenshot or an unreadable code both leave the text empty and fail here. Only the
    // fixed parts of the link are compared, as address and token differ between runs.
    EXPECT_TRUE(read.starts_with("http://") && read.find("/pair?token=") != std::string::npos)
        << "read: " << read;

    chord({}, XK_Escape);  // closes the topmost window: Finish
    // The wait ends when the probe returns a value, so the probe is turned round: nothing while a
    // code is still visible, true once none is found.
    const bool gone = await_screen<bool>(window, [](const Screen& s) {
                          return qr_square(s) ? std::nullopt : std::optional(true);
                      }).has_value();
    EXPECT_TRUE(gone) << "the window stayed open";
    // The program has to exit before the catalogue and the temporary folder are examined, so that
    // both show what it leaves behind.
    EXPECT_EQ(press_until_exit(*program, window, XK_q), 0);
    const auto rows = delivery_rows(dir_ / "data" / "cache.db");
    // Fatal, because the next line reads the first row. No device opened the link during the test,
    // so the session's status is still awaiting_pairing.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_TRUE(rows[0].ends_with(" awaiting_pairing")) << rows[0];
    for (const auto& e : fs::directory_iterator(tmp)) {
        EXPECT_FALSE(e.path().filename().string().starts_with("kavelon-delivery-")) << e.path();
    }
}

}  // namespace
