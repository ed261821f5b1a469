/*
 * Runs the headless self-test in-process and compares its reports with texts built from one table
 * of steps. The first test goes through the command-line entry with its environment redirected to
 * a temporary folder, then compares standard output and both report files after their times are
 * masked. The parameterised test calls the run directly with zero, one or five images and checks
 * the verdict and detail of each scenario step. Both rely on STEPS being in report order.
 */
#include "kavelon_desktop/self_test.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>

#include "kavelon_base/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Sets an environment variable for one scope and puts the earlier state back at its end, so later
// tests in the same process see what they would have seen. The name is kept as a pointer and must
// outlive the object; string literals do.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        // The old value is copied before setenv runs, since the pointer from getenv may not
        // survive the change.
        if (const char* v = std::getenv(name)) saved_ = v;
        ::setenv(name, value.c_str(), 1);
    }
    // A variable that was unset is removed again instead of being left empty, which code reading
    // it could tell apart.
    ~ScopedEnv() {
        if (saved_) ::setenv(name_, saved_->c_str(), 1);
        else ::unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> saved_;
};

// Times vary from run to run; everything else must match to the byte. Each
// number right before " ms)" or right after "_ms\": " becomes "_".
std::string without_times(const std::string& report) {
    std::string out;
    for (std::size_t i = 0; i < report.size();) {
        // The cast matters because the report holds Cyrillic bytes, which can be negative as char
        // and are then not valid input for isdigit.
        std::size_t end = i;
        while (end < report.size() && std::isdigit(static_cast<unsigned char>(report[end]))) ++end;
        // The text form is recognised by what follows the number and the JSON form by what was
        // already written: "(42 ms)" becomes "(_ ms)", while the 507 in "1.507.0" matches neither
        // and stays.
        const bool timed = end > i && (report.compare(end, 4, " ms)") == 0 || out.ends_with("_ms\": "));
        // With no digit at i the run is empty, so one character is copied; otherwise the whole run
        // is taken at once, and its last digits are never tested as a number of their own.
        out += timed ? std::string("_") : report.substr(i, std::max(end - i, std::size_t{1}));
        i = std::max(end, i + 1);
    }
    return out;
}

struct Described {
    const char* id;
    const char* description;
};

// The order of the report; the mode runs in the default language.
constexpr Described STEPS[] = {
    {"construct", "Проверка: запуск приложения"},
    {"install-gallery", "Проверка: галерея установлена"},
    {"select-frames", "Проверка: выбор 2–4 кадров"},
    {"start-comparison", "Проверка: вход в сравнение"},
    {"sync-crop", "Проверка: синхронное кадрирование"},
    {"sync-edit", "Проверка: синхронная правка"},
    {"mark-reject", "Проверка: метка «неудачный»"},
    {"review-deletion", "Проверка: окно подтверждения удаления"},
    {"create-tag", "Проверка: создание тега"},
    {"escape-closes-review", "Проверка: Escape закрывает верхнее окно"},
    {"pipeline-write", "Проверка: запись тестового изображения"},
    {"pipeline-decode", "Проверка: декодирование изображения"},
    {"pipeline-preview", "Проверка: кэш превью (WebP)"},
    {"pipeline-recipe", "Проверка: применение правок"},
    {"pipeline-export", "Проверка: экспорт изображения"},
    {"pipeline-exif", "Проверка: чтение EXIF"},
};

// The count 16/16 is spelled out here, so a change to the number of rows in STEPS needs a change
// in this line too.
std::string expected_text() {
    std::string out = "Kavelon self-test 1.507.0\nplatform: linux-x86_64\nbuild: ";
    out += kavelon_desktop::is_release_build() ? "release" : "debug";
    out += "\nresult: PASS (16/16 steps passed, _ ms)\n\n";
    for (const Described& step : STEPS) out += std::string("[ ok ] ") + step.id + " (_ ms) — " + step.description + "\n";
    return out;
}

std::string expected_json() {
    std::string out = "{\n  \"version\": \"1.507.0\",\n  \"platform\": \"linux-x86_64\",\n  \"release\": ";
    out += kavelon_desktop::is_release_build() ? "true" : "false";
    out += ",\n  \"passed\": true,\n  \"total_ms\": _,\n  \"steps\": [\n";
    for (std::size_t i = 0; i < std::size(STEPS); ++i) {
        // A comma follows each object but the last, as JSON allows no trailing one: with 16 steps,
        // index 15 gets a bare newline.
        out += std::string("    {\n      \"id\": \"") + STEPS[i].id + "\",\n      \"description\": \"" +
               STEPS[i].description + "\",\n      \"passed\": true,\n      \"elapsed_ms\": _,\n" +
               "      \"detail\": \"\"\n    }" + (i + 1 < std::size(STEPS) ? ",\n" : "\n");
    }
    return out + "  ]\n}\n";
}

