// The program's window self-test as a user runs it: in a private X server
// over a folder of generated images, and without any display.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

#include <fmt/format.h>

#include "kavelon_base/temp_dir.hpp"
#include "self_test/codec.hpp"
#include "spawned_program.hpp"
#include "xvfb.hpp"

namespace {

namespace fs = std::filesystem;

// The defaults matter: looking up an id that the report lacks creates an entry that reads as
// failed.
struct Reported {
    bool passed = false;
    std::string detail;
};

// A file that cannot be opened gives an empty string, which parses to no steps, so a missing
// report fails the checks on the steps.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The steps of a text report by id: the mark and the indented detail line.
std::map<std::string, Reported> report_steps(const std::string& text) {
    std::map<std::string, Reported> steps;
    std::istringstream in(text);
    std::string line;
    Reported* last = nullptr;
    while (std::getline(in, line)) {
        // Detail lines belong to the step above them. With several in a row the last one wins, and
        // one before the first step is skipped.
        if (line.starts_with("      ") && last) {
            last->detail = line.substr(6);
        } else if (line.starts_with("[ ok ] ") || line.starts_with("[FAIL] ")) {
            // Both marks are 7 characters long with their space, so the id runs from index 7 to
            // the next space, or to the end of the line if there is none.
            const std::string id = line.substr(7, line.find(' ', 7) - 7);
            // Character 1 is a space in "[ ok ]" and F in "[FAIL]". Map entries keep their address
            // when others are added, so the pointer stays good for the detail line that follows.
            last = &(steps[id] = Reported{line[1] == ' ', ""});
        }
    }
    return steps;
}

class WindowSelfTestProgram : public testing::Test {
protected:
    // Runs the mode with these extra variables; its exit status.
    std::optional<int> run(std::vector<std::string> env) {
        // The folders are made before the run because the emptiness checks afterwards need them to
        // exist.
        for (const auto& [name, dir] : {std::pair{"HOME", home_}, {"TMPDIR", temp_}, {"KAVELON_SELF_TEST_DIR", reports_}}) {
            fs::create_directories(dir);
            env.push_back(std::string(name) + "=" + dir.string());
        }
        env.insert(env.end(), {"LANG=C", "KAVELON_LOG=warn"});
        kavelon_test::SpawnedProgram program({"--self-test-window", "--self-test-images", images_.string()}, env);
        EXPECT_TRUE(program.started());
        // Tests compare the optional directly with a number, so a run without an exit status
        // equals neither 0 nor 1 and fails.
        return program.wait(std::chrono::seconds(240));
    }
    std::string report() const { return read_file(reports_ / "window-self-test-report.txt"); }

    // Declared first, since the paths below are built from it in order of declaration.
    kavelon_base::TempDir dir_;
    fs::path images_ = dir_ / "images";
    fs::path home_ = dir_ / "home";
    fs::path temp_ = dir_ / "tmp";
    fs::path reports_ = dir_ / "reports";
};

TEST_F(WindowSelfTestProgram, OpensRendersAndScrollsSixtyImagesUnderXvfb) {
    if (!kavelon_test::find_program("Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
    kavelon_test::Xvfb xvfb;
    ASSERT_TRUE(xvfb.display()) << "Xvfb did not start";
    for (int i = 0; i < 60; ++i) {
        fs::create_directories(images_);
        // One grey level per image: the last is 59 * 4 = 236, which still fits a byte.
        std::vector<std::uint8_t> rgb(64 * 48 * 3, static_cast<std::uint8_t>(i * 4));
        ASSERT_TRUE(kavelon_desktop::self_test_codec::save(images_ / fmt::format("frame-{:02}.png", i), 64, 48, 3, rgb));
    }

    const auto status = run({"DISPLAY=" + *xvfb.display()});
    const std::string text = report();
    EXPECT_EQ(status, 0) << text;
    auto steps = report_steps(text);
    for (const char* id : {"window-open", "window-gallery", "window-render", "window-scroll"}) {
        EXPECT_TRUE(steps[id].passed) << id << ": " << steps[id].detail;
    }
    EXPECT_FALSE(steps["window-open"].detail.empty()) << "the renderer description";
    // Asked for 6 points in each of the last 80 frames, clamped to the content.
    const std::string& scroll = steps["window-scroll"].detail;
    int points = 0;
    ASSERT_EQ(std::sscanf(scroll.c_str(), "прокрутка: %d пт", &points), 1) << scroll;
    EXPECT_GT(points, 0);
    // 80 frames of 6 points each make 480; a short gallery may stop the scroll earlier.
    EXPECT_LE(points, 480);
    EXPECT_TRUE(fs::exists(reports_ / "window-self-test-report.json"));
    // The run kept to a data folder of its own and removed it.
    EXPECT_TRUE(fs::is_empty(home_)) << "the user's data folder was written";
    EXPECT_TRUE(fs::is_empty(temp_));
}

TEST_F(WindowSelfTestProgram, WithoutADisplayEveryStepFailsWithItsReason) {
    const auto status = run({});
    EXPECT_EQ(status, 1);
    auto steps = report_steps(report());
    // The count is fixed first, as the loop below would also pass over a report with steps left
    // out.
    ASSERT_EQ(steps.size(), 4u) << report();
    for (const auto& [id, step] : steps) EXPECT_FALSE(step.passed) << id;
    EXPECT_TRUE(steps["window-open"].detail.starts_with("не удалось открыть окно: ")) << steps["window-open"].detail;
    EXPECT_EQ(steps["window-gallery"].detail, "окно не открылось");
    EXPECT_EQ(steps["window-render"].detail, "отрисовано 0 кадров из 120");
    EXPECT_EQ(steps["window-scroll"].detail, "окно не открылось");
}

}  // namespace
