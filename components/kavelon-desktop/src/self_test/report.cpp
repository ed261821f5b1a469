/*
 * Times and records self-test steps, gathers them into a report and delivers it. Recorder::step
 * runs each check and keeps its outcome; of_this_build adds build details and the overall result.
 * finish_self_test prints the text form, writes text and JSON files, and turns the overall result
 * into an exit code.
 */
#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <system_error>

#include <fmt/format.h>

#include "kavelon_base/atomic_file.hpp"
#include "kavelon_desktop/native_options.hpp"
#include "kavelon_desktop/self_test.hpp"
#include "kavelon_base/utf8.hpp"

namespace kavelon_desktop {

std::string_view build_platform() {
#if defined(__linux__) && defined(__x86_64__)
    return "linux-x86_64";
#elif defined(__linux__) && defined(__aarch64__)
    return "linux-aarch64";
#elif defined(__linux__) && defined(__i386__)
    return "linux-x86";
#elif defined(__linux__)
    return "linux-unknown";
#else
    return "unknown-unknown";
#endif
}

// NDEBUG is what also switches off assert, so a build counts as release exactly when this source
// is compiled without assertions.
bool is_release_build() {
#ifdef NDEBUG
    return true;
#else
    return false;
#endif
}

SelfTestReport SelfTestReport::of_this_build(std::vector<SelfTestStep> steps, std::uint64_t total_ms) {
    SelfTestReport report;
    report.version = PROGRAM_VERSION;
    report.release = is_release_build();
    report.platform = std::string(build_platform());
    // The result is worked out before the steps are moved into the report. An empty list counts as
    // passed.
    report.passed = std::ranges::all_of(steps, &SelfTestStep::passed);
    report.total_ms = total_ms;
    report.steps = std::move(steps);
    return report;
}

// Returns the text with its surrounding quotes, ready to be put into JSON. Invalid UTF-8 is
// converted first. For example, a"b becomes "a\"b".
std::string json_string(std::string_view text) {
    static constexpr char HEX[] = "0123456789abcdef";
    const std::string valid = kavelon_base::is_valid_utf8(text) ? std::string(text) : kavelon_base::utf8_lossy(text);
    std::string out;
    out.reserve(valid.size() + 2);
    out += '"';
    for (const char ch : valid) {
        // Bytes of multi-byte UTF-8 characters can be negative as char; as unsigned values they
        // stay above 0x20 and are copied unchanged.
        const auto c = static_cast<unsigned char>(ch);
        switch (ch) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                // Every other control character, backspace and form feed
                // included, as a four-digit escape.
                if (c < 0x20) {
                    out += "\\u00";
                    out += HEX[c >> 4];
                    out += HEX[c & 0xF];
                } else {
                    out.push_back(ch);
                }
        }
    }
    out += '"';
    return out;
}

namespace {

std::string_view bool_text(bool value) { return value ? "true" : "false"; }

}  // namespace

std::string SelfTestReport::as_json() const {
    std::string out;
    // The value is written as it stands, so strings must go through json_string first, while
    // numbers and booleans are passed bare.
    auto put = [&out](std::string_view indent, std::string_view key, std::string_view value, bool comma) {
        fmt::format_to(std::back_inserter(out), "{}{}: {}{}\n", indent, json_string(key), value,
                       comma ? "," : "");
    };
    out += "{\n";
    put("  ", "version", json_string(version), true);
    put("  ", "platform", json_string(platform), true);
    put("  ", "release", bool_text(release), true);
    put("  ", "passed", bool_text(passed), true);
    put("  ", "total_ms", fmt::to_string(total_ms), true);
    out += "  " + json_string("steps") + ": [\n";
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const SelfTestStep& s = steps[i];
        out += "    {\n";
        put("      ", "id", json_string(s.id), true);
        put("      ", "description", json_string(s.description), true);
        put("      ", "passed", bool_text(s.passed), true);
        put("      ", "elapsed_ms", fmt::to_string(s.elapsed_ms), true);
        // The last member of the object takes no comma, which JSON does not allow there; the same
        // holds for the last step below.
        put("      ", "detail", json_string(s.detail), false);
        out += i + 1 < steps.size() ? "    },\n" : "    }\n";
    }
    out += "  ]\n}\n";
    return out;
}

