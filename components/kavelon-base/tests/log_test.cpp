/*
 * Drives the logging macros with a logger that stores what reaches it, and checks the level
 * filter, the refusal of a second logger and the parsing of level names. The installed logger and
 * maximum level are global, so tests that set them use the LogFacade fixture, whose TearDown
 * resets them; without that, the next set_logger would be refused.
 */
#include "kavelon_base/log.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Captured {
    kavelon_log::Level level;
    std::string target;
    std::string message;
};

class RecordingLogger : public kavelon_log::Logger {
public:
    // The vector is borrowed and must outlive the logger. The fixture ensures this: TearDown runs
    // before its members are destroyed.
    explicit RecordingLogger(std::vector<Captured>* out) : out_(out) {}
    bool enabled(kavelon_log::Level level, std::string_view) const override {
        // Levels are ordered from severe to verbose, so a maximum of Info admits Warn and Error
        // but not Debug.
        return level <= kavelon_log::max_level();
    }
    void log(const kavelon_log::Record& r) override {
        // Text is copied into strings, so the captured entries do not depend on the record after
        // the call.
        out_->push_back({r.level, std::string(r.target), std::string(r.message)});
    }
    void flush() override {}

private:
    std::vector<Captured>* out_;
};

class LogFacade : public ::testing::Test {
protected:
    void TearDown() override { kavelon_log::detail::reset_for_tests(); }
    std::vector<Captured> records;
};

// An argument that counts how often it is formatted. It holds a pointer because the formatter
// receives it as const.
struct Counter {
    int* calls;
};

}  // namespace

template <>
struct fmt::formatter<Counter> : fmt::formatter<std::string_view> {
    auto format(const Counter& c, fmt::format_context& ctx) const {
        ++*c.calls;
        return fmt::formatter<std::string_view>::format("counted", ctx);
    }
};

TEST_F(LogFacade, RecordsAboveMaximumAreNeverFormatted) {
    ASSERT_TRUE(kavelon_log::set_logger(std::make_unique<RecordingLogger>(&records)));
    kavelon_log::set_max_level(kavelon_log::Level::Info);
    int calls = 0;
    // Formatting would raise the count even if the logger later dropped the record, so a count of
    // 0 shows the level is tested first.
    LOG_DEBUG("t", "{}", Counter{&calls});
    LOG_TRACE("t", "{}", Counter{&calls});
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(records.empty());
    LOG_INFO("t", "{}", Counter{&calls});
    EXPECT_EQ(calls, 1);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].message, "counted");
    EXPECT_EQ(records[0].target, "t");
}

TEST_F(LogFacade, OffLetsNothingThrough) {
    ASSERT_TRUE(kavelon_log::set_logger(std::make_unique<RecordingLogger>(&records)));
    kavelon_log::set_max_level(kavelon_log::Level::Off);
    LOG_ERROR("t", "x");
    EXPECT_TRUE(records.empty());
}

TEST_F(LogFacade, SecondLoggerIsRefused) {
    std::vector<Captured> other;
    ASSERT_TRUE(kavelon_log::set_logger(std::make_unique<RecordingLogger>(&records)));
    EXPECT_FALSE(kavelon_log::set_logger(std::make_unique<RecordingLogger>(&other)));
    kavelon_log::set_max_level(kavelon_log::Level::Warn);
    LOG_WARN("t", "w");
    EXPECT_EQ(records.size(), 1u);
    EXPECT_TRUE(other.empty());
}

TEST(LogLevel, ParseAcceptsOnlyTheSixNames) {
    struct Case {
        const char* text;
        std::optional<kavelon_log::Level> want;
    };
    // Case and surrounding white space are ignored, but near misses such as "warning" and numbers
    // such as "5" give nullopt.
    const Case cases[] = {
        {"off", kavelon_log::Level::Off},     {"OFF", kavelon_log::Level::Off},
        {" Error\t", kavelon_log::Level::Error}, {"warn", kavelon_log::Level::Warn},
        {"info", kavelon_log::Level::Info},   {"DEBUG", kavelon_log::Level::Debug},
        {"trace", kavelon_log::Level::Trace}, {"warning", std::nullopt},
        {"", std::nullopt},                   {"5", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(kavelon_log::parse_level(c.text), c.want) << c.text;
    }
}
