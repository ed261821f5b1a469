/*
 * Checks the filter that cleans a saved window-state file before ImGui reads it, and the loader
 * built on it. The first tests let a headless ImGui write real settings and demand that the filter
 * returns them unchanged, so it must follow the toolkit's own format. A table of damaged texts
 * then fixes what is dropped and what survives. The last tests load real files through a
 * registered handler, which fills a WindowGeometry, and read the captured log for the warnings. An
 * ImGui context has to exist before the handler is registered or settings are saved, so each test
 * has its HeadlessUi first.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <chrono>
#include <fstream>
#include <future>
#include <sstream>

#include "captured_log.hpp"
#include "kavelon_base/temp_dir.hpp"
#include "kavelon_domain/photo_key.hpp"
#include "kavelon_ui/headless.hpp"
#include "shell/window_state.hpp"
#include "shell/window_state_filter.hpp"

namespace {

namespace fs = std::filesystem;
using kavelon_desktop::filter_window_state;
using kavelon_desktop::WindowGeometry;

// Empty lines are left out, so a comparison through this function ignores blank lines that the
// filter removes but still sees every other change and the order.
std::vector<std::string> lines_of(std::string_view text) {
    std::vector<std::string> out;
    std::istringstream in{std::string(text)};
    for (std::string line; std::getline(in, line);) {
        if (!line.empty()) out.push_back(line);
    }
    return out;
}

// One frame of a window holding a table that can be resized, reordered,
// hidden and sorted, with one column hidden and one sorted descending.
void draw_table_window(int frame) {
    ImGui::SetNextWindowPos(ImVec2(30, 40));
    ImGui::SetNextWindowSize(ImVec2(300, 200));
    ImGui::Begin("Main window");
    const ImGuiTableFlags flags = ImGuiTableFlags_Resizable | ImGuiTableFlags_Reorderable |
                                  ImGuiTableFlags_Hideable | ImGuiTableFlags_Sortable;
    if (ImGui::BeginTable("photos", 4, flags)) {
        ImGui::TableSetupColumn("a", ImGuiTableColumnFlags_WidthFixed, 50);
        ImGui::TableSetupColumn("b", ImGuiTableColumnFlags_WidthStretch | ImGuiTableColumnFlags_DefaultSort);
        ImGui::TableSetupColumn("c", ImGuiTableColumnFlags_WidthFixed, 30);
        ImGui::TableSetupColumn("d", ImGuiTableColumnFlags_WidthStretch);
        ImGui::TableHeadersRow();
        // The change is made once, in the second frame, and the later frames keep it as table
        // state. The last argument replaces the current sort instead of adding to it, so column 1
        // ends as the only sorted one.
        if (frame == 1) {
            ImGui::TableSetColumnEnabled(2, false);
            ImGui::TableSetColumnSortDirection(1, ImGuiSortDirection_Descending, false);
        }
        ImGui::EndTable();
    }
    ImGui::End();
}

TEST(WindowStateFilter, KeepsEverythingTheToolkitAndTheShellWrite) {
    kavelon_ui::HeadlessUi ui;
    // The negative x is deliberate input: a window may lie partly off the screen, and the filter
    // must let that through.
    WindowGeometry geometry{std::pair(900, 700), std::pair(-20, 35), true};
    kavelon_desktop::register_window_state_handler(&geometry);
    for (int frame = 0; frame < 4; ++frame) {
        ui.set_time(frame / 60.0);
        ui.frame([&] { draw_table_window(frame); });
    }
    std::size_t size = 0;
    // ImGui returns a pointer into a buffer of its own, which a later save overwrites, so the text
    // is copied.
    const std::string saved(ImGui::SaveIniSettingsToMemory(&size));
    // These three make sure that the text holds a hidden column, a descending sort and the shell's
    // own section. Without them the comparison below could pass on settings that never exercise
    // those forms.
    ASSERT_NE(saved.find("Visible=0"), std::string::npos) << saved;
    ASSERT_NE(saved.find("Sort=0^"), std::string::npos) << saved;
    ASSERT_NE(saved.find("[Kavelon][Window]"), std::string::npos) << saved;

    const auto kept = filter_window_state(saved);
    EXPECT_FALSE(kept.dropped);
    EXPECT_EQ(lines_of(kept.text), lines_of(saved));
}

// Columns hidden from the first frame on: the toolkit saves the sizes it
// has not set yet as -1.
TEST(WindowStateFilter, KeepsTheSizesOfColumnsNeverShown) {
    kavelon_ui::HeadlessUi ui;
    for (int frame = 0; frame < 3; ++frame) {
        ui.set_time(frame / 60.0);
        ui.frame([] {
            ImGui::Begin("Hidden columns");
            const ImGuiTableFlags flags =
                ImGuiTableFlags_Resizable | ImGuiTableFlags_Reorderable | ImGuiTableFlags_Hideable;
            if (ImGui::BeginTable("hidden", 4, flags)) {
                ImGui::TableSetupColumn("a", ImGuiTableColumnFlags_WidthStretch);
                // A stretched column saves a weight and a fixed one a width, so hiding "b" and "c"
                // from the start covers both kinds of unset size.
                ImGui::TableSetupColumn("b", ImGuiTableColumnFlags_WidthStretch | ImGuiTableColumnFlags_DefaultHide);
                ImGui::TableSetupColumn("c", ImGuiTableColumnFlags_WidthFixed | ImGuiTableColumnFlags_DefaultHide);
                ImGui::TableSetupColumn("d", ImGuiTableColumnFlags_WidthFixed, 40);
                ImGui::TableHeadersRow();
                ImGui::EndTable();
            }
            ImGui::End();
        });
    }
    std::size_t size = 0;
    const std::string saved(ImGui::SaveIniSettingsToMemory(&size));
    // Proves that the toolkit really wrote the unset weight; -1 is accepted here, while the
    // damaged cases below include -0.5 and a width of -2, which are not.
    ASSERT_NE(saved.find("Weight=-1.0000"), std::string::npos) << saved;
    const auto kept = filter_window_state(saved);
    EXPECT_FALSE(kept.dropped) << saved;
    EXPECT_EQ(lines_of(kept.text), lines_of(saved));
}

// One damaged text and exactly what the filter must leave of it; the name shows up in the failure
// message.
struct FilterCase {
    const char* name;
    std::string file;
    std::string kept;
};

TEST(WindowStateFilter, DropsWhatTheToolkitCouldNotTakeAndKeepsTheRest) {
    // A sound section that several cases put after the damage, to show that the filter picks up
    // again at the next good header.
    const std::string shell = "[Kavelon][Window]\nSize=900,700\n";
    // A bad header takes its lines with it, while a good header stays even when none of its lines
    // do. Column numbers start at 0, so with a count of 3 column 2 is kept and column 3 dropped,
    // and Order=3 falls as well. A line is kept or dropped whole: "Weight=1.0000 Visible=2" goes
    // although its weight is good. 2147483648 is one more than a 32-bit int can hold.
    const FilterCase cases[] = {
        {"negative column count", "[Table][0x00000001,-5]\nColumn 0  Width=5\n" + shell, shell},
        {"huge column count", "[Table][0x00000001,100000000]\n" + shell, shell},
        {"more columns than a table can have", "[Table][0x00000001,65]\n", ""},
        {"column beyond the count", "[Table][0x00000001,3]\nColumn 2  Width=5\nColumn 3  Width=5\n",
         "[Table][0x00000001,3]\nColumn 2  Width=5\n"},
        {"order beyond the count", "[Table][0x00000001,3]\nColumn 0  Order=3\nColumn 1  Order=-1\n",
         "[Table][0x00000001,3]\n"},
        {"sort beyond the count or without a direction",
         "[Table][0x00000001,2]\nColumn 0  Sort=2v\nColumn 0  Sort=0\nColumn 1  Sort=1^\n",
         "[Table][0x00000001,2]\nColumn 1  Sort=1^\n"},
        {"widths that fit no int, weights that are no number",
         "[Table][0x00000001,2]\nColumn 0  Width=2147483648\nColumn 0  Width=-2\nColumn 1  Weight=nan\n"
         "Column 1  Weight=-0.5000\nColumn 1  Weight=1.0000 Visible=2\nRefScale=inf\nRefScale=13\n",
         "[Table][0x00000001,2]\nRefScale=13\n"},
        {"table name not as the toolkit writes it", "[Table][0x1,2]\nColumn 0  Width=5\n[Table][0x00000001,2x]\n",
         ""},
        {"window place and size beyond 16 bits",
         "[Window][Main]\nPos=40000,0\nSize=-5,10\nSize=1,99999999999999999999\nCollapsed=3\nPos=-30,20\n",
         "[Window][Main]\nPos=-30,20\n"},
        {"window names with control bytes", std::string("[Window][a\x01]\nPos=1,1\n[Window][]\nPos=1,1\n"), ""},
        {"shell geometry out of range",
         "[Kavelon][Window]\nSize=0,700\nSize=900,-1\nPos=1,2147483648\nMaximized=2\nMaximized=1\n",
         "[Kavelon][Window]\nMaximized=1\n"},
        {"other sections, comments and lines outside any section",
         "stray\n; comment\n[Docking][Data]\nDockSpace ID=0x1\n[Kavelon][Other]\nSize=1,1\n" + shell, shell},
        {"header the toolkit reads differently", "[Window]x[Main]\nPos=1,1\n[Win]dow][Main]\nPos=1,1\n", ""},
        {"numbers with signs or spaces the toolkit writes none of",
         "[Kavelon][Window]\nSize=+900,700\nSize= 900,700\nSize=900,700 \nPos=0x10,0\n", "[Kavelon][Window]\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto kept = filter_window_state(c.file);
        EXPECT_TRUE(kept.dropped);
        EXPECT_EQ(kept.text, c.kept);
    }
    // Blank lines and CRLF line ends are tidied away without counting as a loss: the text comes
    // back as plain LF lines and dropped stays false.
    for (const std::string& sound : {std::string(), "\n\n" + shell + "\n", std::string("[Kavelon][Window]\r\nSize=900,700\r\n")}) {
        const auto kept = filter_window_state(sound);
        EXPECT_FALSE(kept.dropped);
        EXPECT_EQ(kept.text, sound.empty() ? "" : shell);
    }
}

class WindowStateLoad : public kavelon_test::CapturedLog {
protected:
    void SetUp() override {
        // The base class sets up the log capture first. The members are already built at this
        // point, so the ImGui context exists and the address of geometry holds for the whole test.
        CapturedLog::SetUp();
        kavelon_desktop::register_window_state_handler(&geometry);
    }

    kavelon_base::TempDir dir;
    // Uses dir, so it has to stay declared after it. The file itself does not exist until a test
    // makes it.
    fs::path file = dir / "window-state.ini";
    kavelon_ui::HeadlessUi ui;
    WindowGeometry geometry;
};

TEST_F(WindowStateLoad, DamagedFileLoadsItsSoundPartWithAWarning) {
    // The stream is a temporary that closes at the end of the statement, so the text is on disk
    // before the load.
    std::ofstream(file) << "[Table][0x00000001,-5]\nColumn 0  Width=5\n[Table][0x00000002,100000000]\n"
                           "[Kavelon][Window]\nSize=900,700\nPos=10,20\nMaximized=1\n";
    kavelon_desktop::load_window_state(file);
    EXPECT_EQ(geometry, (WindowGeometry{std::pair(900, 700), std::pair(10, 20), true}));
    // Ids 1 and 2 are the two table headers in the file; null means that neither reached ImGui's
    // settings.
    EXPECT_EQ(ImGui::TableSettingsFindByID(1), nullptr);
    EXPECT_EQ(ImGui::TableSettingsFindByID(2), nullptr);
    const std::string log = printed();
    // The warning names the file by its token, and the next check makes sure that the folder's
    // real path is not printed.
    EXPECT_NE(log.find(kavelon_domain::photo_key::path_token(file)), std::string::npos) << log;
    EXPECT_EQ(log.find(dir.path().string()), std::string::npos) << log;
    // A sound file loads without a word.
    std::ofstream(file) << "[Kavelon][Window]\nSize=800,600\n";
    kavelon_desktop::load_window_state(file);
    EXPECT_EQ(geometry.size, std::pair(800, 600));
    // The captured text is the same as after the first load, so the second one logged nothing.
    EXPECT_EQ(printed(), log);
}

TEST_F(WindowStateLoad, UnreadableFileOpensWithDefaultsAndAWarning) {
    // First a directory stands where the file should be, then a FIFO; neither can be read as a
    // settings file.
    fs::create_directory(file);
    kavelon_desktop::load_window_state(file);
    fs::remove(file);
    ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
    // Opening a FIFO for reading normally blocks until a writer appears, so the load runs on a
    // second thread where a hang can be noticed.
    auto loading = std::async(std::launch::async, [&] { kavelon_desktop::load_window_state(file); });
    // After 20 s the test is marked as failed and the write end is opened, which releases a
    // blocked reader. Otherwise the wait, and the future's destructor too, would hang the whole
    // test program.
    if (loading.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        ADD_FAILURE() << "the start waits for a writer on the FIFO";
        ::close(::open(file.c_str(), O_WRONLY | O_NONBLOCK));
        loading.wait();
    }
    EXPECT_EQ(geometry, WindowGeometry{});
    const std::string log = printed();
    const std::string token = kavelon_domain::photo_key::path_token(file);
    const auto first = log.find(token);
    ASSERT_NE(first, std::string::npos) << log;
    // The search goes on behind the first hit, so the token must appear twice, matching the two
    // loads.
    EXPECT_NE(log.find(token, first + token.size()), std::string::npos) << log;
}

}  // namespace
