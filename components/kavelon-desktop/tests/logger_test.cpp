/*
 * Checks how the logging variable's value becomes a print threshold and a separate capture level,
 * and what then reaches the output file and the in-memory log buffer. Each fixture test installs
 * the logger on a temporary file, logs records, and compares what the file and the buffer
 * received. The logger and the buffer are shared by the whole process, so the fixture resets both
 * around each test.
 */
#include "kavelon_desktop/logger.hpp"
#include "kavelon_ui/log_buffer.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "captured_file.hpp"

namespace {

using kavelon_log::Level;
namespace log_buffer = kavelon_ui::log_buffer;

class Logger : public ::testing::Test {
protected:
    void SetUp() override {
        // Only the first install takes effect, so without this reset the levels of an earlier test
        // would stay and `install` would fail.
        kavelon_log::detail::reset_for_tests();
        log_buffer::clear();
        out_ = std::tmpfile();
        ASSERT_NE(out_, nullptr);
    }
    void TearDown() override {
        // The reset comes before the close, because the installed logger was given `out_` to write
        // to.
        kavelon_log::detail::reset_for_tests();
        log_buffer::clear();
        std::fclose(out_);
    }
    void install(std::optional<std::string_view> variable) {
        ASSERT_TRUE(kavelon_desktop::install_logger(kavelon_desktop::logger_levels(variable), out_));
    }
    // Each record has its own letter and number, from most to least severe, so a lost, reordered
    // or badly formatted one shows in the comparison.
    void log_every_level(const char* target) {
        LOG_ERROR(target, "e{}", 1);
        LOG_WARN(target, "w{}", 2);
        LOG_INFO(target, "i{}", 3);
        LOG_DEBUG(target, "d{}", 4);
        LOG_TRACE(target, "t{}", 5);
    }
    std::string printed() { return kavelon_test::read_all(out_); }
    std::vector<std::string> buffered() {
        std::vector<std::string> out;
        for (const auto& e : log_buffer::snapshot()) out.push_back(e.message);
        return out;
    }

    std::FILE* out_ = nullptr;
};

TEST(LoggerLevels, VariableValues) {
    struct Case {
        std::optional<std::string_view> variable;
        Level threshold;
        Level capture;
    };
    // Capture reaches at least Debug whatever the threshold, as with "error", unless logging is
    // off. Only "trace" widens it further. Letter case and surrounding spaces do not matter.
    const Case cases[] = {
        {std::nullopt, Level::Warn, Level::Debug}, {"OFF", Level::Off, Level::Off},
        {" trace ", Level::Trace, Level::Trace},   {"info", Level::Info, Level::Debug},
        {"Debug", Level::Debug, Level::Debug},     {"error", Level::Error, Level::Debug},
        {"warning", Level::Warn, Level::Debug},    {"", Level::Warn, Level::Debug},
    };
    for (const auto& c : cases) {
        const auto levels = kavelon_desktop::logger_levels(c.variable);
        EXPECT_EQ(levels.threshold, c.threshold) << c.variable.value_or("<unset>");
        EXPECT_EQ(levels.capture, c.capture) << c.variable.value_or("<unset>");
    }
}

TEST_F(Logger, OffPrintsAndBuffersNothing) {
    install("OFF");
    log_every_level("kavelon");
    EXPECT_EQ(printed(), "");
    EXPECT_TRUE(buffered().empty());
}

TEST_F(Logger, TraceIsPrintedAndBuffered) {
    install("trace");
    log_every_level("kavelon");
    EXPECT_EQ(printed(),
              "[ERROR kavelon] e1\n[WARN kavelon] w2\n[INFO kavelon] i3\n[DEBUG kavelon] d4\n[TRACE kavelon] t5\n");
    EXPECT_EQ(buffered(), (std::vector<std::string>{"e1", "w2", "i3", "d4", "t5"}));
    EXPECT_EQ(log_buffer::snapshot().back().level, log_buffer::Level::Trace);
}

TEST_F(Logger, InfoBuffersDebugButNeverBuildsTrace) {
    install("info");
    int formatted = 0;
    // The counter moves only if the macro evaluates its arguments, so zero shows that the work was
    // skipped and not merely the output.
    auto count = [&] { return ++formatted; };
    LOG_TRACE("kavelon", "t{}", count());
    EXPECT_EQ(formatted, 0) << "a record above the capture level is never formatted";
    log_every_level("kavelon");
    EXPECT_EQ(printed(), "[ERROR kavelon] e1\n[WARN kavelon] w2\n[INFO kavelon] i3\n");
    // "d4" lies between the Info threshold and the Debug capture level, so it is buffered but not
    // printed.
    EXPECT_EQ(buffered(), (std::vector<std::string>{"e1", "w2", "i3", "d4"}));
    const auto entries = log_buffer::snapshot();
    EXPECT_EQ(entries[0].level, log_buffer::Level::Error);
    EXPECT_EQ(entries[3].level, log_buffer::Level::Debug);
    EXPECT_EQ(entries[3].target, "kavelon");
}

TEST_F(Logger, DefaultThresholdIsWarn) {
    install(std::nullopt);
    log_every_level("x");
    EXPECT_EQ(printed(), "[ERROR x] e1\n[WARN x] w2\n");
    EXPECT_EQ(buffered().size(), 4u);
}

// The filter works on whole target segments: "webrtc::driver" and its children are dropped from
// both outputs even at Error, while "webrtc::driverless" only shares the leading letters and
// passes.
TEST_F(Logger, WebRtcDriverRecordsNeedDebugThreshold) {
    install(std::nullopt);
    LOG_ERROR("webrtc::driver", "packet {}", 1);
    LOG_ERROR("webrtc::driver::sctp", "packet {}", 2);
    LOG_ERROR("webrtc", "peer {}", 3);
    LOG_ERROR("webrtc::driverless", "other {}", 4);
    EXPECT_EQ(printed(), "[ERROR webrtc] peer 3\n[ERROR webrtc::driverless] other 4\n");
    EXPECT_EQ(buffered(), (std::vector<std::string>{"peer 3", "other 4"}));
}

TEST_F(Logger, WebRtcDriverRecordsPrintedAtDebugThreshold) {
    install("debug");
    LOG_ERROR("webrtc::driver", "packet {}", 1);
    LOG_DEBUG("webrtc::driver::ice", "packet {}", 2);
    EXPECT_EQ(printed(), "[ERROR webrtc::driver] packet 1\n[DEBUG webrtc::driver::ice] packet 2\n");
}

TEST_F(Logger, SecondInstallChangesNothing) {
    install("trace");
    // Had "off" been applied, the trace record below would be missing from the file.
    EXPECT_FALSE(kavelon_desktop::install_logger(kavelon_desktop::logger_levels("off"), out_));
    EXPECT_EQ(kavelon_log::max_level(), Level::Trace);
    LOG_TRACE("kavelon", "still {}", "here");
    EXPECT_EQ(printed(), "[TRACE kavelon] still here\n");
}

}  // namespace
