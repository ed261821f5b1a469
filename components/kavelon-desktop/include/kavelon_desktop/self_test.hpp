#pragma once
// The self-test report shared by the headless and the window self-test: the
// step records, the recorder that times each check, the text and JSON
// forms, and the finishing that prints, writes and picks the exit status.

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kavelon_desktop {

struct SelfTestStep {
    std::string_view id;  // fixed identifier, e.g. "construct"
    std::string description;
    bool passed = false;
    std::uint64_t elapsed_ms = 0;
    std::string detail;  // failure text or extra information

    friend bool operator==(const SelfTestStep&, const SelfTestStep&) = default;
};

struct SelfTestReport {
    std::string_view version;
    bool release = false;
    std::string platform;
    bool passed = true;
    std::uint64_t total_ms = 0;
    std::vector<SelfTestStep> steps;

    // Version, build kind and platform of this program, `passed` from the
    // steps.
    static SelfTestReport of_this_build(std::vector<SelfTestStep> steps, std::uint64_t total_ms);

    std::string as_json() const;
    std::string as_text() const;
};

// "linux-x86_64" and the like, as the build target names them.
std::string_view build_platform();
// True for an optimised release build.
bool is_release_build();

// The JSON string literal of `text`, quotes included; invalid UTF-8 is
// written as U+FFFD so the report always parses.
std::string json_string(std::string_view text);

// Whole milliseconds from `start` to `end`; 0 when `end` is earlier.
std::uint64_t elapsed_ms(std::chrono::steady_clock::time_point start,
                         std::chrono::steady_clock::time_point end);

// A check: success, or the failure text.
using StepResult = std::expected<void, std::string>;

class Recorder {
public:
    // Runs `check` on the monotonic clock and appends one step: passed with
    // an empty detail, or failed with the check's text.
    void step(std::string_view id, std::string description, const std::function<StepResult()>& check);

    const std::vector<SelfTestStep>& steps() const { return steps_; }
    // The report takes the steps over; the recorder is empty afterwards.
    std::vector<SelfTestStep> take_steps() { return std::move(steps_); }

private:
    std::vector<SelfTestStep> steps_;
};

inline constexpr std::string_view HEADLESS_REPORT_STEM = "self-test-report";
inline constexpr std::string_view WINDOW_REPORT_STEM = "window-self-test-report";

// KAVELON_SELF_TEST_DIR when set and not empty, else ".".
std::filesystem::path self_test_report_dir();

// Prints the text form on `out`, writes "<stem>.txt" and "<stem>.json" into
// `dir` (creating it), reports each file on `err`; 0 when the report passed,
// else 1, whatever happened to the files.
int finish_self_test(const SelfTestReport& report, std::string_view stem, const std::filesystem::path& dir,
                     std::ostream& out, std::ostream& err);
// The same into self_test_report_dir(), on standard output and error.
int finish_self_test(const SelfTestReport& report, std::string_view stem);

namespace self_test {

// The headless scenario over `images`, then the image pipeline checks on
// the fixtures of the source tree.
SelfTestReport run(std::span<const std::filesystem::path> images);

}  // namespace self_test

// The "--self-test" mode: chooses the images, runs the scenario and the
// image pipeline checks, finishes the report. `args` includes the program
// name. Returns the exit status.
int run_headless_self_test(std::span<const std::string> args);

}  // namespace kavelon_desktop
