/*
 * Pins down the self-test's report: its JSON and text forms, the recorder that collects the steps,
 * and the final stage that prints, saves and turns the verdict into an exit status. Most
 * expectations are complete strings, so a changed space or escape shows up. A hand-filled report
 * with fixed times and platform serves several tests, which keeps their results independent of the
 * clock and the build. Tests that write files use temporary folders, and the environment tests
 * restore the variable they change.
 */
#include "kavelon_desktop/self_test.hpp"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>

#include "kavelon_base/temp_dir.hpp"

namespace {

using kavelon_desktop::json_string;
using kavelon_desktop::Recorder;
using kavelon_desktop::SelfTestReport;
using kavelon_desktop::SelfTestStep;
using kavelon_desktop::StepResult;

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// A small run as the recorder would leave it: one passed step with a
// Cyrillic description, one failed step whose detail needs escaping.
SelfTestReport recorded_run() {
    SelfTestReport r;
    r.version = "1.507.0";
    r.release = false;
    r.platform = "linux-x86_64";
    r.passed = false;
    r.total_ms = 42;
    r.steps.push_back({"construct", "Проверка: запуск приложения", true, 3, ""});
    // The spaces after \x01 and \x7f also end those escapes, because a hex escape takes in as many
    // hex digits as follow it.
    r.steps.push_back({"pipeline-exif", "Check: read EXIF", false, 17, "say \"hi\" C:\\tmp\tx\x01 \x7f ё"});
    return r;
}

TEST(SelfTestReport, JsonFormByteForByte) {
    const std::string expected =
        "{\n"
        "  \"version\": \"1.507.0\",\n"
        "  \"platform\": \"linux-x86_64\",\n"
        "  \"release\": false,\n"
        "  \"passed\": false,\n"
        "  \"total_ms\": 42,\n"
        "  \"steps\": [\n"
        "    {\n"
        "      \"id\": \"construct\",\n"
        "      \"description\": \"Проверка: запуск приложения\",\n"
        "      \"passed\": true,\n"
        "      \"elapsed_ms\": 3,\n"
        "      \"detail\": \"\"\n"
        "    },\n"
        "    {\n"
        "      \"id\": \"pipeline-exif\",\n"
        "      \"description\": \"Check: read EXIF\",\n"
        "      \"passed\": false,\n"
        "      \"elapsed_ms\": 17,\n"
        "      \"detail\": \"say \\\"hi\\\" C:\\\\tmp\\tx\\u0001 \x7f ё\"\n"
        "    }\n"
        "  ]\n"
        "}\n";
    EXPECT_EQ(recorded_run().as_json(), expected);
}

// The text form escapes nothing: the detail goes out raw on its own line, indented by six spaces,
// and the step with an empty detail gets no such line.
TEST(SelfTestReport, TextFormByteForByte) {
    const std::string expected =
        "Kavelon self-test 1.507.0\n"
        "platform: linux-x86_64\n"
        "build: debug\n"
        "result: FAIL (1/2 steps passed, 42 ms)\n"
        "\n"
        "[ ok ] construct (3 ms) \xE2\x80\x94 Проверка: запуск приложения\n"
        "[FAIL] pipeline-exif (17 ms) \xE2\x80\x94 Check: read EXIF\n"
        "      say \"hi\" C:\\tmp\tx\x01 \x7f ё\n";
    EXPECT_EQ(recorded_run().as_text(), expected);
}

TEST(SelfTestReport, EmptyReportForms) {
    SelfTestReport r = SelfTestReport::of_this_build({}, 5);
    // These two fields normally depend on the build, so they are overwritten to make the expected
    // strings the same everywhere.
    r.release = true;
    r.platform = "linux-x86_64";
    // With no steps there is no failed one, so an empty run counts as passed.
    EXPECT_TRUE(r.passed);
    EXPECT_EQ(r.as_json(),
              "{\n  \"version\": \"1.507.0\",\n  \"platform\": \"linux-x86_64\",\n  \"release\": true,\n"
              "  \"passed\": true,\n  \"total_ms\": 5,\n  \"steps\": [\n  ]\n}\n");
    EXPECT_EQ(r.as_text(),
              "Kavelon self-test 1.507.0\nplatform: linux-x86_64\nbuild: release\n"
              "result: PASS (0/0 steps passed, 5 ms)\n\n");
}

TEST(SelfTestReport, PassedStepWithDetailPrintsIt) {
    SelfTestReport r = SelfTestReport::of_this_build({{"window-scroll", "Проверка", true, 0, "120 frames"}}, 0);
    EXPECT_TRUE(r.passed);
    // The detail line is not reserved for failures: a passed step can use it for a measurement
    // such as the frame count here.
    EXPECT_NE(r.as_text().find("[ ok ] window-scroll (0 ms) \xE2\x80\x94 Проверка\n      120 frames\n"),
              std::string::npos);
}

// One failed step out of two is enough to turn the whole verdict; the caller passes steps and
// total time, and the verdict is derived from them.
TEST(SelfTestReport, OfThisBuildFailsWhenAnyStepFailed) {
    const auto r = SelfTestReport::of_this_build({{"a", "", true, 0, ""}, {"b", "", false, 0, "x"}}, 0);
    EXPECT_FALSE(r.passed);
    EXPECT_EQ(r.version, "1.507.0");
    EXPECT_EQ(r.platform, kavelon_desktop::build_platform());
#if defined(__linux__) && defined(__x86_64__)
    // The literal name is checked only where the compiler confirms the platform; elsewhere the
    // comparison with build_platform has to do.
    EXPECT_EQ(r.platform, "linux-x86_64");
#endif
}

TEST(JsonString, Escapes) {
    struct Case {
        // A view carries its own length, which the NUL case needs: built from the bare literal, it
        // would end before its first byte.
        std::string_view in;
        std::string_view out;
    };
    const Case cases[] = {
        {"", "\"\""},
        {"\"", "\"\\\"\""},
        {"\\", "\"\\\\\""},
        {"\n\r\t", "\"\\n\\r\\t\""},
        {std::string_view("\x00", 1), "\"\\u0000\""},
        {"\x1f\x0b", "\"\\u001f\\u000b\""},
        // Backspace and form feed have no short escapes in the report.
        {"\b\f", "\"\\u0008\\u000c\""},
        // Invalid UTF-8 becomes U+FFFD so the file stays valid JSON.
        {"a\xff", "\"a\xEF\xBF\xBD\""},
        {"\x7f", "\"\x7f\""},
        {"Кадр \xE2\x80\x94 /", "\"Кадр \xE2\x80\x94 /\""},
    };
    for (const auto& c : cases) EXPECT_EQ(json_string(c.in), c.out) << c.in;
}

TEST(ElapsedMs, TruncatesAndNeverGoesNegative) {
    using namespace std::chrono;
    // The starting point is arbitrary, as only differences count. 1,999,999 ns is just under 2 ms
    // and gives 1, not a rounded 2, and an end 5 ms before the start gives 0.
    const steady_clock::time_point t{seconds(100)};
    EXPECT_EQ(kavelon_desktop::elapsed_ms(t, t + nanoseconds(1'999'999)), 1u);
    EXPECT_EQ(kavelon_desktop::elapsed_ms(t, t + seconds(2) + milliseconds(5)), 2005u);
    EXPECT_EQ(kavelon_desktop::elapsed_ms(t + milliseconds(5), t), 0u);
}

TEST(Recorder, RecordsVerdictsInOrderAndGoesOnAfterFailure) {
    Recorder recorder;
    // Set by the first step and read by the third, as the real steps hand results on through
    // captured references. It works because step() calls the body before it returns, not later.
    std::optional<int> carried;
    recorder.step("first", "one", [&]() -> StepResult {
        carried = 7;
        return {};
    });
    // The error text becomes the step's detail, and the failure must not keep the third step from
    // running.
    recorder.step("second", "two", []() -> StepResult { return std::unexpected(std::string("broke")); });
    recorder.step("third", "three", [&]() -> StepResult {
        if (carried != 7) return std::unexpected(std::string("nothing carried"));
        return {};
    });
    // Taking the steps empties the recorder, which the last check of this test confirms.
    const auto steps = recorder.take_steps();
    ASSERT_EQ(steps.size(), 3u);
    EXPECT_EQ(steps[0].id, "first");
    EXPECT_TRUE(steps[0].passed);
    EXPECT_EQ(steps[0].detail, "");
    EXPECT_EQ(steps[1].description, "two");
    EXPECT_FALSE(steps[1].passed);
    EXPECT_EQ(steps[1].detail, "broke");
    EXPECT_TRUE(steps[2].passed);
    EXPECT_TRUE(recorder.steps().empty());
}

TEST(FinishSelfTest, PrintsWritesBothFilesAndReturnsVerdict) {
    kavelon_base::TempDir tmp;
    // Neither level exists yet, so the first pass has to create both. The second pass finds the
    // folder and files in place and must replace the content rather than append to it.
    const auto dir = tmp / "not" / "there";
    for (const bool passed : {true, false}) {
        SelfTestReport r = recorded_run();
        // The flag is set against the recorded steps, one of which failed: the exit status follows
        // the flag and is not worked out again from the steps.
        r.passed = passed;
        std::ostringstream out, err;
        EXPECT_EQ(kavelon_desktop::finish_self_test(r, "self-test-report", dir, out, err), passed ? 0 : 1);
        EXPECT_EQ(out.str(), r.as_text());
        EXPECT_EQ(read_file(dir / "self-test-report.txt"), r.as_text());
        EXPECT_EQ(read_file(dir / "self-test-report.json"), r.as_json());
        // The notices about saved files go to the error stream, so standard output holds the
        // report and nothing else.
        EXPECT_EQ(err.str(), "Kavelon: отчёт записан: " + (dir / "self-test-report.txt").string() +
                                 "\nKavelon: отчёт записан: " + (dir / "self-test-report.json").string() + "\n");
    }
}

TEST(FinishSelfTest, UnwritableFolderIsReportedAndVerdictKept) {
    kavelon_base::TempDir tmp;
    const auto blocker = tmp / "file";
    std::ofstream(blocker) << "x";
    // The parent is a regular file, so creating the folder fails for any user, even one who
    // bypasses permission bits.
    const auto dir = blocker / "reports";
    std::ostringstream out, err;
    SelfTestReport r = SelfTestReport::of_this_build({}, 0);
    // The result is still 0: a report that cannot be saved does not turn a passed run into a
    // failed one, and the text is printed all the same.
    EXPECT_EQ(kavelon_desktop::finish_self_test(r, "window-self-test-report", dir, out, err), 0);
    EXPECT_EQ(out.str(), r.as_text());
    const std::string e = err.str();
    // Just the start of the message is compared, because the reason after the colon is worded by
    // the system.
    EXPECT_EQ(e.rfind("Kavelon: не удалось создать каталог отчёта " + dir.string() + ": ", 0), 0u) << e;
    EXPECT_NE(e.find("Kavelon: не удалось записать " + (dir / "window-self-test-report.txt").string()),
              std::string::npos);
    // A failure on the text file must not stop the attempt at the JSON file, so both are named in
    // the messages.
    EXPECT_NE(e.find("Kavelon: не удалось записать " + (dir / "window-self-test-report.json").string()),
              std::string::npos);
    EXPECT_EQ(e.find("отчёт записан"), std::string::npos);
}

// Saves KAVELON_SELF_TEST_DIR before a test and restores it afterwards, so the test body may set
// or unset it freely.
class ReportDirEnv : public ::testing::Test {
protected:
    void SetUp() override {
        if (const char* v = std::getenv("KAVELON_SELF_TEST_DIR")) saved_ = v;
    }
    void TearDown() override {
        if (saved_) ::setenv("KAVELON_SELF_TEST_DIR", saved_->c_str(), 1);
        else ::unsetenv("KAVELON_SELF_TEST_DIR");
    }
    // No value means the variable was unset, which TearDown restores with unsetenv; a saved empty
    // string is set again as empty.
    std::optional<std::string> saved_;
};

TEST_F(ReportDirEnv, EmptyOrUnsetMeansWorkingFolder) {
    ::unsetenv("KAVELON_SELF_TEST_DIR");
    EXPECT_EQ(kavelon_desktop::self_test_report_dir(), ".");
    ::setenv("KAVELON_SELF_TEST_DIR", "", 1);
    EXPECT_EQ(kavelon_desktop::self_test_report_dir(), ".");
    ::setenv("KAVELON_SELF_TEST_DIR", "/tmp/reports here", 1);
    // The value is used as it stands, with the space in it and without a check that the folder
    // exists.
    EXPECT_EQ(kavelon_desktop::self_test_report_dir(), "/tmp/reports here");
}

}  // namespace