TEST(HeadlessSelfTest, PassesOnTheFixturesWithBothReportForms) {
    kavelon_base::TempDir tmp;
    const fs::path reports = tmp / "reports";
    ScopedEnv dir("KAVELON_SELF_TEST_DIR", reports.string());
    // Temporary files of the run land in the same folder as the reports, so the count at the end
    // of the test catches leftovers.
    ScopedEnv work("TMPDIR", tmp.path().string());
    // This folder is never created, yet all steps are still expected to pass, so a missing folder
    // must not leave the run without images.
    ScopedEnv images("KAVELON_SELF_TEST_IMAGES", (tmp / "no-such-folder").string());

    const std::vector<std::string> args = {"kavelon", "--self-test"};
    testing::internal::CaptureStdout();
    const int status = kavelon_desktop::run_headless_self_test(args);
    const std::string printed = testing::internal::GetCapturedStdout();

    EXPECT_EQ(status, 0) << printed;
    const std::string text = read_file(reports / "self-test-report.txt");
    EXPECT_EQ(printed, text);
    EXPECT_EQ(without_times(text), expected_text());
    EXPECT_EQ(without_times(read_file(reports / "self-test-report.json")), expected_json());
    // Only the report folder is left in the temporary folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(tmp.path()), {}), 1);
}

// An expected failure, looked up by step id, so the order within a list of them does not matter.
struct Failure {
    const char* id;
    const char* detail;
};

// The name also becomes the suffix of the generated test name, so it must be unique and made of
// letters and digits.
struct ImageCase {
    const char* name;
    std::size_t images;
    std::vector<Failure> failures;  // every other scenario step passes
};

// GoogleTest finds this by argument-dependent lookup and prints the case by name instead of
// dumping its bytes.
void PrintTo(const ImageCase& c, std::ostream* os) { *os << c.name; }

class HeadlessScenario : public testing::TestWithParam<ImageCase> {};

TEST_P(HeadlessScenario, ReportsEachStepWithItsDetail) {
    kavelon_base::TempDir tmp;
    std::vector<fs::path> images;
    for (std::size_t i = 0; i < GetParam().images; ++i) {
        images.push_back(tmp / ("frame" + std::to_string(i) + ".jpg"));
        fs::copy_file(fs::path(KAVELON_FIXTURES_DIR) / "images" / "scene.jpg", images.back());
    }
    const auto report = kavelon_desktop::self_test::run(images);

    constexpr std::size_t scenario_steps = 10;
    // Stops here if the report is too short, because the code below indexes up to step 10.
    ASSERT_GT(report.steps.size(), scenario_steps);
    for (std::size_t i = 0; i < scenario_steps; ++i) {
        const auto& step = report.steps[i];
        EXPECT_EQ(step.id, STEPS[i].id);
        EXPECT_EQ(step.description, STEPS[i].description);
        const auto& failures = GetParam().failures;
        const auto failure = std::ranges::find(failures, step.id, &Failure::id);
        EXPECT_EQ(step.passed, failure == failures.end()) << step.id << ": " << step.detail;
        EXPECT_EQ(step.detail, failure == failures.end() ? "" : failure->detail) << step.id;
    }
    // The step right after the ten scenario steps must be the first pipeline one, so the pipeline
    // still runs when the scenario has failures.
    EXPECT_EQ(report.steps[scenario_steps].id, "pipeline-write");
    const bool all = GetParam().failures.empty();
    EXPECT_EQ(report.passed, all);
    EXPECT_EQ(kavelon_desktop::finish_self_test(report, "r", tmp / "out", std::cout, std::cerr), all ? 0 : 1);
}

constexpr Failure NO_COMPARISON[] = {{"start-comparison", "comparison did not start: None"},
                                     {"sync-crop", "no comparison session"},
                                     {"sync-edit", "no comparison session"}};

// Takes the list by value and appends the three comparison failures: "none" ends up with four
// expected failures, "one" with three.
std::vector<Failure> without_comparison(std::vector<Failure> more) {
    more.insert(more.end(), std::begin(NO_COMPARISON), std::end(NO_COMPARISON));
    return more;
}

// With five images only the first two are compared, and both take the
// crop and the edit.
INSTANTIATE_TEST_SUITE_P(
    Images, HeadlessScenario,
    testing::Values(ImageCase{"none", 0, without_comparison({{"install-gallery", "no preview fixtures were supplied"}})},
                    ImageCase{"one", 1, without_comparison({})}, ImageCase{"five", 5, {}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