std::string SelfTestReport::as_text() const {
    const auto ok = std::ranges::count_if(steps, &SelfTestStep::passed);
    std::string out = fmt::format(
        "Kavelon self-test {}\nplatform: {}\nbuild: {}\nresult: {} ({}/{} steps passed, {} ms)\n\n", version,
        platform, release ? "release" : "debug", passed ? "PASS" : "FAIL", ok, steps.size(), total_ms);
    for (const SelfTestStep& s : steps) {
        fmt::format_to(std::back_inserter(out), "[{}] {} ({} ms) \u2014 {}\n", s.passed ? " ok " : "FAIL", s.id,
                       s.elapsed_ms, s.description);
        // The detail line appears only when there is a text, which Recorder::step sets for failed
        // checks alone.
        if (!s.detail.empty()) fmt::format_to(std::back_inserter(out), "      {}\n", s.detail);
    }
    return out;
}

// Fractions are dropped, so 1.9 ms counts as 1. A reversed pair gives 0, since a negative count
// would become a huge unsigned number.
std::uint64_t elapsed_ms(std::chrono::steady_clock::time_point start, std::chrono::steady_clock::time_point end) {
    if (end < start) return 0;
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(end - start).count());
}

// The check runs exactly once, right here, and only its own time is measured. Failure is told by
// the returned error, whose text becomes the detail.
void Recorder::step(std::string_view id, std::string description, const std::function<StepResult()>& check) {
    const auto start = std::chrono::steady_clock::now();
    StepResult result = check();
    const auto end = std::chrono::steady_clock::now();
    SelfTestStep step{id, std::move(description), result.has_value(), elapsed_ms(start, end), {}};
    if (!result) step.detail = std::move(result.error());
    steps_.push_back(std::move(step));
}

// An unset or empty variable means the current directory.
std::filesystem::path self_test_report_dir() {
    const char* dir = std::getenv("KAVELON_SELF_TEST_DIR");
    if (dir == nullptr || *dir == '\0') return ".";
    return dir;
}

// The exit code depends only on the steps: 0 when they passed, 1 otherwise. Trouble with the
// folder or the files is written to err and does not change it.
int finish_self_test(const SelfTestReport& report, std::string_view stem, const std::filesystem::path& dir,
                     std::ostream& out, std::ostream& err) {
    const std::string text = report.as_text();
    // Printed before any file is touched, so the result is visible even if nothing can be saved.
    out << text << std::flush;

    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) err << fmt::format("Kavelon: не удалось создать каталог отчёта {}: {}\n", dir.string(), ec.message());

    const std::string json = report.as_json();
    // The pairs only view text and json, so both strings must outlive the loop. A stem "run" gives
    // run.txt and run.json, and a failure on the first does not prevent the second.
    const std::pair<std::string_view, std::string_view> files[] = {{".txt", text}, {".json", json}};
    for (const auto& [suffix, content] : files) {
        const std::filesystem::path path = dir / (std::string(stem) + std::string(suffix));
        if (auto written = kavelon_base::write_file_atomic(path, content); !written) {
            err << fmt::format("Kavelon: не удалось записать {}: {}\n", path.string(), written.error());
        } else {
            err << fmt::format("Kavelon: отчёт записан: {}\n", path.string());
        }
    }
    err << std::flush;
    return report.passed ? 0 : 1;
}

int finish_self_test(const SelfTestReport& report, std::string_view stem) {
    return finish_self_test(report, stem, self_test_report_dir(), std::cout, std::cerr);
}

}  // namespace kavelon_desktop
